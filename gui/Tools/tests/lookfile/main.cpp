/*
 * Hands the three test-class factories to guitest::runClasses and returns its result.
 */
#include "LookFileTests.h"

int main(int argc, char** argv) {
  return guitest::runClasses(argc, argv, {makeCubeFileTest, makeDescriptionEditTest, makeCreateOrlTest});
}
