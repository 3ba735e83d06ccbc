/*
 * Runs the five widget test classes through guitest::runClasses(), passing their makers.
 */
#include "WidgetTests.h"

int main(int argc, char** argv) {
  return guitest::runClasses(argc, argv,
                             {makeValueControlsTest, makeWheelTest, makeExposureTest, makeSplineTest,
                              makeCurveEditorTest});
}
