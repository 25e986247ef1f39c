// SPDX-License-Identifier: GPL-3.0-or-later
// The entry point: the command line, the application object, the main window and the message loop.

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <string>
#include <utility>
#include <vector>

#include "MainForm.h"
#include "Version.h"
#include "game/Board.h"
#include "platform/desktop/Application.h"
#include "platform/desktop/FormSupport.h"
#include "platform/desktop/NoDisplay.h"
#include "platform/files/PlayerFolder.h"
#include "platform/sound/SoundPlayer.h"
#include "store/Registry.h"

namespace {

constexpr char kUsage[] = "Использование: kvadrilki [--help | --version]";

// Set by the installed command to the folder of the shipped skin/ and sound/: the game then starts
// in the player's own folder below the data folder instead of the current directory.
constexpr char kShippedVariable[] = "KVADRILKI_SHIPPED";

// The desktop entry's name: the window's class, the Wayland app id and the entry agree, so that
// the desktop ties the running game to its menu entry and icon.
constexpr char kDesktopName[] = "ru.tolvex.kvadrilki";

// The icon sizes the program carries; the package installs the same pictures into the icon theme.
constexpr int kIconSizes[] = {16, 24, 32, 48, 64, 128, 256};

// Qt's own command-line options, which the application object takes out of the arguments ("--x" is
// the same as "-x"); the X11 ones only on X11. An option given with a value as "-x=value" is noted
// as such.
struct QtOption {
  const char* name;
  bool value;
  bool joined;
};
constexpr QtOption kQtOptions[] = {
    {"platform", true, false},
    {"platformpluginpath", true, false},
    {"platformtheme", true, false},
    {"plugin", true, false},
    {"qwindowgeometry", true, false},
    {"qwindowicon", true, false},
    {"qwindowtitle", true, false},
    {"session", true, false},
    {"style", true, true},
    {"stylesheet", true, true},
    {"qmljsdebugger", true, true},
    {"reverse", false, false},
    {"widgetcount", false, false},
    {"testability", false, false},
    {"display", true, false},
    {"geometry", true, false},
    {"title", true, false},
    {"icon", true, false},
    {"name", true, false},
    {"visual", true, false},
    {"nograb", false, false},
    {"dograb", false, false},
};

// How many arguments from `at` are one Qt option with its value; 0 when `at` is none.
int qtOptionLength(const std::vector<std::string>& arguments, std::size_t at) {
  std::string word = arguments[at];
  if (word.size() < 2 || word[0] != '-') return 0;
  word.erase(0, word[1] == '-' ? 2 : 1);
  for (const QtOption& option : kQtOptions) {
    if (word == option.name) return !option.value ? 1 : at + 1 < arguments.size() ? 2 : 0;
    if (option.joined && word.rfind(std::string(option.name) + "=", 0) == 0) return 1;
  }
  return 0;
}

// The arguments that are not Qt's.
std::vector<std::string> ownArguments(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  std::vector<std::string> own;
  for (std::size_t at = 0; at < arguments.size();) {
    const int length = qtOptionLength(arguments, at);
    if (length == 0) own.push_back(arguments[at]);
    at += length == 0 ? 1 : length;
  }
  return own;
}

const char* shippedFolder() {
  const char* shipped = std::getenv(kShippedVariable);
  return shipped != nullptr && *shipped != '\0' ? shipped : nullptr;
}

std::string playerFolder() {
  const std::string data = store::dataHome();
  return data.empty() ? data : data + "/kvadrilki";
}

void printHelp() {
  static_assert(game::kCells - 1 == 15, "the help names the number of tiles in words");
  std::printf(
      "%s\n\n"
      "%s — головоломка %d × %d: расставьте пятнадцать фишек по порядку стрелками\n"
      "или щелчком.\n\n"
      "Без аргументов открывает окно игры.\n",
      kUsage, product::kTitle, game::kSide, game::kSide);
  if (const char* shipped = shippedFolder()) {
    std::printf(
        "Начальная папка игры — %s; при каждом запуске в неё копируются недостающие\n"
        "файлы шкуры и звуков из %s.\n",
        playerFolder().c_str(), shipped);
  } else {
    std::printf("Начальная папка игры — текущая папка.\n");
  }
  std::printf(
      "При первом запуске папка звуков (sound/ в начальной папке) и папка шкуры (skin/)\n"
      "записываются в настройки; при следующих запусках обе берутся из настроек.\n"
      "Настройки и рекорды хранятся в %s.\n"
      "Звук включён при каждом запуске: переключатель звука (F3) не сохраняется.\n\n"
      "  --help     показать эту справку и выйти\n"
      "  --version  показать версию и выйти\n\n"
      "Стандартные параметры Qt (-style, -platform, -reverse, -session и другие)\n"
      "принимаются и передаются Qt.\n",
      store::HKEY_LOCAL_MACHINE().file.c_str());
}

int refuse() {
  std::fprintf(stderr, "%s\n", kUsage);
  return 2;
}

// Answers --help and --version before any window or display is needed. Returns the exit status
// when the program is to end here, or -1 when the game is to start.
int answerCommandLine(int argc, char** argv) {
  const std::vector<std::string> own = ownArguments(argc, argv);
  if (own.empty()) return -1;
  if (own.size() == 1 && own[0] == "--version") {
    std::printf("%s %s\n", product::kTitle, product::kVersion);
    return 0;
  }
  if (own.size() == 1 && own[0] == "--help") {
    printHelp();
    return 0;
  }
  return refuse();
}

// The window icon's pictures, read on a thread of their own: the first picture read loads all of
// Qt's image format plugins, which nothing else needs before the main window is shown. A picture
// with an alpha channel is brought to the premultiplied form a pixmap keeps on the same thread, so
// that the main thread takes it over without a converted copy.
std::future<std::vector<QImage>> readIconPictures() {
  return std::async(std::launch::async, [] {
    std::vector<QImage> pictures;
    for (const int size : kIconSizes) {
      QImage& picture =
          pictures.emplace_back(size == 32 ? QStringLiteral(":/assets/kvadrilki.png")
                                           : QStringLiteral(":/assets/kvadrilki-%1.png").arg(size));
      if (picture.hasAlphaChannel()) picture.convertTo(QImage::Format_ARGB32_Premultiplied);
    }
    return pictures;
  });
}

// Gives the application its window icon once the first window (the main window, or a box that
// start-up shows before it) has been exposed: every window carries it, and the icon's pictures,
// some 350 KB for the display server, are not on the way to the first map.
class IconOnFirstWindow : public QObject {
 public:
  explicit IconOnFirstWindow(QApplication& application)
      : application_(application), pictures_(readIconPictures()) {
    platform::afterFirstExpose(application_, *this, [this] { give(); });
  }
  IconOnFirstWindow(const IconOnFirstWindow&) = delete;
  IconOnFirstWindow& operator=(const IconOnFirstWindow&) = delete;

 private:
  void give() {
    QIcon icon;
    for (QImage& picture : pictures_.get()) icon.addPixmap(QPixmap::fromImage(std::move(picture)));
    application_.setWindowIcon(icon);
  }

  QApplication& application_;
  std::future<std::vector<QImage>> pictures_;
};

}  // namespace

int main(int argc, char** argv) {
  if (const int status = answerCommandLine(argc, argv); status >= 0) return status;

  platform::endQuietlyWithoutDisplay(argc, argv);
  // The window's class on X11 is the application's name.
  QCoreApplication::setApplicationName(QString::fromLatin1(kDesktopName));
  QGuiApplication::setDesktopFileName(QString::fromLatin1(kDesktopName));
  platform::TApplication application(argc, argv);
  // Whatever Qt did not take is no option of ours either (an X11 option under Wayland).
  if (application.arguments().size() > 1) return refuse();
  application.setApplicationVersion(QString::fromUtf8(product::kVersion));
  application.Title = QString::fromUtf8(product::kTitle);
  // The icon's pictures are read on a thread of their own while the main window is made (the main
  // window starts loading the audio library itself). Only now: the dynamic loader takes one load
  // at a time, and the application object loads Qt's display plugin.
  const IconOnFirstWindow icon(application);

  if (const char* shipped = shippedFolder()) {
    try {
      platform::preparePlayerFolder(playerFolder(), shipped);
    } catch (const platform::EStartFolderError& error) {
      // A start from the menu has no terminal: the box tells the player, the line a terminal.
      std::fprintf(stderr, "kvadrilki: %s.\n", error.what());
      application.showError(QString::fromUtf8(error.what()));
      return 1;
    }
  }

  TForm1 form;
  form.show();
  form.activateWindow();
  application.exec();
  return 0;
}
