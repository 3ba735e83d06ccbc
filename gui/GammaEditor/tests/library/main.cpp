/*
 * Runs the library and group tests in one program and returns their result.
 */
#include "GuiTest.h"

#include <memory>

std::unique_ptr<QObject> makeLibraryTest();
std::unique_ptr<QObject> makeGroupsTest();

int main(int argc, char** argv) { return guitest::runClasses(argc, argv, {makeLibraryTest, makeGroupsTest}); }
