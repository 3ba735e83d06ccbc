/*
 * Test program entry: passes three test factories to one runner and returns its result.
 */
#include "GuiTest.h"

#include <memory>

std::unique_ptr<QObject> makeSaveAsTest();
std::unique_ptr<QObject> makeCdlTest();
std::unique_ptr<QObject> makeLookTest();

int main(int argc, char** argv) {
  return guitest::runClasses(argc, argv, {makeSaveAsTest, makeCdlTest, makeLookTest});
}
