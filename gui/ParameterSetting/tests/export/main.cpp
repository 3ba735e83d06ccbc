/*
 * Runs the single test class that makeExportTest supplies, through guitest::runClasses.
 */
#include "GuiTest.h"

#include <memory>

std::unique_ptr<QObject> makeExportTest();

int main(int argc, char** argv) { return guitest::runClasses(argc, argv, {makeExportTest}); }
