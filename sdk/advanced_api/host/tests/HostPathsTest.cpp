// The local host's path operations: folder listing with attribute words,
// extension tests, the MXF and take-list tests and chunk file names.
#include "host/HostPaths.h"

#include "ClipTree.h"
#include "HostTestSupport.h"
#include "TestSupport.h"
#include "nrt/XMLParser.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cwctype>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace corvel;
using host_test::Touch;

namespace {

std::wstring NativeWide(const fs::path& p) { return p.wstring(); }

// Folds the two parallel lists into a map, so a test can compare a whole folder without depending
// on the order the file system returns. The loop stops at the shorter list: if the sizes differ,
// the EXPECT above it reports that and nothing is read past an end.
std::map<std::wstring, std::uint32_t> Listing(const fs::path& folder) {
  std::vector<std::wstring> children;
  std::vector<std::uint32_t> attributes;
  GetPathChild2(NativeWide(folder), children, attributes);
  EXPECT_EQ(children.size(), attributes.size());
  std::map<std::wstring, std::uint32_t> out;
  for (std::size_t i = 0; i < children.size() && i < attributes.size(); ++i) out[children[i]] = attributes[i];
  return out;
}

// Entries that must be left out are made beside those that must be listed. Names starting with a
// dot, the FIFO and the dangling link are absent from the expected map, and a link with a target
// is listed under its own path with the attributes of that target.
TEST(GetPathChild2, ListsVisibleFoldersAndFilesWithTheirAttributes) {
  testsupport::TempDir dir;
  const fs::path root = dir / "card";
  Touch(root / "C0001.MXF");
  Touch(root / "readonly.xml");
  // All three write bits go, and the listing then has to add READONLY to ARCHIVE rather than
  // replace it.
  fs::permissions(root / "readonly.xml",
                  fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write, fs::perm_options::remove);
  Touch(root / ".hidden.MXF");
  Touch(root / "CLIP" / "inner.MXF");
  Touch(root / ".Trash" / "old.MXF");
  // A FIFO with a media extension is neither a folder nor a regular file, so its kind, not its
  // name, must keep it out.
  ASSERT_EQ(mkfifo((root / "pipe.MXF").c_str(), 0644), 0);
  fs::create_symlink(root / "C0001.MXF", root / "link.MXF");
  fs::create_symlink(root / "missing.MXF", root / "dangling.MXF");
  fs::create_directory_symlink(root / "CLIP", root / "linkdir");

  const auto listed = Listing(root);
  const std::map<std::wstring, std::uint32_t> expected = {
      {NativeWide(root / "C0001.MXF"), fileattr::ARCHIVE},
      {NativeWide(root / "readonly.xml"), fileattr::ARCHIVE | fileattr::READONLY},
      {NativeWide(root / "CLIP"), fileattr::DIRECTORY},
      {NativeWide(root / "link.MXF"), fileattr::ARCHIVE},
      {NativeWide(root / "linkdir"), fileattr::DIRECTORY},
  };
  EXPECT_EQ(listed, expected);
  // One level only.
  EXPECT_EQ(listed.count(NativeWide(root / "CLIP" / "inner.MXF")), 0u);
}

// The expected order comes from a directory_iterator over the same unchanged folder, since the
// standard leaves that order unspecified. Sorting inside GetPathChild2 could break this test.
TEST(GetPathChild2, KeepsTheFileSystemOrderAndJoinsWithOneSlash) {
  testsupport::TempDir dir;
  for (const char* name : {"b.MXF", "a.MXF", "c.MXF"}) Touch(dir / name);
  std::vector<std::string> order;
  for (const auto& e : fs::directory_iterator(dir.path())) order.push_back(e.path().filename().string());

  // The folder is passed without and with a trailing slash. Both must give the same children, for
  // example "<dir>/a.MXF" and not "<dir>//a.MXF".
  for (const std::wstring& folder : {NativeWide(dir.path()), NativeWide(dir.path()) + L"/"}) {
    // Both lists start with a leftover entry, which shows that the call replaces their content
    // instead of appending to it.
    std::vector<std::wstring> children = {L"stale"};
    std::vector<std::uint32_t> attributes = {99};
    GetPathChild2(folder, children, attributes);
    // This has to be an ASSERT, because the loop below indexes children by the size of order.
    ASSERT_EQ(children.size(), order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
      EXPECT_EQ(children[i], NativeWide(dir.path()) + L"/" + fs::path(order[i]).wstring());
    }
  }
}

TEST(GetPathChild2, UnlistableFolderGivesEmptyListsAndOneLogLine) {
  testsupport::TempDir dir;
  Touch(dir / "file.txt");
  // A path that does not exist and a path that is a file fail in the same way: the lists are
  // emptied and one line is logged.
  for (const fs::path& folder : {dir / "missing", dir / "file.txt"}) {
    std::vector<std::wstring> children = {L"stale"};
    std::vector<std::uint32_t> attributes = {1};
    const auto lines = host_test::LogLines([&] {
      GetPathChild2(NativeWide(folder), children, attributes, "CLocalHost::StructureExists", "Directory search1");
    });
    EXPECT_TRUE(children.empty());
    EXPECT_TRUE(attributes.empty());
    EXPECT_EQ(lines, std::vector<std::string>{"[2] [INFO_] <CLocalHost::StructureExists> <Directory search1: " +
                                              (folder / "*").string() + ">"});
    // Without texts the line names the search.
    const auto plain = host_test::LogLines([&] { GetPathChild2(NativeWide(folder), children, attributes); });
    EXPECT_EQ(plain, std::vector<std::string>{"[2] [INFO_]  GetPathChild2: find first " + (folder / "*").string()});
  }
}

// Both tests go by what is on disk. A link to a folder counts as a folder, and a missing or empty
// path answers false instead of failing.
TEST(HostPaths, DirectoryAndRegularFileTests) {
  testsupport::TempDir dir;
  Touch(dir / "f.MXF");
  fs::create_directory(dir / "d");
  fs::create_symlink(dir / "d", dir / "dlink");
  EXPECT_TRUE(IsDirectoryPath(NativeWide(dir / "d")));
  EXPECT_TRUE(IsDirectoryPath(NativeWide(dir / "dlink")));
  EXPECT_FALSE(IsDirectoryPath(NativeWide(dir / "f.MXF")));
  EXPECT_FALSE(IsDirectoryPath(NativeWide(dir / "missing")));
  EXPECT_TRUE(IsRegularFilePath(NativeWide(dir / "f.MXF")));
  EXPECT_FALSE(IsRegularFilePath(NativeWide(dir / "d")));
  EXPECT_FALSE(IsRegularFilePath(NativeWide(dir / "missing")));
  EXPECT_FALSE(IsRegularFilePath(L""));
}

// The dot is looked for in the last path component alone, so "/card.MXF/C0001" has no extension,
// while "/card/C0001." gives ".". "/card/.MXF" gives ".MXF", where std::filesystem's extension()
// would give an empty one.
TEST(HostPaths, ExtensionsComeFromTheLastDotOfTheName) {
  struct Case {
    const wchar_t* path;
    const wchar_t* ext;
  };
  const Case cases[] = {
      {L"/card/C0001.MXF", L".MXF"}, {L"/card/C0001.mxf", L".mxf"}, {L"/card/a.b.Tif", L".Tif"},
      {L"/card.MXF/C0001", L""},    {L"/card/C0001.", L"."},       {L"C0001.MXF", L".MXF"},
      {L"/card/.MXF", L".MXF"},      {L"", L""},
  };
  // Printed as fs::path, because a narrow stream would not show a wide string as text.
  for (const Case& c : cases) EXPECT_EQ(GetFileExt(c.path), c.ext) << fs::path(c.path);

  // The whole extension must match, in any case: ".mXf" equals ".MXF", but the longer ".MXFF" and
  // the shorter ".MX" do not.
  EXPECT_TRUE(HasFileExt(L"/a/x.mXf", L".MXF"));
  EXPECT_FALSE(HasFileExt(L"/a/x.MXFF", L".MXF"));
  EXPECT_FALSE(HasFileExt(L"/a/x.MX", L".MXF"));
  EXPECT_FALSE(HasFileExt(L"/a.MXF/x", L".MXF"));
  // Upper-casing is plain ASCII: a dotless I is not an I.
  EXPECT_FALSE(HasFileExt(L"/a/x.T\u0131F", L".TIF"));

  // None of these files is created by the test, so the frame tests go by name alone. TIFF is the
  // kind with two spellings, ".tif" and ".tiff".
  EXPECT_TRUE(IsFileExtDpx(L"/s/f_0001.dpx"));
  EXPECT_TRUE(IsFileExtExr(L"/s/f_0001.Exr"));
  EXPECT_TRUE(IsFileExtTiff(L"/s/f_0001.tif"));
  EXPECT_TRUE(IsFileExtTiff(L"/s/f_0001.TIFF"));
  EXPECT_FALSE(IsFileExtTiff(L"/s/f_0001.TIFFF"));
  EXPECT_FALSE(IsFileExtDpx(L"/s/f_0001.dpx.bak"));
}

// Each refused path breaks one condition while its extension still matches: a name starting with a
// dot, a folder, and a file that does not exist.
TEST(HostPaths, MovNeedsAVisibleRegularFile) {
  testsupport::TempDir dir;
  Touch(dir / "A.mov");
  Touch(dir / ".B.MOV");
  fs::create_directory(dir / "C.MOV");
  EXPECT_TRUE(IsFileExtMov(NativeWide(dir / "A.mov")));
  EXPECT_FALSE(IsFileExtMov(NativeWide(dir / ".B.MOV")));
  EXPECT_FALSE(IsFileExtMov(NativeWide(dir / "C.MOV")));
  EXPECT_FALSE(IsFileExtMov(NativeWide(dir / "missing.MOV")));
}

TEST(HostPaths, MxfIsAFileTheReaderAcceptsOrOneWithARecoveryFile) {
  testsupport::TempDir dir;
  // The right extension with unreadable content and no recovery file beside it, so it must be
  // refused.
  Touch(dir / "junk.MXF", "not an MXF file");
  Touch(dir / "broken.mxf", "interrupted recording");
  Touch(dir / "BROKEN.RSV", "");  // the recovery file, in another case
  Touch(dir / "other.mxf", "x");
  // This name ends in ".txt", so it is no recovery file for other.mxf although ".rsv" occurs in
  // it.
  Touch(dir / "other.rsv.txt", "");
  EXPECT_FALSE(IsFileExtMxf(NativeWide(dir / "junk.MXF")));
  EXPECT_TRUE(IsFileExtMxf(NativeWide(dir / "broken.mxf")));
  EXPECT_FALSE(IsFileExtMxf(NativeWide(dir / "other.mxf")));
  // A listed entry must carry a file attribute and none of the excluded ones.
  EXPECT_TRUE(IsFileExtMxf(NativeWide(dir / "broken.mxf"), fileattr::ARCHIVE));
  // READONLY alone is enough as a file attribute. HIDDEN or SYSTEM refuses the entry even when
  // ARCHIVE is set too.
  EXPECT_TRUE(IsFileExtMxf(NativeWide(dir / "broken.mxf"), fileattr::READONLY));
  EXPECT_FALSE(IsFileExtMxf(NativeWide(dir / "broken.mxf"), fileattr::ARCHIVE | fileattr::HIDDEN));
  EXPECT_FALSE(IsFileExtMxf(NativeWide(dir / "broken.mxf"), fileattr::DIRECTORY));
  EXPECT_FALSE(IsFileExtMxf(NativeWide(dir / "broken.mxf"), fileattr::SYSTEM | fileattr::ARCHIVE));
  EXPECT_FALSE(IsFileExtMxf(NativeWide(dir / "broken.mxf"), 0x40));  // no file attribute at all
  EXPECT_FALSE(IsFileExtMxf(NativeWide(dir / "BROKEN.RSV")));

  // The checks above need no tool and have already run when the test is skipped here.
  if (!host_test::CopyProResMxf(dir / "P0001.MXF")) GTEST_SKIP() << "ffmpeg cannot make the MXF fixture";
  EXPECT_TRUE(IsFileExtMxf(NativeWide(dir / "P0001.MXF")));
  // The same readable MXF content under another extension is refused, so content alone does not
  // make an MXF clip.
  ASSERT_TRUE(host_test::CopyProResMxf(dir / "P0002.TXT"));
  EXPECT_FALSE(IsFileExtMxf(NativeWide(dir / "P0002.TXT")));
}

// The list's extension is cut at the last dot, then "_", the index padded to three digits and a
// lower-case ".mxf" are added. Padding is a minimum width: 1 becomes "001", while 1234 keeps its
// four digits.
TEST(HostPaths, TakeChunkNames) {
  EXPECT_EQ(MakeSmiClipFileName(L"/card/T0001.SMI", 0), L"/card/T0001_000.mxf");
  EXPECT_EQ(MakeSmiClipFileName(L"/card/T0001.SMI", 42), L"/card/T0001_042.mxf");
  EXPECT_EQ(MakeSmiClipFileName(L"/card/T0001.SMI", 998), L"/card/T0001_998.mxf");
  EXPECT_EQ(MakeSmiClipFileName(L"/card/T0001.SMI", 1234), L"/card/T0001_1234.mxf");
  EXPECT_EQ(MakeSmiClipFileName(L"/card/T.0001.smi", 1), L"/card/T.0001_001.mxf");
  EXPECT_EQ(MakeSmiClipFileName(L"T0001.SMI", 1), L"T0001_001.mxf");
}

class TakeList : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The guard avoids a second initialization when another suite of the same process has already
    // made one.
    if (!CXMLParser::IsInitialized()) CXMLParser::OneTimeInitialize();
  }
  // Builds a minimal list with one ref for each UMID, in the given order. The texts are inserted
  // without escaping, so they must not contain XML special characters.
  static std::string Smil(const std::vector<std::string>& umids) {
    std::string refs;
    for (const auto& u : umids) refs += "<ref src=\"urn:smpte:umid:" + u + "\"/>";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<smil xmlns=\"urn:schemas-professionalDisc:edl\"><body><par>" +
           refs + "</par></body></smil>";
  }
  testsupport::TempDir dir_;
};

const std::string kUmid = "060A2B340101010501010D4313000000D2C9B5A4F3E20001C0FFEE0000000001";

// The pieces of a take are added one at a time and the answer must stay false after each, so the
// order of the steps matters.
TEST_F(TakeList, NeedsItsSidecarAndAChunkOfItsTake) {
  const fs::path smi = dir_ / "T0001.SMI";
  Touch(smi, Smil({kUmid}));
  // No sidecar.
  EXPECT_FALSE(IsFileExtSmi(NativeWide(smi)));
  // Sidecar (in another case), but no chunk file.
  Touch(dir_ / "t0001m01.XML", "<NonRealTimeMeta/>");
  EXPECT_FALSE(IsFileExtSmi(NativeWide(smi)));
  // A chunk that is not an MXF file of the take.
  Touch(dir_ / "T0001_000.mxf", "not MXF");
  EXPECT_FALSE(IsFileExtSmi(NativeWide(smi)));
  // A chunk of a codec outside the take codecs (ProRes is 18).
  if (host_test::CopyProResMxf(dir_ / "T0001_000.mxf")) {
    EXPECT_FALSE(IsFileExtSmi(NativeWide(smi)));
  }
}

TEST_F(TakeList, AChunkCarryingTheListedUmidMakesATake) {
  const fs::path smi = dir_ / "T0001.SMI";
  Touch(dir_ / "T0001M01.xml", "<NonRealTimeMeta/>");
  clip_tree::MxfClip chunk;
  chunk.essence = clip_tree::Essence::K70;
  chunk.umidSeed = 1;
  clip_tree::WriteMxf(dir_ / "T0001_000.mxf", chunk);
  const std::wstring umid = clip_tree::UmidText(1);

  // No chunk here has seed 50, so a match can come only from the listed UMIDs.
  clip_tree::WriteSmil(smi, clip_tree::UmidText(50), {umid});
  EXPECT_TRUE(IsFileExtSmi(NativeWide(smi)));
  // The UMID compares exactly.
  std::wstring lower = umid;
  for (wchar_t& c : lower) c = static_cast<wchar_t>(std::towlower(c));
  clip_tree::WriteSmil(smi, clip_tree::UmidText(50), {lower});
  EXPECT_FALSE(IsFileExtSmi(NativeWide(smi)));
  clip_tree::WriteSmil(smi, clip_tree::UmidText(50), {clip_tree::UmidText(2)});
  EXPECT_FALSE(IsFileExtSmi(NativeWide(smi)));
  // Chunk i is only matched with UMID i.
  clip_tree::WriteSmil(smi, clip_tree::UmidText(50), {clip_tree::UmidText(2), umid});
  // The chunk's UMID now stands at index 1, which would need T0001_001.mxf. Index 0 does have a
  // file, but its UMID is not the one listed there.
  EXPECT_FALSE(IsFileExtSmi(NativeWide(smi)));
  // The chunk's name is the one built from the list's name, case included.
  clip_tree::WriteSmil(smi, clip_tree::UmidText(50), {umid});
  fs::rename(dir_ / "T0001_000.mxf", dir_ / "T0001_000.MXF");
  EXPECT_FALSE(IsFileExtSmi(NativeWide(smi)));
}

TEST_F(TakeList, OnlyTheFirst999UmidsAreTried) {
  const fs::path smi = dir_ / "T0002.SMI";
  Touch(dir_ / "T0002M01.xml", "<NonRealTimeMeta/>");
  clip_tree::MxfClip chunk;
  chunk.essence = clip_tree::Essence::K70;
  chunk.umidSeed = 3;
  // The filler UMID belongs to no chunk, so each case has a single index that could match.
  std::vector<std::wstring> umids(1000, clip_tree::UmidText(9));

  // Index 998 is the 999th UMID and the last one tried; its chunk is T0002_998.mxf.
  umids[998] = clip_tree::UmidText(3);
  clip_tree::WriteMxf(dir_ / "T0002_998.mxf", chunk);
  clip_tree::WriteSmil(smi, clip_tree::UmidText(50), umids);
  EXPECT_TRUE(IsFileExtSmi(NativeWide(smi)));

  // The old chunk and its entry are both taken back, which leaves index 999, the 1000th UMID, as
  // the only possible match.
  fs::remove(dir_ / "T0002_998.mxf");
  umids[998] = clip_tree::UmidText(9);
  umids[999] = clip_tree::UmidText(3);
  clip_tree::WriteMxf(dir_ / "T0002_999.mxf", chunk);
  clip_tree::WriteSmil(smi, clip_tree::UmidText(50), umids);
  EXPECT_FALSE(IsFileExtSmi(NativeWide(smi)));
}

TEST_F(TakeList, HostileListsAnswerFalse) {
  // The sidecar is written first, so that its absence is not what makes the answer false.
  Touch(dir_ / "T0002M01.xml", "<NonRealTimeMeta/>");
  const fs::path smi = dir_ / "T0002.SMI";
  const std::string deep = std::string(5000, '<');
  // Empty, cut-off, deeply opened and oversized lists. The nested entities multiply by ten at each
  // level, so &d; stands for 10,000 characters, and the external DTD points at the local machine.
  const std::vector<std::string> docs = {
      "",
      "<smil",
      "<?xml version=\"1.0\"?><!DOCTYPE smil [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
      "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">]><smil>&d;</smil>",
      "<?xml version=\"1.0\"?><!DOCTYPE smil SYSTEM \"http://127.0.0.1:1/x.dtd\"><smil/>",
      deep,
      Smil(std::vector<std::string>(5000, kUmid)),  // more than 999 UMIDs: only the first ones are tried
  };
  for (const std::string& doc : docs) {
    Touch(smi, doc);
    EXPECT_FALSE(IsFileExtSmi(NativeWide(smi))) << doc.substr(0, 40);
  }
  // Not a take list at all.
  fs::create_directory(dir_ / "T0003.SMI");
  // With its sidecar in place, a folder bearing a list's name must still be refused.
  Touch(dir_ / "T0003M01.xml", "<NonRealTimeMeta/>");
  EXPECT_FALSE(IsFileExtSmi(NativeWide(dir_ / "T0003.SMI")));
  EXPECT_FALSE(IsFileExtSmi(NativeWide(dir_ / "missing.SMI")));
}

}  // namespace
