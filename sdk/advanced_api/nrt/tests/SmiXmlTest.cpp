// SMIL clip lists: the UMIDs of a par element's ref entries, the list's own
// UMID, the documents that fail, and hostile inputs.
#include "NrtMetaTest.h"
#include "NrtLogText.h"

#include "TestSupport.h"
#include "nrt/SmiXml.h"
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


// The three differ in the last digit only, so a wrong order, a repeat or a lost entry shows up in
// the list comparison.
const std::string kUmid1 = "060A2B340101010501010D4313000000D2C9B5A4F3E20001C0FFEE0000000001";
const std::string kUmid2 = "060A2B340101010501010D4313000000D2C9B5A4F3E20001C0FFEE0000000002";
const std::string kUmid3 = "060A2B340101010501010D4313000000D2C9B5A4F3E20001C0FFEE0000000003";
const std::string kListUmid = "060A2B340101010501010D43130000009999999999990001C0FFEE00000000FF";

// Puts the text after the lower-case URN prefix without checking it, so a case can also pass
// something that isn't a UMID.
std::string Ref(const std::string& umid) { return "<ref src=\"urn:smpte:umid:" + umid + "\" begin=\"smpte-30=00:00:00:00\"/>"; }

// rootAttrs is joined straight onto the xmlns attribute, so it must begin with a blank. Passing ""
// leaves out the list's own UMID.
std::string Smil(const std::string& par, const std::string& rootAttrs = " umid=\"" + kListUmid + "\"") {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<smil xmlns=\"urn:schemas-professionalDisc:edl\"" + rootAttrs +
         "><head/><body>" + par + "</body></smil>";
}

std::wstring Wide(const std::string& text) { return platform::os::Utf8ToWide(text); }

// Gives each test its own temporary directory with one list path in it; the file doesn't exist
// until WriteList is called.
class SmiXml : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The parser's setup is process-wide, so the check avoids a second run when another suite in
    // the same binary has already done it.
    if (!corvel::CXMLParser::IsInitialized()) corvel::CXMLParser::OneTimeInitialize();
  }
  // Every case of a table reuses the same path, so a case must read its list before the next one
  // is written.
  std::wstring WriteList(const std::string& xml) {
    WriteFile(path_, xml);
    return Wide(path_.string());
  }
  // Must stay ahead of path_, whose initializer uses it: members are initialized in the order of
  // declaration.
  TempDir dir_;
  fs::path path_ = dir_ / "A001.SMI";
};

}  // namespace

TEST_F(SmiXml, ReadsUmidLists) {
  // An unknown element ends the collection but keeps what came before: with a ref first the call
  // succeeds with that one UMID, without one it fails. The par count covers all depths and must be
  // exactly 1. The URN prefix is matched by case, so "URN:SMPTE:UMID:" is skipped like a file
  // name. The list's own UMID is delivered even where the call fails, and a missing one gives an
  // empty text without causing a failure.
  const struct {
    const char* name;
    std::string xml;
    bool ok;
    std::vector<std::string> umids;
    std::string listUmid;
    std::vector<std::string> log;
  } cases[] = {
      {"three refs in document order",
       Smil("<par>\n  <!-- take -->\n  " + Ref(kUmid1) + "\n  " + Ref(kUmid2) + Ref(kUmid3) + "\n</par>"), true,
       {kUmid1, kUmid2, kUmid3}, kListUmid, {}},
      {"par nested in a seq, UMID text taken unchanged",
       Smil("<seq><par>" + Ref("not-hex but kept") + "</par></seq>"), true, {"not-hex but kept"}, kListUmid, {}},
      {"refs by file name are skipped",
       Smil("<par><ref src=\"C0001.MXF\"/>" + Ref(kUmid2) + "<ref src=\"URN:SMPTE:UMID:" + kUmid3 + "\"/></par>"), true,
       {kUmid2}, kListUmid, {}},
      {"only file-name refs", Smil("<par><ref src=\"C0001.MXF\"/><ref/></par>"), false, {}, kListUmid, {}},
      {"unknown element after a ref", Smil("<par>" + Ref(kUmid1) + "<video src=\"x\"/>" + Ref(kUmid2) + "</par>"),
       true, {kUmid1}, kListUmid, {E("<CSmiXml::AddUMIDList> <unknown node exists>")}},
      {"unknown element first", Smil("<par><video/>" + Ref(kUmid1) + "</par>"), false, {}, kListUmid,
       {E("<CSmiXml::AddUMIDList> <unknown node exists>")}},
      {"two par at different depths", Smil("<par>" + Ref(kUmid1) + "</par><seq><par>" + Ref(kUmid2) + "</par></seq>"),
       false, {}, kListUmid, {E("<CSmiXml::AddUMIDList> <The Number of par Node isn't 1>")}},
      {"no par", Smil("<seq>" + Ref(kUmid1) + "</seq>"), false, {}, kListUmid,
       {E("<CSmiXml::AddUMIDList> <The Number of par Node isn't 1>")}},
      {"no list UMID", Smil("<par>" + Ref(kUmid1) + "</par>", ""), true, {kUmid1}, "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::wstring path = WriteList(c.xml);
    // Both outputs start with old content, so the comparisons also prove that a call replaces it
    // instead of appending.
    std::vector<std::wstring> list{L"left over"};
    std::wstring listUmid = L"left over";
    // Starts as the opposite of the expected result, so the check can't pass unless the lambda has
    // assigned it.
    bool ok = !c.ok;
    const auto log = LogLines([&] { ok = CSmiXml().GetUMIDList(path, list, listUmid); });
    EXPECT_EQ(ok, c.ok);
    std::vector<std::wstring> expected;
    for (const auto& u : c.umids) expected.push_back(Wide(u));
    EXPECT_EQ(list, expected);
    EXPECT_EQ(listUmid, Wide(c.listUmid));
    EXPECT_EQ(log, c.log);
  }
}

TEST_F(SmiXml, DocumentsThatFail) {
  // The root must be exactly "smil": upper case and a namespace prefix are both refused, although
  // the par inside would be usable.
  const struct {
    const char* name;
    std::string xml;
    std::vector<std::string> log;
  } cases[] = {
      {"upper-case root", "<SMIL><body><par>" + Ref(kUmid1) + "</par></body></SMIL>",
       {E("<CSmiXml::GetUMIDList> <smil node not exists>")}},
      {"prefixed root", "<s:smil xmlns:s=\"urn:x\"><par>" + Ref(kUmid1) + "</par></s:smil>",
       {E("<CSmiXml::GetUMIDList> <smil node not exists>")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::wstring path = WriteList(c.xml);
    std::vector<std::wstring> list{L"left over"};
    std::wstring listUmid = L"kept";
    bool ok = true;
    const auto log = LogLines([&] { ok = CSmiXml().GetUMIDList(path, list, listUmid); });
    EXPECT_FALSE(ok);
    // Shows the order of work on a bad root: the list has already been cleared, but listUmid isn't
    // touched until the root is accepted.
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(listUmid, L"kept");
    EXPECT_EQ(log, c.log);
  }
}

TEST_F(SmiXml, EmptyPathAndMissingFile) {
  std::vector<std::wstring> list{L"left over"};
  std::wstring listUmid;
  const auto log = LogLines([&] { EXPECT_FALSE(CSmiXml().GetUMIDList(L"", list, listUmid)); });
  EXPECT_EQ(log, std::vector<std::string>{E("<CSmiXml::GetUMIDList> <filePath == NULL>")});
  EXPECT_EQ(list, std::vector<std::wstring>{L"left over"});  // refused before anything is touched

  // No WriteList has run in this test, so the path names a file that doesn't exist. Unlike the
  // empty path, this gets as far as clearing the list, which still held its old entry.
  EXPECT_FALSE(CSmiXml().GetUMIDList(Wide(path_.string()), list, listUmid));
  EXPECT_TRUE(list.empty());
  EXPECT_FALSE(CSmiXml().AddUMIDList(nullptr, list));
}

TEST_F(SmiXml, HostileDocumentsFailCleanly) {
  // The file holds a usable ref, so if the parser did load the external entity, kUmid1 would
  // appear in the list and the case would fail.
  const fs::path secret = dir_ / "secret.xml";
  WriteFile(secret, Ref(kUmid1));
  std::string laughs = "<!DOCTYPE smil [<!ENTITY a \"" + Ref(kUmid1) + "\">";
  for (int i = 1; i < 10; ++i) {
    laughs += "<!ENTITY " + std::string(1, static_cast<char>('a' + i)) + " \"";
    for (int k = 0; k < 10; ++k) laughs += "&" + std::string(1, static_cast<char>('a' + i - 1)) + ";";
    laughs += "\">";
  }
  laughs += "]><smil><par>&j;</par></smil>";
  std::string deep = "<smil>";
  // Both loops need the same count to keep the document well-formed. The par ends up 100,002
  // levels deep, counting smil and itself, and must still be found, so a search that used much
  // stack per level could overflow here.
  for (int i = 0; i < 100000; ++i) deep += "<seq>";
  deep += "<par>" + Ref(kUmid1) + "</par>";
  for (int i = 0; i < 100000; ++i) deep += "</seq>";
  deep += "</smil>";
  std::string manyPars = "<smil>";
  // The count of par elements isn't 1, so nothing is listed.
  for (int i = 0; i < 50000; ++i) manyPars += "<par/>";
  manyPars += "</smil>";
  // The truncated case cuts 15 characters off this: the 14 of the body and smil end tags and the
  // last one of the par end tag. The ref itself stays complete, yet nothing may be listed from a
  // broken document.
  const std::string full = Smil("<par>" + Ref(kUmid1) + "</par>");

  const struct {
    const char* name;
    std::string xml;
    bool lists;  // a harmless document: lists kUmid1 once; otherwise nothing
  } cases[] = {
      {"external entity", "<!DOCTYPE smil [<!ENTITY s SYSTEM \"file://" + secret.string() +
                              "\">]><smil><par>&s;</par></smil>",
       false},
      {"entity expansion", laughs, false},
      {"deep nesting", deep, true},
      {"many par", manyPars, false},
      {"huge src without the prefix", "<smil><par><ref src=\"" + std::string(1 << 20, 'u') + "\"/></par></smil>", false},
      {"truncated", full.substr(0, full.size() - 15), false},
      {"empty file", "", false},
      {"no XML", std::string("\xef\xbb\xbf\x00\x00<smil", 9), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::wstring path = WriteList(c.xml);
    std::vector<std::wstring> list;
    std::wstring listUmid;
    EXPECT_EQ(CSmiXml().GetUMIDList(path, list, listUmid), c.lists);
    // Compares the whole list, so a UMID listed twice fails as well as a missing one.
    EXPECT_EQ(list, c.lists ? std::vector<std::wstring>{Wide(kUmid1)} : std::vector<std::wstring>{});
  }
}
