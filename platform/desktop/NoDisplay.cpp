// SPDX-License-Identifier: GPL-3.0-or-later
#include "NoDisplay.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

namespace platform {
namespace {

// One message held back, with what it takes to hand it on.
struct HeldMessage {
  QtMsgType type;
  QByteArray category;
  QString text;
};

// Qt may log from other threads too.
std::mutex mutex;
QtMessageHandler previous = nullptr;
bool holding = false;
std::vector<HeldMessage> held;
QStringList failedPlatforms;
std::string x11Display;

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

std::string utf8(const QString& text) { return text.toUtf8().toStdString(); }

// What failed for one of Qt's platforms, in the player's words.
std::string whatFailed(const QString& platform) {
  if (platform == QLatin1String("xcb")) {
    const std::string display = x11Display.empty() ? environment("DISPLAY") : x11Display;
    if (display.empty()) return "дисплей X11 не задан (переменная DISPLAY пуста)";
    return "нет связи с дисплеем X11 «" + display + "»";
  }
  if (platform.startsWith(QLatin1String("wayland"))) {
    std::string display = environment("WAYLAND_DISPLAY");
    if (display.empty()) display = "wayland-0";
    return "нет связи с дисплеем Wayland «" + display + "»";
  }
  return "платформа Qt «" + utf8(platform) + "» не открылась";
}

[[noreturn]] void sayAndEnd() {
  QStringList platforms;
  for (const QString& platform : failedPlatforms)
    if (!platforms.contains(platform)) platforms.append(platform);
  std::string reasons;
  for (const QString& platform : platforms) {
    const std::string reason = whatFailed(platform);
    if (reasons.find(reason) != std::string::npos) continue;  // wayland and wayland-egl
    reasons += (reasons.empty() ? "" : "; ") + reason;
  }
  if (reasons.empty()) {
    reasons = "ни одна платформа Qt не открылась (DISPLAY «" + environment("DISPLAY") +
              "», WAYLAND_DISPLAY «" + environment("WAYLAND_DISPLAY") + "»)";
  }
  const std::string line = "kvadrilki: не удалось открыть окно: " + reasons + ".\n";
  (void)!::write(STDERR_FILENO, line.data(), line.size());
  // Inside Qt's constructor: nothing of the half-made application object is to be torn down.
  ::_exit(1);
}

void handOn(const HeldMessage& message) {
  const QMessageLogContext context(nullptr, 0, nullptr, message.category.constData());
  previous(message.type, context, message.text);
}

void handler(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  std::unique_lock<std::mutex> lock(mutex);
  if (!holding) {
    lock.unlock();
    previous(type, context, text);
    return;
  }
  if (type == QtFatalMsg) sayAndEnd();
  // "Could not load the Qt platform plugin "xcb" in "" even though it was found." and "Could not
  // find the Qt platform plugin "x" in """.
  const QString plugin = QStringLiteral("Qt platform plugin \"");
  if (const qsizetype from = text.indexOf(plugin); from >= 0) {
    const qsizetype name = from + plugin.size();
    const qsizetype end = text.indexOf(QLatin1Char('"'), name);
    if (end > name) failedPlatforms.append(text.mid(name, end - name).toLower());
  }
  held.push_back({type, QByteArray(context.category != nullptr ? context.category : ""), text});
}

// Called by Qt from the application object's constructor once its platform is open.
void platformOpened() {
  std::vector<HeldMessage> messages;
  {
    const std::lock_guard<std::mutex> lock(mutex);
    holding = false;
    messages.swap(held);
  }
  for (const HeldMessage& message : messages) handOn(message);
}

}  // namespace

void endQuietlyWithoutDisplay(int argc, char** argv) {
  for (int at = 1; at + 1 < argc; ++at) {
    const std::string word = argv[at];
    if (word == "-display" || word == "--display") x11Display = argv[at + 1];
  }
  holding = true;
  previous = qInstallMessageHandler(handler);
  qAddPreRoutine(platformOpened);
}

}  // namespace platform
