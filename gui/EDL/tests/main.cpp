#include "GuiTest.h"

#include <memory>

std::unique_ptr<QObject> makePlaylistModelTest();
std::unique_ptr<QObject> makeConvertTextTest();
std::unique_ptr<QObject> makePlaylistStoreTest();
std::unique_ptr<QObject> makePlaylistManagerTest();

int main(int argc, char** argv) {
  return guitest::runClasses(argc, argv, {makePlaylistModelTest, makeConvertTextTest, makePlaylistStoreTest,
                                          makePlaylistManagerTest});
}
