// SPDX-License-Identifier: GPL-3.0-or-later
/* Measures how long a program takes from its start until its first top-level window is mapped,
 * and the peak resident memory of the whole start-and-close. It listens on the root window for
 * the MapNotify itself (no polling), then asks the window to close as a window manager would and
 * reaps the process. Run it on a display without a window manager.
 *
 *   kv_startup_bench [-n RUNS] -- PROGRAM [ARGS...] [--vs REFERENCE [ARGS...]]
 *
 * Prints one line per run and the medians. With --vs the two programs start in turn, PROGRAM then
 * REFERENCE, RUNS times each, so that a drift of the machine's speed touches both alike; the last
 * lines give the medians of both and the ratios of PROGRAM's medians to REFERENCE's. */

#define _GNU_SOURCE
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double now_ms(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

static int compare(const void* a, const void* b) {
  const double x = *(const double*)a, y = *(const double*)b;
  return x < y ? -1 : x > y;
}

static double median(double* values, int n) {
  qsort(values, n, sizeof *values, compare);
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

/* SIGALRM only interrupts the wait for a program that does not end; by default it would end the
 * measurer itself. */
static void on_alarm(int signal_number) { (void)signal_number; }

static int run_once(char** argv, double* map_ms, double* peak_mb, int* exit_code) {
  Display* display = XOpenDisplay(NULL);
  if (!display) {
    fprintf(stderr, "cannot open the display\n");
    return -1;
  }
  const Window root = DefaultRootWindow(display);
  XSelectInput(display, root, SubstructureNotifyMask);
  XSync(display, False);

  const double start = now_ms();
  const pid_t child = fork();
  if (child == 0) {
    close(ConnectionNumber(display));
    execvp(argv[0], argv);
    _exit(127);
  }
  if (child < 0) return -1;

  Window mapped = 0;
  while (!mapped) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == MapNotify && !event.xmap.override_redirect && event.xmap.event == root)
      mapped = event.xmap.window;
  }
  *map_ms = now_ms() - start;

  /* Close the window the way a window manager's close box does. */
  XEvent close_event;
  memset(&close_event, 0, sizeof close_event);
  close_event.xclient.type = ClientMessage;
  close_event.xclient.window = mapped;
  close_event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  close_event.xclient.format = 32;
  close_event.xclient.data.l[0] = (long)XInternAtom(display, "WM_DELETE_WINDOW", False);
  close_event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, mapped, False, NoEventMask, &close_event);
  XFlush(display);

  int status = 0;
  struct rusage usage;
  struct sigaction on_timeout;
  memset(&on_timeout, 0, sizeof on_timeout);
  on_timeout.sa_handler = on_alarm; /* no SA_RESTART: the wait returns with EINTR */
  sigaction(SIGALRM, &on_timeout, NULL);
  alarm(10);
  if (wait4(child, &status, 0, &usage) < 0) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    XCloseDisplay(display);
    return -1;
  }
  alarm(0);
  *peak_mb = usage.ru_maxrss / 1024.0;
  *exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  XCloseDisplay(display);
  return 0;
}

struct program {
  const char* name;
  char** argv;
  double* maps;
  double* peaks;
};

static int measure(struct program* program, int run) {
  int code = 0;
  if (run_once(program->argv, &program->maps[run], &program->peaks[run], &code) != 0) {
    fprintf(stderr, "%s: run %d failed\n", program->name, run + 1);
    return -1;
  }
  printf("%-9s run %2d: window mapped after %7.1f ms, peak resident %6.1f MB, exit code %d\n",
         program->name, run + 1, program->maps[run], program->peaks[run], code);
  return 0;
}

int main(int argc, char** argv) {
  int runs = 11;
  int first = 1;
  if (argc > 2 && strcmp(argv[1], "-n") == 0) {
    runs = atoi(argv[2]);
    first = 3;
  }
  if (first < argc && strcmp(argv[first], "--") == 0) ++first;
  char** reference = NULL;
  for (int i = first; i < argc; ++i) {
    if (strcmp(argv[i], "--vs") == 0) {
      argv[i] = NULL;
      reference = argv + i + 1;
      break;
    }
  }
  if (first >= argc || argv[first] == NULL || runs < 1 || (reference && *reference == NULL)) {
    fprintf(stderr, "usage: %s [-n RUNS] -- PROGRAM [ARGS...] [--vs REFERENCE [ARGS...]]\n",
            argv[0]);
    return 2;
  }
  struct program programs[2] = {
      {"program", argv + first, calloc(runs, sizeof(double)), calloc(runs, sizeof(double))},
      {"reference", reference, calloc(runs, sizeof(double)), calloc(runs, sizeof(double))}};
  const int count = reference ? 2 : 1;
  for (int i = 0; i < runs; ++i) {
    for (int p = 0; p < count; ++p) {
      if (measure(&programs[p], i) != 0) return 1;
    }
  }
  double map[2], peak[2];
  for (int p = 0; p < count; ++p) {
    map[p] = median(programs[p].maps, runs);
    peak[p] = median(programs[p].peaks, runs);
    printf("median of %d runs: %s: window mapped after %.1f ms, peak resident %.1f MB\n", runs,
           programs[p].name, map[p], peak[p]);
  }
  if (reference) {
    printf("ratio program/reference: window mapped %.2fx, peak resident %.2fx (%+.1f MB)\n",
           map[0] / map[1], peak[0] / peak[1], peak[0] - peak[1]);
  }
  for (int p = 0; p < 2; ++p) {
    free(programs[p].maps);
    free(programs[p].peaks);
  }
  return 0;
}
