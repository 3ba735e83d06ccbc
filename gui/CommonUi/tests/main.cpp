#include "CommonUiTests.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <unistd.h>

// Two screens: the primary at the origin and a second one to its right,
// 100 pixels lower (so its top is not 0).
int main(int argc, char** argv) {
  const QString path = QDir::tempPath() + QStringLiteral("/quillmar-commonui-screens-%1.json").arg(getpid());
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 2;
  file.write(R"({"screens": [
    {"name": "First", "x": 0, "y": 0, "width": 1280, "height": 800, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1},
    {"name": "Second", "x": 1280, "y": 100, "width": 1024, "height": 768, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}
  ]})");
  file.close();
  qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + QFile::encodeName(path));
  const int failed = guitest::runClasses(
      argc, argv,
      {makeConstantsTest, makeTimecodeBoxTest, makeFilterLineEditTest, makeControlsTest, makeMessageBoxTest,
       makeChromeTest, makeAboutProgressTest, makeDelegateTest, makeLogStartTest});
  QFile::remove(path);
  return failed;
}
