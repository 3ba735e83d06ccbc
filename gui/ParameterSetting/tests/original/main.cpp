/*
 * Passes the two test class makers to the shared runner and returns its result as the exit code.
 */
#include "OriginalTests.h"

int main(int argc, char** argv) { return guitest::runClasses(argc, argv, {makeOriginalTest, makeOriginalFileTest}); }
