// Quillmar: quillmar [folder] opens the folder in the clip browser.
#include "quillmarapp.h"

#include <QApplication>
#include <QStringList>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Quillmar"));
  QApplication::setOrganizationName(QStringLiteral("Tavrin"));
  const QStringList args = QApplication::arguments();
  quillmar::startUp(args.size() > 1 ? args.at(1) : QString());
  const int status = QApplication::exec();
  quillmar::shutDown();
  return status;
}
