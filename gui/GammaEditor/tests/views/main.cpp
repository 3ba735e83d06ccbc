/*
 * Runs the view test classes in one program through their factories.
 */
#include "ViewTests.h"

int main(int argc, char** argv) {
  return guitest::runClasses(argc, argv, {makeZoomTest, makeWexPlotTest, makeUiGammaTest, makeWexEditorsTest, makeTreeTablesTest});
}
