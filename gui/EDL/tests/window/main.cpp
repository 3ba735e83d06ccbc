/*
 * Passes the window test factories to guitest::runClasses and exits with its result; a new test
 * class needs both a declaration here and an entry in the list.
 */
#include "GuiTest.h"

#include <memory>

std::unique_ptr<QObject> makeWindowImportTest();
std::unique_ptr<QObject> makeWindowExportTest();
std::unique_ptr<QObject> makeWindowFormTest();
std::unique_ptr<QObject> makeMainWindowEdlTest();
std::unique_ptr<QObject> makeWindowRoundTripTest();

int main(int argc, char** argv) {
  return guitest::runClasses(argc, argv,
                             {makeWindowImportTest, makeWindowExportTest, makeWindowFormTest, makeMainWindowEdlTest,
                              makeWindowRoundTripTest});
}
