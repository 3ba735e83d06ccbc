// The build's floors hold: a source that includes a header of a subsystem
// compiles with that subsystem's include folders (or those of a subsystem
// above it that names it) and is refused with the folders of a subsystem
// below it. The folders are the ones the build gives each subsystem
// (floors/<subsystem>.flags, written by the configure).
#include "TestSupport.h"
#include "Tools.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

struct Compiled {
  bool ok = false;
  std::string output;
};

// Checks the syntax of a one-line source including `header` with the include
// folders of `floor`.
Compiled CompileWith(const std::string& floor, const std::string& header) {
  testsupport::TempDir dir;
  const fs::path source = dir / "one.cpp";
  testsupport::WriteFile(source, "#include \"" + header + "\"\n");
  const fs::path flags = fs::path(QM_FLOORS_DIR) / (floor + ".flags");
  EXPECT_TRUE(fs::exists(flags)) << flags;
  // The compiler's messages come on its standard error.
  const auto [status, output] = testsupport::Run(std::string("('") + QM_CXX_COMPILER + "' -std=c++20 -fsyntax-only @'" +
                                                 flags.string() + "' '" + source.string() + "' 2>&1)");
  return {status == 0, output};
}

// The compiler's word that it found no such header: GCC's or clang's.
bool SaysNotFound(const std::string& output, const std::string& header) {
  return output.find(header + ": No such file or directory") != std::string::npos ||
         output.find("'" + header + "' file not found") != std::string::npos;
}

TEST(Floors, AHostHeaderCompilesOnlyWithTheHostsFolders) {
  const Compiled below = CompileWith("base", "host/StructureObject.h");
  EXPECT_FALSE(below.ok);
  EXPECT_TRUE(SaysNotFound(below.output, "host/StructureObject.h")) << below.output;
  const Compiled own = CompileWith("host", "host/StructureObject.h");
  EXPECT_TRUE(own.ok) << own.output;
}

TEST(Floors, TheClipModelDoesNotSeeTheFormatReaders) {
  // The format readers stand on the clip metadata model, not the other way.
  const Compiled below = CompileWith("nrt", "readers/DisplayMeta.h");
  EXPECT_FALSE(below.ok);
  EXPECT_TRUE(SaysNotFound(below.output, "readers/DisplayMeta.h")) << below.output;
  const Compiled above = CompileWith("readers", "nrt/NrtMeta.h");
  EXPECT_TRUE(above.ok) << above.output;
}

TEST(Floors, TheWriterContractSitsBelowTheWriters) {
  // The graphs and the writer interface are the pipeline's; the concrete
  // writers stand on them.
  const Compiled below = CompileWith("pipeline", "writers/FormatSequential.h");
  EXPECT_FALSE(below.ok);
  EXPECT_TRUE(SaysNotFound(below.output, "writers/FormatSequential.h")) << below.output;
  const Compiled above = CompileWith("writers", "pipeline/Format.h");
  EXPECT_TRUE(above.ok) << above.output;
  const Compiled host = CompileWith("host", "pipeline/TranscoderObject.h");
  EXPECT_TRUE(host.ok) << host.output;
}

}  // namespace
