/*
 * Runs the template tests: hands the factories of five test classes to guitest::runClasses and
 * returns its result as the exit code.
 */
#include "GuiTest.h"

#include <memory>

std::unique_ptr<QObject> makeTemplateFileTest();
std::unique_ptr<QObject> makeColorParamFileTest();
std::unique_ptr<QObject> makeStreamTest();
std::unique_ptr<QObject> makeTreeTest();
std::unique_ptr<QObject> makeSectionTest();

int main(int argc, char** argv) {
  return guitest::runClasses(argc, argv, {makeTemplateFileTest, makeColorParamFileTest, makeStreamTest, makeTreeTest,
                                          makeSectionTest});
}
