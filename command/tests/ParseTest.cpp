// Reading the options through the function the program uses, with the real
// option sets: the command-line style and the options file.
#include "Console.h"
#include "OptionGroups.h"

#include "TestSupport.h"
#include "platform/os/Text.h"

#include <boost/program_options/errors.hpp>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The program's name goes first, as in argv, so the first real argument is element 1.
std::vector<std::wstring> Line(std::initializer_list<std::wstring> args) {
  std::vector<std::wstring> line{L"tarnwick"};
  line.insert(line.end(), args);
  return line;
}

// Takes the path's bytes as UTF-8, the way the program's own arguments are read.
std::wstring Wide(const std::filesystem::path& p) { return platform::os::Utf8ToWide(p.string()); }

// Some options are read back from the fields of sets and others from vm, so both must outlive the
// parse; this holds them under one owner.
struct Parsed {
  std::unique_ptr<OptionSets> sets = std::make_unique<OptionSets>();
  po::variables_map vm;
};

// For lines that must be accepted. Tests of refusals call ReadOptions themselves, since they
// expect an exception or false.
std::unique_ptr<Parsed> Parse(const std::vector<std::wstring>& args) {
  auto p = std::make_unique<Parsed>();
  EXPECT_TRUE(ReadOptions(*p->sets, args, p->vm));
  return p;
}

TEST(TarnwickOptions, ArgumentsAreUtf8) {
  EXPECT_EQ(WidenArguments("d\xC3\xA9x"), L"d\u00e9x");
  // A byte that is not UTF-8 becomes U+FFFD instead of ending or failing the conversion. The
  // literal is split because b is a hex digit and would otherwise be read as part of the escape.
  EXPECT_EQ(WidenArguments("a\xFF" "b"), L"a\uFFFDb");
  // The explicit length carries the zero byte into the view; the conversion ends there, and cd is
  // dropped.
  EXPECT_EQ(WidenArguments(std::string_view("ab\0cd", 5)), L"ab");
  EXPECT_EQ(WidenArguments(""), L"");
}

// Long names work after one dash or two, and a value may follow as its own argument, after an
// equals sign, or directly after the short letter.
TEST(TarnwickOptions, EveryFormOfAnOptionGivesOneInputPath) {
  const std::vector<std::vector<std::wstring>> forms = {
      Line({L"-input", L"a.mxf"}), Line({L"--input", L"a.mxf"}), Line({L"-I", L"a.mxf"}),
      Line({L"--input=a.mxf"}),    Line({L"-Ia.mxf"}),           Line({L"-input=a.mxf"}),
  };
  for (const auto& form : forms) {
    SCOPED_TRACE(platform::os::WideToUtf8(form[1]));
    const auto p = Parse(form);
    EXPECT_EQ(p->sets->input.inputPath, L"a.mxf");
    EXPECT_EQ(p->vm.count("input"), 1u);
  }
}

TEST(TarnwickOptions, AbbreviationsAndExactNames) {
  // A beginning is enough when it fits one option only.
  auto p = Parse(Line({L"--reso", L"4K"}));
  ASSERT_EQ(p->vm.count("resolution"), 1u);
  EXPECT_EQ(p->vm["resolution"].as<std::wstring>(), L"4K");

  // The exact name wins over longer names that begin with it, such as --output; the empty output
  // name below proves the value did not go there.
  p = Parse(Line({L"--out", L"10"}));
  EXPECT_EQ(p->sets->input.outPoint, L"10");
  EXPECT_EQ(p->sets->output.name, L"");

  p = Parse(Line({L"-O", L"clip", L"-D", L"/tmp/out", L"-V", L"DPX", L"-A", L"BWF"}));
  EXPECT_EQ(p->sets->output.name, L"clip");
  EXPECT_EQ(p->sets->output.directory, L"/tmp/out");
  EXPECT_EQ(p->vm["video"].as<std::wstring>(), L"DPX");
  EXPECT_EQ(p->vm["audio"].as<std::wstring>(), L"BWF");

  // Letters are case-sensitive: -i is neither a short letter nor a prefix
  // of one long name only.
  OptionSets sets;
  po::variables_map vm;
  EXPECT_THROW(ReadOptions(sets, Line({L"-i", L"a.mxf"}), vm), po::error);
}

// A value with a leading minus must not be taken for another option. Both reals are exact in
// binary, so comparing floats for equality is sound.
TEST(TarnwickOptions, NegativeNumbersAreValues) {
  const auto p = Parse(Line({L"--sharpness", L"-100", L"--tint", L"-5", L"--lift", L"-0.25"}));
  EXPECT_EQ(p->sets->video.sharpness, -100);
  EXPECT_EQ(p->vm["tint"].as<float>(), -5.0f);
  EXPECT_EQ(p->vm["lift"].as<float>(), -0.25f);
}

TEST(TarnwickOptions, WideTextIsKeptAsTyped) {
  const auto p = Parse(Line({L"--output", L"Pr\u00e9sentation", L"--tone", L"my curve"}));
  EXPECT_EQ(p->sets->output.name, L"Pr\u00e9sentation");
  EXPECT_EQ(p->vm["tone"].as<std::wstring>(), L"my curve");
}

TEST(TarnwickOptions, OptionsFile) {
  testsupport::TempDir dir;
  // The file holds trailing spaces after a value and a comment behind another; neither may end up
  // in the stored value.
  testsupport::WriteFile(dir / "job.cfg",
                         "# a comment line\n"
                         "width=3840   \n"
                         "height=2160\n"
                         "output=Pr\xC3\xA9sentation # a trailing comment\n"
                         "exrthread=8\n"
                         "lookprofile=COOL\n"
                         "exrmeta=1\n");

  // The command line wins over the file.
  auto p = Parse(Line({L"--width", L"1920", L"--config", Wide(dir / "job.cfg")}));
  EXPECT_EQ(p->sets->video.width, 1920);
  EXPECT_EQ(p->sets->video.height, 2160);
  EXPECT_EQ(p->sets->output.name, L"Pr\u00e9sentation");
  EXPECT_EQ(p->sets->hiddenVideo.exrThreads, 8);
  EXPECT_EQ(p->vm["lookprofile"].as<std::wstring>(), L"COOL");
  EXPECT_EQ(p->vm.count("exrmeta"), 1u);

  p = Parse(Line({L"--config", Wide(dir / "job.cfg")}));
  EXPECT_EQ(p->sets->video.width, 3840);

  // A byte-order mark at the start is no part of the first name.
  testsupport::WriteFile(dir / "bom.cfg", "\xEF\xBB\xBFwidth=4096\n");
  p = Parse(Line({L"--config", Wide(dir / "bom.cfg")}));
  EXPECT_EQ(p->sets->video.width, 4096);
}

// A section name is put before its keys, so width turns into the unknown video.width. The name
// config is itself unknown inside a file, so options files cannot be nested.
TEST(TarnwickOptions, OptionsFileRefusals) {
  testsupport::TempDir dir;
  testsupport::WriteFile(dir / "section.cfg", "[video]\nwidth=3840\n");
  testsupport::WriteFile(dir / "config.cfg", "config=other.cfg\n");
  testsupport::WriteFile(dir / "twice.cfg", "width=3840\nwidth=4096\n");
  for (const char* name : {"section.cfg", "config.cfg"}) {
    SCOPED_TRACE(name);
    OptionSets sets;
    po::variables_map vm;
    EXPECT_THROW(ReadOptions(sets, Line({L"--config", Wide(dir / name)}), vm), po::unknown_option);
  }
  // A repeated key is refused within one file, although a key given both on the line and in the
  // file is not.
  OptionSets sets;
  po::variables_map vm;
  EXPECT_THROW(ReadOptions(sets, Line({L"--config", Wide(dir / "twice.cfg")}), vm), po::multiple_occurrences);
}

// A missing file is reported by a message and false, not by an exception as the refusals above
// are.
TEST(TarnwickOptions, MissingOptionsFileIsReported) {
  testsupport::TempDir dir;
  OptionSets sets;
  po::variables_map vm;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(ReadOptions(sets, Line({L"--config", Wide(dir / "none.cfg")}), vm));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "failed : [not found config file]\n");
}

}  // namespace
