// In-process figures of the game window: a whole "Новая игра" and one effective move, each with
// the repaint that follows it, on the first skin and on a skin of 912-px tiles (what the skin
// maker cuts from a 20-megapixel photo), with every tile file opened on each load.

#include <benchmark/benchmark.h>

#include <QApplication>

#include "GuiSupport.h"
#include "MainForm.h"
#include "platform/Application.h"

namespace {

enum class Skin { First, LargeTiles };

struct Window {
  testsupport::StartFolderFixture fx;
  TForm1 form;
  explicit Window(Skin skin) {
    if (skin == Skin::LargeTiles) {
      const std::string folder = fx.path() + "/photo.bmpSkin/";
      testsupport::StartFolderFixture::writeColourSkin(folder, 912);
      SkinFolder = folder;
    }
    form.show();
    QApplication::processEvents();
  }
};

// The command, then the one repaint it schedules.
void NewGame(benchmark::State& state, Skin skin) {
  Window w(skin);
  for (auto _ : state) {
    w.form.N2Click();
    QApplication::processEvents();
  }
  state.counters["errors"] = testsupport::errors().size();
}
BENCHMARK_CAPTURE(NewGame, first_skin, Skin::First)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_CAPTURE(NewGame, tiles_912px, Skin::LargeTiles)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

// One effective move with its repaint: the blank goes back and forth between cells 15 and 16.
void EffectiveMove(benchmark::State& state, Skin skin) {
  Window w(skin);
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
  state.counters["errors"] = testsupport::errors().size();
}
BENCHMARK_CAPTURE(EffectiveMove, first_skin, Skin::First)
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(2.0);
BENCHMARK_CAPTURE(EffectiveMove, tiles_912px, Skin::LargeTiles)
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("SDL_AUDIODRIVER", "dummy");
  platform::TApplication app(argc, argv);
  app.setErrorSink([](const QString& text) { testsupport::errors() << text; });
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
