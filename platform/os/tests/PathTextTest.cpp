#include "platform/os/PathText.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <clocale>
#include <fstream>

using namespace platform::os;

namespace {

// The process runs in the C locale, where the standard library's own wide
// conversions refuse everything outside ASCII.
class PathTextInCLocale : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(std::setlocale(LC_ALL, "C"), nullptr); }
};

TEST_F(PathTextInCLocale, PathBytesAreUtf8) {
  struct Case {
    std::wstring wide;
    std::string bytes;
  };
  const Case cases[] = {
      {L"/tmp/\u00c9t\u00e9/Cl\u00e9.MXF", "/tmp/\xC3\x89t\xC3\xA9/Cl\xC3\xA9.MXF"},
      {L"\u65e5\u672c/\u30c6\u30a4\u30af 1.mxf", "\xE6\x97\xA5\xE6\x9C\xAC/\xE3\x83\x86\xE3\x82\xA4\xE3\x82\xAF 1.mxf"},
      {L" with spaces /\U0001F3AC.exr", " with spaces /\xF0\x9F\x8E\xAC.exr"},
  };
  for (const Case& c : cases) {
    const std::filesystem::path p = PathFromWide(c.wide);
    EXPECT_EQ(p.native(), c.bytes);
    EXPECT_EQ(WideFromPath(p), c.wide);
    EXPECT_EQ(WideFromPath(p.filename()), c.wide.substr(c.wide.rfind(L'/') + 1));
  }
  // Bytes that are no UTF-8 (a name written under another encoding) read as
  // U+FFFD instead of throwing.
  EXPECT_EQ(WideFromPath(std::filesystem::path("caf\xE9.dpx")), L"caf\uFFFD.dpx");
}

TEST_F(PathTextInCLocale, FilesAreMadeAndFoundByThosePaths) {
  testsupport::TempDir dir;
  const std::filesystem::path folder = PathFromWide(WideFromPath(dir.path()) + L"/\u00c9t\u00e9 \u65e5\u672c");
  std::filesystem::create_directories(folder);
  std::ofstream(folder / PathFromWide(L"Cl\u00e9.txt")) << "x";
  const std::filesystem::path made = dir.path() / "\xC3\x89t\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC" / "Cl\xC3\xA9.txt";
  EXPECT_TRUE(std::filesystem::exists(made));
}

}  // namespace
