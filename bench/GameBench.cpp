// SPDX-License-Identifier: GPL-3.0-or-later
// In-process figures of the game window: a whole "Новая игра" and one effective move, each with
// the repaint that follows it, on the first skin and on a skin of 912-px tiles (what the skin
// maker cuts from a 20-megapixel photo), with every tile file opened on each load, on a screen of
// one and of two device pixels per pixel (two offscreen screens; the window is moved to the one
// asked for); and a new game on a skin of 8192-px tiles, which the game refuses as damaged, with
// the peak memory it took above the idle game.

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QTemporaryFile>
#include <cstdio>

#include "BenchFixture.h"
#include "MainForm.h"
#include "platform/desktop/Application.h"
#include "platform/pictures/Picture.h"

namespace {

enum class Skin { First, LargeTiles };

// A 24-bit file of 8192 x 8192 pixels for each cell, sparse: a header and a hole of the pixels'
// size.
void writeHugeSkin(const std::string& folder) {
  QDir().mkpath(QString::fromStdString(folder));
  for (int tile = 1; tile <= game::kCells; ++tile) {
    const std::string path = folder + std::to_string(tile) + ".bmp";
    platform::saveBitmap(QImage(1, 1, QImage::Format_RGB32), path);
    std::FILE* file = std::fopen(path.c_str(), "r+b");
    const unsigned char side[4] = {0x00, 0x20, 0x00, 0x00};
    std::fseek(file, 18, SEEK_SET);
    std::fwrite(side, 1, 4, file);
    std::fwrite(side, 1, 4, file);
    std::fclose(file);
    if (::truncate(path.c_str(), 54 + 8192L * 8192 * 3) != 0) std::perror(path.c_str());
  }
}

long residentKB() {
  long size = 0, pages = 0;
  if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld %ld", &size, &pages) != 2) pages = 0;
    std::fclose(statm);
  }
  return pages * (::sysconf(_SC_PAGESIZE) / 1024);
}

long peakKB() {
  struct rusage usage {};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// The offscreen platform's screens: one of ratio 1, the first and primary, and one of ratio 2.
constexpr char kScreens[] = R"({"screens": [
  {"name": "1x", "x": 0, "y": 0, "width": 800, "height": 800, "dpr": 1.0},
  {"name": "2x", "x": 800, "y": 0, "width": 800, "height": 800, "dpr": 2.0}]})";

struct Window {
  bench::StartFolderFixture fx;
  TForm1 form;
  explicit Window(Skin skin, qreal ratio = 1) {
    if (skin == Skin::LargeTiles) {
      const std::string folder = fx.path() + "/photo.bmpSkin/";
      bench::StartFolderFixture::writeColourSkin(folder, 912);
      SkinFolder = folder;
    }
    form.show();
    for (QScreen* screen : QGuiApplication::screens()) {
      if (screen->devicePixelRatio() == ratio) {
        form.move(screen->geometry().topLeft() + QPoint(100, 100));
      }
    }
    QApplication::processEvents();
  }
};

// "Новая игра" as the menu runs it: the damaged-picture message goes to the error display.
// Registered first, so that the process's peak is not yet raised by another benchmark.
void NewGameOnRefusedTiles(benchmark::State& state) {
  Window w(Skin::First);
  bench::errors().clear();
  const long idleKB = residentKB();
  writeHugeSkin(w.fx.path() + "/huge.bmpSkin/");
  SkinFolder = w.fx.path() + "/huge.bmpSkin/";
  for (auto _ : state) {
    platform::TApplication::instance()->guard([&] { w.form.N2Click(); });
    QApplication::processEvents();
  }
  state.counters["errors"] = bench::errors().size();
  state.counters["peak_above_idle_MB"] = static_cast<double>(peakKB() - idleKB) / 1024;
}
BENCHMARK(NewGameOnRefusedTiles)->Name("NewGame/tiles_8192px")->Unit(benchmark::kMillisecond);

// The command, then the one repaint it schedules.
void NewGame(benchmark::State& state, Skin skin, qreal ratio) {
  Window w(skin, ratio);
  for (auto _ : state) {
    w.form.N2Click();
    QApplication::processEvents();
  }
  state.counters["errors"] = bench::errors().size();
  state.counters["ratio"] = w.form.devicePixelRatioF();
}
BENCHMARK_CAPTURE(NewGame, first_skin, Skin::First, 1)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_CAPTURE(NewGame, tiles_912px, Skin::LargeTiles, 1)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);
BENCHMARK_CAPTURE(NewGame, first_skin_2x, Skin::First, 2)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);
BENCHMARK_CAPTURE(NewGame, tiles_912px_2x, Skin::LargeTiles, 2)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

// One effective move with its repaint: the blank goes back and forth between the last two cells.
void EffectiveMove(benchmark::State& state, Skin skin, qreal ratio) {
  Window w(skin, ratio);
  w.form.N2Click();
  // Bring the blank to the bottom right corner so that the two moves below are always effective.
  while (game::column(EmptyCell) != game::kSide - 1) w.form.MoveLeft();
  while (EmptyCell != game::kBlank) w.form.MoveUp();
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
  state.counters["ratio"] = w.form.devicePixelRatioF();
}
BENCHMARK_CAPTURE(EffectiveMove, first_skin, Skin::First, 1)
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(2.0);
BENCHMARK_CAPTURE(EffectiveMove, tiles_912px, Skin::LargeTiles, 1)
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(2.0);
BENCHMARK_CAPTURE(EffectiveMove, first_skin_2x, Skin::First, 2)
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(2.0);
BENCHMARK_CAPTURE(EffectiveMove, tiles_912px_2x, Skin::LargeTiles, 2)
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  QTemporaryFile screens;
  if (!screens.open() || screens.write(kScreens) != qint64(sizeof kScreens - 1) ||
      !screens.flush()) {
    std::perror("screens");
    return 1;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + screens.fileName().toLocal8Bit());
  qputenv("SDL_AUDIODRIVER", "dummy");
  platform::TApplication app(argc, argv);
  app.setErrorSink([](const QString& text) { bench::errors() << text; });
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
