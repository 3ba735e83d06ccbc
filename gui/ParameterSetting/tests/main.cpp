// The colour computations' program: no QApplication, no widget.
#include "ColourTests.h"

#include <QCoreApplication>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  // qExec returns the number of failed tests, so the sum is zero only when all the classes pass.
  // Each object is destroyed at the end of its block, before the next is constructed.
  int failed = 0;
  {
    RecordsTest t;
    failed += QTest::qExec(&t, argc, argv);
  }
  {
    MetaTest t;
    failed += QTest::qExec(&t, argc, argv);
  }
  {
    CalcTest t;
    failed += QTest::qExec(&t, argc, argv);
  }
  {
    DefaultsTest t;
    failed += QTest::qExec(&t, argc, argv);
  }
  {
    ExportTest t;
    failed += QTest::qExec(&t, argc, argv);
  }
  {
    LutLibraryTest t;
    failed += QTest::qExec(&t, argc, argv);
  }
  return failed;
}
