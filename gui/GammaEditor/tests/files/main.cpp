/*
 * Runs two test classes in one executable through the guitest runner.
 */
#include "GuiTest.h"

#include <memory>

std::unique_ptr<QObject> makeFilesTest();
std::unique_ptr<QObject> makeCe2Test();

int main(int argc, char** argv) { return guitest::runClasses(argc, argv, {makeFilesTest, makeCe2Test}); }
