// Quillmar: quillmar [--log-geometry] [folder] opens the folder in the clip
// browser. --log-geometry (a test switch) logs the screen geometry of the
// widgets a scripted session clicks.
#include "capplog.h"
#include "cmainwindow.h"
#include "cmasterflow.h"
#include "quillmarapp.h"
#include "smokegeometry.h"

#include <QApplication>
#include <QStringList>
#include <QTimer>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Quillmar"));
  QApplication::setOrganizationName(QStringLiteral("Tavrin"));
  // Qt's messages and the program's own go to the log, not the console.
  CAppLog::installMessageHandler();
  QStringList args = QApplication::arguments();
  args.removeFirst();
  const bool logGeometry = args.removeAll(QStringLiteral("--log-geometry")) > 0;
  quillmar::startUp(args.isEmpty() ? QString() : args.first());
  if (logGeometry && CMasterFlow::instance() != nullptr) {
    // Once the event loop has laid the panels out at their sizes, not before.
    QTimer::singleShot(0, [] {
      if (CMasterFlow::instance() != nullptr) quillmar::logWidgetGeometry(CMasterFlow::instance()->mainWindow());
    });
  }
  const int status = QApplication::exec();
  quillmar::shutDown();
  return status;
}
