// The entry point: the application object, the main window and the message loop.

#include "MainForm.h"
#include "platform/Application.h"

int main(int argc, char** argv) {
  platform::TApplication application(argc, argv);
  application.setApplicationName(QStringLiteral("kvadrilki"));
  application.setApplicationVersion(QStringLiteral("2.1"));
  application.Title = QStringLiteral("Квадрилки");
  application.setWindowIcon(QIcon(QStringLiteral(":/assets/kvadrilki.png")));

  TForm1 form;
  form.show();
  form.activateWindow();
  application.exec();
  return 0;
}
