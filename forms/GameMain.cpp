// The entry point: the command line, the application object, the main window and the message loop.

#include <cstdio>
#include <cstring>

#include "MainForm.h"
#include "Version.h"
#include "platform/Application.h"

namespace {

constexpr char kUsage[] = "Использование: kvadrilki [--help | --version]";

// Answers --help and --version before any window or display is needed. Returns the exit status
// when the program is to end here, or -1 when the game is to start.
int answerCommandLine(int argc, char** argv) {
  if (argc <= 1) return -1;
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("%s %s\n", product::kTitle, product::kVersion);
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::printf(
        "%s\n\n%s — головоломка 4 × 4: расставьте пятнадцать фишек по порядку стрелками или "
        "щелчком.\n"
        "Без аргументов открывает окно игры; рисунки и звуки берутся из текущей папки.\n\n"
        "  --help     показать эту справку и выйти\n"
        "  --version  показать версию и выйти\n",
        kUsage, product::kTitle);
    return 0;
  }
  std::fprintf(stderr, "%s\n", kUsage);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (const int status = answerCommandLine(argc, argv); status >= 0) return status;

  platform::TApplication application(argc, argv);
  application.setApplicationName(QStringLiteral("kvadrilki"));
  application.setApplicationVersion(QString::fromUtf8(product::kVersion));
  application.Title = QString::fromUtf8(product::kTitle);
  application.setWindowIcon(QIcon(QStringLiteral(":/assets/kvadrilki.png")));

  TForm1 form;
  form.show();
  form.activateWindow();
  application.exec();
  return 0;
}
