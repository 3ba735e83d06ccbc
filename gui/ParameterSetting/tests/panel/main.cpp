/*
 * Runs the panel test classes in one process through guitest::runClasses.
 */
#include "PanelTests.h"

int main(int argc, char** argv) {
  return guitest::runClasses(argc, argv,
                             {makeFormTest, makeControllerTest, makePropertyTest, makeScreenshotTest, makeWindowTest});
}
