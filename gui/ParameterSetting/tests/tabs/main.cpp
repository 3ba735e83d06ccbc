/*
 * Hands the factories of the cinema and video tab tests to one runner and returns its result as
 * the exit code.
 */
#include "TabTests.h"

int main(int argc, char** argv) { return guitest::runClasses(argc, argv, {makeCinemaTabTest, makeVideoTabTest}); }
