/*
 * Hands five test factories to the shared runner, whose result becomes the exit code.
 */
#include "ViewerQueueTests.h"

int main(int argc, char** argv) {
  return guitest::runClasses(argc, argv,
                             {makeViewerMarksTest, makeViewerSpeedTest, makeViewerFullScreenTest, makeRestoredTasksTest,
                              makeViewerLineWaveFormTest});
}
