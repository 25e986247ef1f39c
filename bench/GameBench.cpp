// In-process figures of the game window: a whole "Новая игра" and one effective move, each with
// the repaint that follows it, on the first skin, with pictures read from disk every time.

#include <benchmark/benchmark.h>

#include <QApplication>

#include "BenchFixture.h"
#include "MainForm.h"
#include "platform/Application.h"

namespace {

struct Window {
  bench::StartFolderFixture fx;
  TForm1 form;
  Window() {
    form.show();
    QApplication::processEvents();
  }
};

// The command, then the one repaint it schedules.
void NewGame(benchmark::State& state) {
  Window w;
  for (auto _ : state) {
    w.form.N2Click();
    QApplication::processEvents();
  }
  state.counters["errors"] = bench::errors().size();
}
BENCHMARK(NewGame)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// One effective move with its repaint: the blank goes back and forth between cells 15 and 16.
void EffectiveMove(benchmark::State& state) {
  Window w;
  w.form.N2Click();
  // Bring the blank to the bottom right corner so that the two moves below are always effective.
  while (EmptyCell % 4 != 0) w.form.MoveLeft();
  while (EmptyCell != 16) w.form.MoveUp();
  // No end-of-game test: a deal one move from solved must not open the name dialog here.
  GameRunning = 0;
  bool right = true;
  for (auto _ : state) {
    if (right)
      w.form.MoveRight();
    else
      w.form.MoveLeft();
    right = !right;
    QApplication::processEvents();
  }
  state.counters["errors"] = bench::errors().size();
}
BENCHMARK(EffectiveMove)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("SDL_AUDIODRIVER", "dummy");
  platform::TApplication app(argc, argv);
  app.setErrorSink([](const QString& text) { bench::errors() << text; });
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
