/*
 * Runs the shell and startup tests, with the runner's result as exit code.
 */
#include "ShellTests.h"

int main(int argc, char** argv) { return guitest::runClasses(argc, argv, {makeShellTest, makeStartupTest}); }
