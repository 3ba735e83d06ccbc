/*
 * Collects the three board test classes through their factory functions and returns the shared
 * runner's result as the exit status.
 */
#include "GuiTest.h"

#include <memory>

std::unique_ptr<QObject> makePlaylistTreeTest();
std::unique_ptr<QObject> makeStoryboardTest();
std::unique_ptr<QObject> makeStoryboardTileTest();

int main(int argc, char** argv) {
  return guitest::runClasses(argc, argv, {makePlaylistTreeTest, makeStoryboardTest, makeStoryboardTileTest});
}
