// Card index document: which materials GetList and IsSupportedFormat select,
// the uri rule (folder name exact, file looked up in the search folder
// whatever its case, nothing of the uri reaching outside), the documents that
// fail, and hostile inputs.
#include "NrtMetaTest.h"
#include "NrtWidePath.h"
#include "NrtLogText.h"

#include "TestSupport.h"
#include "nrt/VantorixXml.h"
#include "nrt/XMLParser.h"
#include "platform/os/Text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#if defined(__GNUC__) && !defined(__clang__)
// GCC 12 false positive: -Wrestrict inside std::string for a one-character literal + std::string.
#pragma GCC diagnostic ignored "-Wrestrict"
#endif

namespace fs = std::filesystem;
using nrt_test::LogLines;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {



// Pastes the four values into one empty element with no escaping, so an argument must not hold a
// double quote, an ampersand or a less-than sign. An empty argument still writes its attribute, so
// Material("", uri) gives videoType="" and not an element without videoType.
std::string Material(const std::string& videoType, const std::string& uri, const std::string& fps = "23.98p",
                     const std::string& type = "MXF") {
  return "<Material type=\"" + type + "\" videoType=\"" + videoType + "\" fps=\"" + fps + "\" uri=\"" + uri + "\"/>";
}

// Wraps the given elements in the single Contents node of a complete document. The default
// namespace set on the root applies to the materials too, so these rows also show that elements in
// a namespace are recognised, while DocumentsThatFail builds its roots without one.
std::string Index(const std::string& contents) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<MediaProfile xmlns=\"http://example.com/ns/mediaprofile\">"
         "<Properties><System systemKind=\"card\"/></Properties><Contents>" +
         contents + "</Contents></MediaProfile>";
}

// A card copy: <root>/VANTORIX.xml and the clip folder <root>/Clip holding
// C0001.MXF, C0002.MXF and c0003.mxf.
class VantorixXml : public ::testing::Test {
 protected:
  // OneTimeInitialize refuses a second call, so it is called only while the platform is down.
  // Nothing here terminates it again, which leaves it up for tests that run later in the same
  // process.
  static void SetUpTestSuite() {
    if (!corvel::CXMLParser::IsInitialized()) corvel::CXMLParser::OneTimeInitialize();
  }
  // Runs for each test, so each one starts from its own folder with the same three clips. The
  // third name is lower case on disk so that a uri written as C0003.MXF can only match through the
  // search that ignores case.
  void SetUp() override {
    fs::create_directories(clip_);
    for (const char* name : {"C0001.MXF", "C0002.MXF", "c0003.mxf"}) WriteFile(clip_ / name, "mxf");
  }
  // Writes to the same path on each call, so a loop over cases replaces the previous row's
  // document. The path comes back wide because the calls under test take it in that form.
  std::wstring WriteIndex(const std::string& xml) {
    WriteFile(index_, xml);
    return W(index_);
  }
  // Only joins the path and does not look at the disk, which lets a row expect C0009.MXF although
  // no such file exists.
  std::wstring InClip(const std::string& name) const { return W(clip_ / name); }

  // Must stay declared before clip_ and index_: members are initialised in declaration order and
  // both initialisers below read it.
  TempDir dir_;
  fs::path clip_ = dir_ / "Clip";
  fs::path index_ = dir_ / "VANTORIX.xml";
};

}  // namespace

TEST(VantorixResolution, SizesAndScan) {
  // Each row is one direct call with no document involved. The last row is refused for its codec
  // number: it has the AVC prefix, a size and a progressive rate like the rows that pass under 10.
  // In the 2048_2160 row each number occurs in an accepted size, 2048 with 1080 and 2160 with
  // 3840, but the two do not belong together.
  const struct {
    int codec;
    const wchar_t* videoType;
    const wchar_t* fps;
    bool expected;
  } cases[] = {
      {9, L"MPEG4Vesp_1920_1080", L"29.97p", true},
      {9, L"MPEG4Vesp_1080x1920", L"", true},  // either order, empty rate passes
      {9, L"MPEG4Vesp_3840_2160", L"29.97p", false},
      {9, L"MPEG4Vesp_1920_1080", L"59.94i", false},
      {10, L"AVC_1920_1080", L"23.98p", true},
      {10, L"AVC_2048_1080", L"24p", true},
      {10, L"AVC_3840_2160", L"59.94p", true},
      {10, L"AVC_4096_2160", L"50p", true},
      {10, L"AVC_3840_2160", L"50i", false},
      {10, L"AVC_1280_720", L"59.94p", false},
      {10, L"AVC_2048_2160", L"24p", false},  // a size of two different pairs
      {11, L"AVC_1920_1080", L"24p", false},
  };
  for (const auto& c : cases) {
    // The wide strings are converted for the failure message because a narrow stream does not
    // print wide text as characters.
    EXPECT_EQ(CVantorixXml::CheckResolution(c.codec, c.videoType, c.fps), c.expected)
        << c.codec << " " << platform::os::WideToUtf8(c.videoType) << " " << platform::os::WideToUtf8(c.fps);
  }
}

// Each row is the whole content of the Contents node together with the exact list and log lines it
// must give. The list is compared as a vector, so order and repeats count: the first row names
// C0001.MXF twice and must get it twice.
TEST_F(VantorixXml, SelectionAndUriRule) {
  const auto clip = [this](const std::string& name) { return InClip(name); };
  const struct {
    const char* name;
    // Zero picks materials by videoType and any other value picks them by the type prefix TL-EDL,
    // which is case sensitive: the row with tl-edl is not listed.
    unsigned mode;
    std::string contents;
    std::vector<std::wstring> expected;
    // Left empty where a material is merely passed over: a wrong folder, a refused file name or an
    // unwanted videoType logs nothing. Only an element of another name logs a line, and it also
    // ends the walk.
    std::vector<std::string> log;
  } cases[] = {
      {"raw video in document order, duplicates kept", 0,
       Material("K90RAW_4096_2160", "./Clip/C0002.MXF", "59.94i") + Material("K70RAW", "./Clip/C0001.MXF") +
           Material("K70RAW", "./Clip/C0001.MXF"),
       {clip("C0002.MXF"), clip("C0001.MXF"), clip("C0001.MXF")},
       {}},
      {"AVC sizes and scan", 0,
       Material("AVC_1280_720", "./Clip/C0001.MXF") + Material("AVC_3840_2160", "./Clip/C0002.MXF") +
           Material("AVC_3840_2160", "./Clip/C0001.MXF", "59.94i"),
       {clip("C0002.MXF")},
       {}},
      {"other videoTypes and an empty one", 0,
       Material("QVRX_HD", "./Clip/C0001.MXF") + Material("", "./Clip/C0001.MXF") +
           Material("MPEG4Vesp_1920_1080", "./Clip/C0002.MXF", ""),
       {clip("C0002.MXF")},
       {}},
      {"edit lists by type prefix whatever the videoType", 1,
       Material("", "./Clip/C0001.MXF", "", "TL-EDL") + Material("K90RAW", "./Clip/C0002.MXF", "", "TL-EDL-Long") +
           Material("K90RAW", "./Clip/C0001.MXF", "", "MXF") + Material("K90RAW", "./Clip/C0001.MXF", "", "tl-edl"),
       {clip("C0001.MXF"), clip("C0002.MXF")},
       {}},
      {"any other non-zero mode selects edit lists", 7,
       Material("", "./Clip/C0001.MXF", "", "TL-EDL") + Material("K90RAW", "./Clip/C0002.MXF"),
       {clip("C0001.MXF")},
       {}},
      {"video mode never reads type", 0, Material("", "./Clip/C0001.MXF", "", "TL-EDL"), {}, {}},
      {"bad element after two good materials", 0,
       Material("K90RAW", "./Clip/C0001.MXF") + Material("K70RAW", "./Clip/C0002.MXF") + "<Proxy uri=\"x\"/>" +
           Material("K70RAW", "./Clip/C0001.MXF"),
       {clip("C0001.MXF"), clip("C0002.MXF")},
       {E("<CVantorixXml::AddList> <unknown node exists>")}},
      {"bad element first", 0, "<Proxy/>" + Material("K90RAW", "./Clip/C0001.MXF"), {},
       {E("<CVantorixXml::AddList> <unknown node exists>")}},
      {"text, comments and nested elements are passed over", 0,
       "\n  <!-- clips -->\n  <Material type=\"MXF\" videoType=\"K90RAW\" uri=\"Clip/C0001.MXF\"><RelevantInfo/>"
       "</Material>\n",
       {clip("C0001.MXF")},
       {}},
      {"text and comments only", 0, "\n <!-- none -->\n", {}, {}},
      {"bare file name has no folder", 0, Material("K90RAW", "C0001.MXF"), {}, {}},
      {"folder name compared exactly", 0,
       Material("K90RAW", "./CLIP/C0001.MXF") + Material("K90RAW", "./Clips/C0001.MXF") +
           Material("K90RAW", "/C0001.MXF"),
       {},
       {}},
      {"dot, dot-dot and empty file names refused", 0,
       Material("K90RAW", "./Clip/..") + Material("K90RAW", "./Clip/.") + Material("K90RAW", "./Clip/") +
           Material("K90RAW", "Clip/.."),
       {},
       {}},
      {"only the file name of the uri is used", 0,
       Material("K90RAW", "../../../etc/Clip/C0001.MXF") + Material("K90RAW", "/elsewhere/Clip//C0002.MXF"),
       {clip("C0001.MXF"), clip("C0002.MXF")},
       {}},
      {"Windows separators", 0, Material("K90RAW", ".\\Clip\\C0002.MXF"), {clip("C0002.MXF")}, {}},
      {"file found on disk whatever its case", 0,
       Material("K90RAW", "./Clip/C0003.MXF") + Material("K90RAW", "./Clip/c0001.mxf"),
       {clip("c0003.mxf"), clip("C0001.MXF")},
       {}},
      {"a file not on disk keeps the card's name", 0, Material("K90RAW", "./Clip/C0009.MXF"), {clip("C0009.MXF")},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::wstring index = WriteIndex(Index(c.contents));
    // Starts with an entry so that the rows expecting an empty list prove that GetList clears what
    // the caller passed in.
    std::vector<std::wstring> list{L"left over"};
    bool ok = false;
    const auto log = LogLines([&] { ok = CVantorixXml().GetList(c.mode, index, clip_, list); });
    // Success means that at least one file was listed, not that the walk reached the end. In the
    // row with a bad element after two good materials the walk stops at Proxy and logs an error,
    // the fourth element is not listed, and the call still returns true with two files.
    EXPECT_EQ(ok, !c.expected.empty());
    EXPECT_EQ(list, c.expected);
    EXPECT_EQ(log, c.log);
  }
}

// The search folder may be given with a trailing separator.
TEST_F(VantorixXml, SearchFolderWithTrailingSeparator) {
  const std::wstring index = WriteIndex(Index(Material("K90RAW", "./Clip/C0001.MXF")));
  std::vector<std::wstring> list;
  // A path ending in a separator has an empty filename() in std::filesystem, so taking the folder
  // name directly from it would give "" and no uri would match Clip.
  EXPECT_TRUE(CVantorixXml().GetList(0, index, fs::path(clip_.string() + "/"), list));
  // Asserted because the next line reads list[0].
  ASSERT_EQ(list.size(), 1u);
  // Compares the files and not the spelling of the paths, so a doubled separator in the result
  // does not matter. It needs the file to exist, which SetUp provides.
  EXPECT_TRUE(fs::equivalent(fs::path(platform::os::WideToUtf8(list[0])), clip_ / "C0001.MXF"));
  EXPECT_TRUE(CVantorixXml().IsSupportedFormat(index, fs::path(clip_.string() + "/")));
}

// The answer is settled by the first acceptable video material, unlike GetList, which goes on
// through the document. A bad element therefore matters only when it comes first: in the third row
// QVRX_HD is passed over, Proxy ends the walk, and the good material after it is not reached.
TEST_F(VantorixXml, IsSupportedFormat) {
  const struct {
    const char* name;
    std::string contents;
    bool expected;
    std::vector<std::string> log;
  } cases[] = {
      {"a video material in the folder", Material("AVC_1920_1080", "./Clip/C0001.MXF"), true, {}},
      {"good material, then a bad element: already answered",
       Material("K90RAW", "./Clip/C0001.MXF") + "<Proxy/>", true, {}},
      {"bad element before any good material", Material("QVRX_HD", "./Clip/C0001.MXF") + "<Proxy/>" +
                                                   Material("K90RAW", "./Clip/C0001.MXF"),
       false, {E("<CVantorixXml::CheckMxf> <unknown node exists>")}},
      {"edit lists only", Material("", "./Clip/C0001.MXF", "", "TL-EDL"), false, {}},
      {"video of another folder", Material("K90RAW", "./Other/C0001.MXF"), false, {}},
      {"interlaced AVC", Material("AVC_1920_1080", "./Clip/C0001.MXF", "50i"), false, {}},
      {"refused file name", Material("K90RAW", "./Clip/.."), false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::wstring index = WriteIndex(Index(c.contents));
    // Starts as the opposite of the expected answer, so a row cannot pass on the initial value.
    bool ok = !c.expected;
    const auto log = LogLines([&] { ok = CVantorixXml().IsSupportedFormat(index, clip_); });
    EXPECT_EQ(ok, c.expected);
    EXPECT_EQ(log, c.log);
  }
}

// Documents that fail both calls, with each call's own lines.
TEST_F(VantorixXml, DocumentsThatFail) {
  // This material is accepted in the other tests, so each failure below comes from the structure
  // of the document and not from its content.
  const std::string good = Material("K90RAW", "./Clip/C0001.MXF");
  // In the first row the second Contents sits inside Sub, so the count covers nested elements and
  // not just children of the root. The last three rows fail on the root: its name is compared with
  // its case and its prefix, before any Contents is counted.
  const struct {
    const char* name;
    std::string xml;
    std::string getList;  // the line, with the method left to fill in
    // Decides which method name the log line carries. The root is checked by GetList and
    // IsSupportedFormat themselves, while the Contents count is checked one step deeper, in
    // AddList and CheckMxf.
    bool walk;            // a line of the walk (AddList / CheckMxf)
  } cases[] = {
      {"two Contents", "<MediaProfile><Contents>" + good + "</Contents><Sub><Contents>" + good +
                           "</Contents></Sub></MediaProfile>",
       "<The Number of Contents Node isn't 1>", true},
      {"no Contents", "<MediaProfile><Materials>" + good + "</Materials></MediaProfile>",
       "<The Number of Contents Node isn't 1>", true},
      {"Contents as the root only", "<Contents>" + good + "</Contents>", "<MediaProfile node not exists>", false},
      {"other root", "<mediaprofile><Contents>" + good + "</Contents></mediaprofile>",
       "<MediaProfile node not exists>", false},
      {"prefixed root", "<m:MediaProfile xmlns:m=\"urn:x\"><Contents>" + good + "</Contents></m:MediaProfile>",
       "<MediaProfile node not exists>", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::wstring index = WriteIndex(c.xml);
    std::vector<std::wstring> list;
    bool listed = true;
    bool supported = true;
    // Both calls share one capture, so the log must hold exactly two lines in call order. For a
    // row with walk set these begin with <CVantorixXml::AddList> and then
    // <CVantorixXml::CheckMxf>, each followed by the same message.
    const auto log = LogLines([&] {
      listed = CVantorixXml().GetList(0, index, clip_, list);
      supported = CVantorixXml().IsSupportedFormat(index, clip_);
    });
    EXPECT_FALSE(listed);
    EXPECT_FALSE(supported);
    EXPECT_TRUE(list.empty());
    const std::string first = c.walk ? "CVantorixXml::AddList" : "CVantorixXml::GetList";
    const std::string second = c.walk ? "CVantorixXml::CheckMxf" : "CVantorixXml::IsSupportedFormat";
    EXPECT_EQ(log, (std::vector<std::string>{E("<" + first + "> " + c.getList), E("<" + second + "> " + c.getList)}));
  }
}

TEST_F(VantorixXml, EmptyArgumentsAndMissingFile) {
  std::vector<std::wstring> list{L"left over"};
  auto log = LogLines([&] {
    EXPECT_FALSE(CVantorixXml().GetList(0, L"", clip_, list));
    // The index has not been written at this point, yet the line logged is the one for an empty
    // argument, so the arguments are checked before the file is opened.
    EXPECT_FALSE(CVantorixXml().GetList(0, W(index_), fs::path(), list));
    EXPECT_FALSE(CVantorixXml().IsSupportedFormat(L"", clip_));
  });
  // One message covers both arguments, so an empty index path and an empty search folder log the
  // same line.
  EXPECT_EQ(log, (std::vector<std::string>{E("<CVantorixXml::GetList> <pFilePath || pSearchPath == NULL>"),
                                           E("<CVantorixXml::GetList> <pFilePath || pSearchPath == NULL>"),
                                           E("<CVantorixXml::IsSupportedFormat> <pFilePath || pSearchPath == NULL>")}));
  // A missing index: the list is emptied, the read fails.
  EXPECT_FALSE(CVantorixXml().GetList(0, W(index_), clip_, list));
  EXPECT_TRUE(list.empty());
  EXPECT_FALSE(CVantorixXml().IsSupportedFormat(W(index_), clip_));
}

TEST_F(VantorixXml, HostileDocumentsFailCleanly) {
  // Holds a material that would be accepted. If the external entity were loaded, C0001.MXF would
  // be listed, so an empty list shows that the file was not pulled in.
  const fs::path secret = dir_ / "secret.xml";
  WriteFile(secret, Material("K90RAW", "./Clip/C0001.MXF"));
  // Entity a is one material and each of b to j is ten references to the letter before it. That
  // makes nine steps of ten, so the single &j; in Contents stands for 10^9 materials.
  std::string laughs = "<!DOCTYPE MediaProfile [<!ENTITY a \"" + Material("K90RAW", "./Clip/C0001.MXF") + "\">";
  for (int i = 1; i < 10; ++i) {
    laughs += "<!ENTITY " + std::string(1, static_cast<char>('a' + i)) + " \"";
    for (int k = 0; k < 10; ++k) laughs += "&" + std::string(1, static_cast<char>('a' + i - 1)) + ";";
    laughs += "\">";
  }
  laughs += "]><MediaProfile><Contents>&j;</Contents></MediaProfile>";
  // Puts Contents below 100000 open elements. The document is well formed and must still give its
  // one file, so the search for Contents has to cope with that depth without running out of stack.
  std::string deep = "<MediaProfile>";
  for (int i = 0; i < 100000; ++i) deep += "<d>";
  deep += "<Contents>" + Material("K90RAW", "./Clip/C0001.MXF") + "</Contents>";
  for (int i = 0; i < 100000; ++i) deep += "</d>";
  deep += "</MediaProfile>";
  // All 20000 materials are well formed but name the folder Other, so each has to be looked at and
  // turned down.
  std::string many = "<MediaProfile><Contents>";
  for (int i = 0; i < 20000; ++i) many += Material("K90RAW", "./Other/C0001.MXF");
  many += "</Contents></MediaProfile>";
  // The truncated row drops the last 20 characters. The two closing tags are 26 long, so the text
  // ends in "</Cont": the material is complete, yet nothing may be listed from a document that
  // does not parse.
  const std::string full = Index(Material("K90RAW", "./Clip/C0001.MXF"));

  // The last row gives its length of 8 explicitly because the bytes begin with a NUL, which would
  // otherwise end the string at once.
  const struct {
    const char* name;
    std::string xml;
    bool lists;  // a harmless document: lists C0001.MXF once; otherwise nothing
  } cases[] = {
      {"external entity", "<!DOCTYPE MediaProfile [<!ENTITY s SYSTEM \"file://" + secret.string() +
                              "\">]><MediaProfile><Contents>&s;</Contents></MediaProfile>",
       false},
      {"entity expansion", laughs, false},
      {"deep nesting", deep, true},
      {"many materials of another folder", many, false},
      {"huge attribute", "<MediaProfile><Contents>" + Material("K90RAW", "./" + std::string(1 << 20, 'C') + "/C0001.MXF") +
                             "</Contents></MediaProfile>",
       false},
      {"truncated", full.substr(0, full.size() - 20), false},
      {"empty file", "", false},
      {"no XML", std::string("\x00\x01\x02\xff<<>>", 8), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::wstring index = WriteIndex(c.xml);
    std::vector<std::wstring> list;
    EXPECT_EQ(CVantorixXml().GetList(0, index, clip_, list), c.lists);
    // Compares the whole list, so a failing document must leave no partial result behind. Log
    // lines are not checked in this test.
    EXPECT_EQ(list, c.lists ? std::vector<std::wstring>{InClip("C0001.MXF")} : std::vector<std::wstring>{});
    EXPECT_EQ(CVantorixXml().IsSupportedFormat(index, clip_), c.lists);
  }
}
