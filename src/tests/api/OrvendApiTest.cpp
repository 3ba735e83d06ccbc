// A caller of libOrvend.so: only the exported header, only the shared
// library.
#include "Orvend.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// mkdtemp writes the final name over the X characters, so it needs the string's own writable
// buffer. The pointer it returns points into pattern; the return value is built as a path before
// pattern goes away.
std::filesystem::path freshFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "orvend-api-XXXXXX").string();
  char* made = ::mkdtemp(pattern.data());
  if (made == nullptr) throw std::runtime_error("mkdtemp");
  return made;
}

}  // namespace

TEST(OrvendSharedLibrary, CatchesTheLibrarysExceptionByType) {
  const auto dir = freshFolder();
  ClipRecovery job((dir / L"out.mxf").wstring(), (dir / L"A001.rsv").wstring());
  int code = 0;
  std::string what, function;
  try {
    job.doClipRecovery();
    // ADD_FAILURE does not leave the test, so the checks and the removal of the folder below still
    // run.
    ADD_FAILURE() << "a missing reserve file must fail";
  } catch (ClipRecoveryException& e) {
    code = e.code();
    what = e.what();
    function = e.function();
  }
  EXPECT_EQ(code, 9);
  EXPECT_EQ(what, "Unable to open rsv file.");
  EXPECT_EQ(function, "ClipRecovery::doClipRecovery");
  EXPECT_FALSE(std::filesystem::exists(dir / "out.mxf"));
  std::filesystem::remove_all(dir);
}

TEST(OrvendSharedLibrary, VersionsAndCancelThroughTheSharedLibrary) {
  const auto dir = freshFolder();
  ClipRecovery job((dir / L"out.mxf").wstring(), (dir / L"A001.rsv").wstring());
  char version[16] = {};
  // Compares addresses, not text: the call returns the buffer it was given.
  EXPECT_EQ(job.getVersion(version, sizeof version), version);
  EXPECT_STREQ(version, "1.2.0.13");
  char product[10] = {};
  EXPECT_EQ(job.getProductVersion(product, sizeof product), product);
  // Compares all ten bytes; a C string comparison would stop at the first zero.
  EXPECT_EQ(std::string(product, sizeof product), std::string(10, '\0'));

  // A sink of the caller's own class receives nothing before the run.
  struct Sink : ProcessCallback {
    int calls = 0;
    void progress(unsigned int) override { ++calls; }
  } sink;
  job.setCallback(&sink);
  EXPECT_TRUE(job.cancel());
  // The reserve file is missing here too, yet the run returns 0 instead of throwing code 9: the
  // earlier cancel takes effect before that error is reached.
  EXPECT_EQ(job.doClipRecovery(), 0);
  EXPECT_EQ(sink.calls, 0);
  EXPECT_FALSE(std::filesystem::exists(dir / "out.mxf"));
  std::filesystem::remove_all(dir);
}

TEST(OrvendSharedLibrary, DefaultExceptionIsEmpty) {
  const ClipRecoveryException e;
  EXPECT_EQ(e.code(), -1);
  EXPECT_EQ(e.line(), 0u);
  // The text must be an empty string; EXPECT_STREQ would fail on a null pointer.
  EXPECT_STREQ(e.what(), "");
  EXPECT_STREQ(e.file(), "");
  EXPECT_STREQ(e.function(), "");
}
