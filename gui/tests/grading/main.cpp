/*
 * Hands the grading test classes to runClasses as factory functions, not built objects; its result
 * becomes the process's exit code.
 */
#include "GradingTests.h"

int main(int argc, char** argv) {
  return guitest::runClasses(argc, argv,
                             {makeViewerGradeTest, makeUserLutTest, makeGradedExportTest, makeInputSectionTest,
                              makeHubPlaylistTest, makeRecordedRangeTest, makeSequenceLevelsTest, makeRecordedCdlTest,
                              makeEdlExportTest, makeWaveformHeightsTest, makeComparePlayTest});
}
