/*
 * Hands the makers of three test classes to one shared runner.
 */
#include "SectionTests.h"

int main(int argc, char** argv) {
  return guitest::runClasses(argc, argv, {makeLutSettingTest, makeViewerSettingTest, makeInputSettingTest});
}
