/*
 * Runs one scripted session when the first argument names it, and otherwise hands the test
 * factories to the shared runner.
 */
#include <cstring>

#include "GuiTest.h"
#include "SightTests.h"

int main(int argc, char** argv) {
  // The quiet-console test starts this program again as its child.
  if (argc >= 3 && std::strcmp(argv[1], "--scripted-session") == 0) {
    return runScriptedSession(argc, argv, QString::fromLocal8Bit(argv[2]));
  }
  // Either flag without a value after it falls through to the test classes.
  if (argc >= 3 && std::strcmp(argv[1], "--wide-layout") == 0) {
    return runWideLayoutSession(argc, argv, QString::fromLocal8Bit(argv[2]));
  }
  return guitest::runClasses(argc, argv,
                             {makeContrastTest, makeScreenFitTest, makeLayoutTest, makePanelMenuTest,
                              makeFolderTreeTest, makeQuietConsoleTest});
}
