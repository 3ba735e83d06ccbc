/*
 * Hands the factories of the table test classes to one runner; a new class needs its declaration
 * here and a place in the list.
 */
#include "GuiTest.h"

#include <memory>

std::unique_ptr<QObject> makeTableRowsTest();
std::unique_ptr<QObject> makeTableSortTest();
std::unique_ptr<QObject> makeTableLinkTest();
std::unique_ptr<QObject> makeTableDropTest();
std::unique_ptr<QObject> makeTableManagerTest();

int main(int argc, char** argv) {
  return guitest::runClasses(argc, argv, {makeTableRowsTest, makeTableSortTest, makeTableLinkTest, makeTableDropTest,
                                          makeTableManagerTest});
}
