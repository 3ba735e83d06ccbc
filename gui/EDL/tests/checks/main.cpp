/*
 * Passes three test factories to the shared runner, whose result becomes the program's exit code.
 */
#include "GuiTest.h"

#include <memory>

std::unique_ptr<QObject> makeEdlClipChecksTest();
std::unique_ptr<QObject> makeOverLinkDlgTest();
std::unique_ptr<QObject> makeLinkHooksTest();

int main(int argc, char** argv) {
  return guitest::runClasses(argc, argv, {makeEdlClipChecksTest, makeOverLinkDlgTest, makeLinkHooksTest});
}
