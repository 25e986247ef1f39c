#include <QObject>
#include <QTest>

#include "GuiSupport.h"

class Placeholder : public QObject {
  Q_OBJECT
};

int main(int argc, char** argv) { return testsupport::runTests<Placeholder>(argc, argv); }

#include "ChooseSkinTest.moc"
