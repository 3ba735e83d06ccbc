/*
 * Runs six test classes in one program and returns the runner's result as the exit code. The
 * classes are passed as factories, so no test object exists before the runner is called with the
 * arguments.
 */
#include "GuiTest.h"

#include <memory>

std::unique_ptr<QObject> makePlaylistModelTest();
std::unique_ptr<QObject> makeConvertTextTest();
std::unique_ptr<QObject> makePlaylistStoreTest();
std::unique_ptr<QObject> makePlaylistManagerTest();
std::unique_ptr<QObject> makePlaylistQueueTest();
std::unique_ptr<QObject> makePlaylistQueueThreadedTest();

int main(int argc, char** argv) {
  return guitest::runClasses(argc, argv, {makePlaylistModelTest, makeConvertTextTest, makePlaylistStoreTest,
                                          makePlaylistManagerTest, makePlaylistQueueTest,
                                          makePlaylistQueueThreadedTest});
}
