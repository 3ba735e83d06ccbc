// Output folders and names outside ASCII: the built tarnwick, with no locale
// in its environment and with C.UTF-8, writes every kind of output under the
// name it was given (its bytes the UTF-8 of the text), and takes the output
// name of an input named with an accent; ffprobe, oiiotool and xmllint read
// what it wrote.
#include "RunProgram.h"

#include "TestSupport.h"
#include "Tools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace tarnwick_names_test {

namespace fs = std::filesystem;

// Folder and name of one language.
struct Language {
  const char* folder;
  const char* name;
};
const Language kLanguages[] = {
    {"Été à Paris", "Prise n°1 de l’été"},  // French, with a typographic apostrophe
    {"日本語の出力", "テイク１"},                                      // Japanese
    {"with  spaces ", " take one"},                                   // spaces, leading and trailing
};

std::string Tool(const std::string& command) {
  const auto [status, out] = testsupport::Run(command);
  return status == 0 ? out : "exit " + std::to_string(status) + ": " + out;
}

std::string Quoted(const fs::path& p) { return std::string("'").append(p.string()).append("'"); }

// ffprobe's codec, type and packet count of the file's first stream of a type
// ("v" or "a").
std::string Probe(const fs::path& file, const char* type) {
  return Tool("ffprobe -v error -count_packets -select_streams " + std::string(type) +
              ":0 -show_entries stream=codec_type,codec_name,nb_read_packets -of compact=p=0:nk=1 " + Quoted(file));
}

std::string ImageSize(const fs::path& file) {
  const std::string info = Tool("oiiotool --info " + Quoted(file));
  return info.find("2048 x 1080") != std::string::npos ? "2048 x 1080" : info;
}

// One kind of output: its options (the output folder and name given apart),
// the files it writes for a name, and what the tools say of its main file.
struct Kind {
  const char* tag;
  std::vector<std::string> options;
  std::vector<std::string> (*files)(const std::string& name);
  std::function<void(const fs::path& file)> check;
};

std::vector<std::string> Single(const std::string& name, const char* suffix) { return {name + suffix}; }

const Kind kKinds[] = {
    {"dpx", {"--video", "DPX"}, [](const std::string& n) { return Single(n, ".00000.dpx"); },
     [](const fs::path& f) { EXPECT_EQ(ImageSize(f), "2048 x 1080"); }},
    {"exr", {"--video", "EXR", "--depth", "16"}, [](const std::string& n) { return Single(n, ".00000.exr"); },
     [](const fs::path& f) { EXPECT_EQ(ImageSize(f), "2048 x 1080"); }},
    {"helvo", {"--video", "HELVO", "--resolution", "2K"}, [](const std::string& n) { return Single(n, ".mxf"); },
     [](const fs::path& f) { EXPECT_EQ(Probe(f, "v"), "h264|video|1\n"); }},
    {"vesp", {"--video", "VESP"}, [](const std::string& n) { return Single(n, ".mxf"); },
     [](const fs::path& f) { EXPECT_EQ(Probe(f, "v"), "jpeg2000|video|1\n"); }},
    {"trim", {"--trim"}, [](const std::string& n) { return std::vector<std::string>{n + ".mxf", n + "M01.xml"}; },
     [](const fs::path& f) {
       // The camera's own coding, which ffprobe names but does not decode.
       EXPECT_NE(Probe(f, "v").find("|video|"), std::string::npos) << Probe(f, "v");
       fs::path sidecar = f;
       sidecar.replace_extension();
       sidecar += "M01.xml";
       EXPECT_EQ(testsupport::XmllintErrors(sidecar), "");
     }},
    {"csv", {"--metaall"}, [](const std::string& n) { return Single(n, ".csv"); },
     [](const fs::path& f) { EXPECT_TRUE(testsupport::ReadFile(f).starts_with("Index\tTimecode\t")); }},
    {"wav", {"--audio", "BWF"}, [](const std::string& n) { return Single(n, "_01.wav"); },
     [](const fs::path& f) { EXPECT_TRUE(Probe(f, "a").starts_with("pcm_s24le|audio|")) << Probe(f, "a"); }},
};

// The environments: no locale variable at all, and C.UTF-8.
const std::vector<std::string> kLocales[] = {{"LANG", "LC_ALL", "LC_CTYPE", "LANGUAGE"},
                                             {"LANG", "LC_CTYPE", "LC_ALL=C.UTF-8"}};

std::set<std::string> Tree(const fs::path& root) {
  std::set<std::string> names;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(root))
    if (!e.is_directory()) names.insert(fs::relative(e.path(), root).string());
  return names;
}

TEST(TarnwickNames, EveryOutputKindUnderItsName) {
  for (const char* tool : {"ffprobe", "oiiotool", "xmllint"}) QM_REQUIRE_TOOL(tool);
  testsupport::TempDir dir;
  const fs::path demo = testsupport::DemoClip(TARNWICK_DEMO_CLIP, dir.path() / "demo", 1);
  ASSERT_FALSE(demo.empty());
  // The same clip, named with an accent in a folder named with one.
  const fs::path accented = dir.path() / "Rushes été" / "Clé.MXF";
  fs::create_directories(accented.parent_path());
  fs::copy_file(demo, accented);

  for (std::size_t l = 0; l < std::size(kLocales); ++l) {
    const fs::path root = dir.path() / ("locale" + std::to_string(l));
    std::vector<std::vector<std::string>> runs;
    std::vector<std::pair<fs::path, const Kind*>> mainFiles;
    std::set<std::string> expected;
    for (std::size_t k = 0; k < std::size(kKinds); ++k) {
      // Each kind meets a different language in each environment.
      const Language& language = kLanguages[(k + l) % std::size(kLanguages)];
      const fs::path folder = root / language.folder;
      fs::create_directories(folder);
      const std::string name = std::string(language.name) + " " + kKinds[k].tag;
      std::vector<std::string> args = {"--input", demo.string(), "--dir", folder.string(), "--output", name,
                                       "--display", "0"};
      args.insert(args.end(), kKinds[k].options.begin(), kKinds[k].options.end());
      runs.push_back(args);
      const std::vector<std::string> files = kKinds[k].files(name);
      for (const std::string& f : files) expected.insert((fs::path(language.folder) / f).string());
      mainFiles.emplace_back(folder / files.front(), &kKinds[k]);
    }
    // The clip's grade as a CDL file named in Japanese.
    const fs::path cdl = root / kLanguages[1].folder / "グレード.cdl";
    runs.push_back({"--input", demo.string(), "--metacdl", cdl.string()});
    expected.insert((fs::path(kLanguages[1].folder) / "グレード.cdl").string());
    // No output name: the accented input's own.
    const fs::path fromInput = root / kLanguages[l].folder;
    runs.push_back({"--input", accented.string(), "--dir", fromInput.string(), "--video", "EXR", "--depth", "16",
                    "--display", "0"});
    expected.insert((fs::path(kLanguages[l].folder) / "Clé.00000.exr").string());

    const std::vector<ProgramRun> results = RunTarnwickEach(runs, kLocales[l]);
    for (std::size_t i = 0; i < results.size(); ++i) {
      EXPECT_EQ(results[i].status, 0) << "environment " << l << ", run " << i << ": " << results[i].err;
      EXPECT_EQ(results[i].err, "");
    }
    EXPECT_EQ(Tree(root), expected) << "environment " << l;
    for (const auto& [file, kind] : mainFiles) {
      SCOPED_TRACE(file.string());
      if (fs::exists(file)) kind->check(file);
    }
    EXPECT_EQ(testsupport::XmllintErrors(cdl), "");
    EXPECT_EQ(ImageSize(fromInput / "Clé.00000.exr"), "2048 x 1080");
  }
}

}  // namespace tarnwick_names_test
