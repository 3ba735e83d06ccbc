/*
 * Hands the EditTest factory to guitest::runClasses and returns its result.
 */
#include "GuiTest.h"

#include <memory>

std::unique_ptr<QObject> makeEditTest();

int main(int argc, char** argv) { return guitest::runClasses(argc, argv, {makeEditTest}); }
