// Writes the smoke test's clip: one colour-bar RAW clip, A001C001.MXF, in
// the folder given.
//   quillmar_smoke_clip <folder>
#include "GuiMedia.h"

#include <cstdio>
#include <exception>
#include <filesystem>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: quillmar_smoke_clip <folder>\n");
    return 2;
  }
  try {
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);
    guimedia::writeBarsClip(folder / "A001C001.MXF", 24, 86400, 1);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quillmar_smoke_clip: %s\n", e.what());
    return 1;
  }
  return 0;
}
