/*
 * Hands guitest::runClasses four factory functions, so that the export form, reactions, state and
 * dock tests run as one program.
 */
#include "GuiTest.h"

#include <memory>

std::unique_ptr<QObject> makeExportFormTest();
std::unique_ptr<QObject> makeExportReactionsTest();
std::unique_ptr<QObject> makeExportStateTest();
std::unique_ptr<QObject> makeExportDockTest();

int main(int argc, char** argv) {
  return guitest::runClasses(argc, argv,
                             {makeExportFormTest, makeExportReactionsTest, makeExportStateTest, makeExportDockTest});
}
