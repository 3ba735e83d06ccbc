/*
 * Hands four test class factories to guitest::runClasses and returns its result as exit code.
 */
#include "KeptTests.h"

int main(int argc, char** argv) {
  return guitest::runClasses(argc, argv, {makeM01QuestionTest, makeEdlWindowStateTest, makeGammaFilesTest,
                                          makeMailRecipientsTest});
}
