/*
 * Checks the XML wrapper against real files: reading, creating and writing documents, the log
 * lines of failed calls, and the conversion between wide and 16-bit text. A global environment
 * brings the XML platform up before the first test and down after the last, and all tests share
 * that one state, so the lifecycle test, which terminates it, has to bring it up again. Most tests
 * take the same path: write a file into a temporary folder, read it through a parser, then compare
 * nodes, bytes on disk or captured log lines. Nodes belong to the parser's documents, so they are
 * used only while that parser lives.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <fendrel/Log.h>
#include <fendrel/ResultCodes.h>
#include "LogCapture.h"
#include "NrtWidePath.h"
#include "TestSupport.h"
#include "nrt/XMLParser.h"
#include "platform/os/Text.h"

namespace fs = std::filesystem;
using corvel::CXMLParser;
using corvel::CXmlString;
using corvel::XmlToWide;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

using testsupport::LoggedBy;

// The XML platform stays initialised for the whole test program; a test that
// terminates it initialises it again before it ends.
class XmlPlatform : public ::testing::Environment {
 public:
  void SetUp() override { CXMLParser::OneTimeInitialize(); }
  void TearDown() override { CXMLParser::OneTimeTerminate(); }
};
// The variable is there only to make the registration run during static initialisation, before the
// tests start. GoogleTest takes ownership of the environment and deletes it.
const auto* const kXmlPlatform = ::testing::AddGlobalTestEnvironment(new XmlPlatform);

// Matches a part of a line, so callers can leave out the text around the message they look for.
bool Contains(const std::vector<std::string>& lines, const std::string& text) {
  for (const auto& l : lines)
    if (l.find(text) != std::string::npos) return true;
  return false;
}


// Gives an empty name when there is no root, so a failed read shows up as a mismatch in the
// caller's check and not as a null dereference.
std::wstring RootName(CXMLParser& parser) {
  auto* root = parser.GetRootElement();
  return root ? XmlToWide(root->getTagName()) : L"";
}

// getTextContent joins the text of all descendants, so text anywhere below the node is covered.
std::wstring TextOf(xercesc::DOMNode* node) { return node ? XmlToWide(node->getTextContent()) : L""; }

// Highest resident set size of this process so far, in KiB.
long MaxRssKiB() {
  // Zeroed first, so a failed getrusage gives 0. The figure is a peak and never falls, so a
  // difference of two readings shows only growth beyond the highest point reached earlier. Linux
  // reports it in KiB.
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Leaves the file-size limit of the process at `bytes` while alive.
class FileSizeLimit {
 public:
  // The signal is ignored before the limit drops: by default SIGXFSZ ends the process, while with
  // it ignored a write past the limit returns an error that the code under test can handle.
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &m_old);
    m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    // Starts from the old values so that only the soft limit changes. The hard limit stays as it
    // was, which lets the destructor raise the soft one again without privileges.
    rlimit limit = m_old;
    limit.rlim_cur = bytes;
    m_ok = setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }
  // Lifts the limit before the old handler comes back, so no write can meet the low limit with the
  // default action in place.
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &m_old);
    std::signal(SIGXFSZ, m_oldHandler);
  }
  // To be asserted by the user of the class: if the limit was not set, the write that is meant to
  // fail would succeed.
  bool ok() const { return m_ok; }

 private:
  rlimit m_old{};
  void (*m_oldHandler)(int) = nullptr;
  bool m_ok = false;
};

// The order of directory_iterator is unspecified, so callers compare either the count or a folder
// with a single file.
std::vector<std::string> FileNames(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  return names;
}

// The model name holds a two-byte and a four-byte UTF-8 character, the second one needing a
// surrogate pair in 16-bit text. Several tests also use this text as the old file content that
// must survive byte for byte.
const char* const kSidecar =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<NonRealTimeMeta lastUpdate=\"2019-01-23T12:34:56+09:00\">\n"
    "  <Duration value=\"120\"/>\n"
    "  <Device manufacturer=\"Tavrin\" modelName=\"K90 \xc3\xa9\xf0\x9d\x84\x9e\"/>\n"
    "</NonRealTimeMeta>\n";

}  // namespace

TEST(XmlParser, PlatformLifecycle) {
  ASSERT_TRUE(CXMLParser::IsInitialized());
  EXPECT_EQ(CXMLParser::OneTimeInitialize(), corvel::rc::FAIL);  // second call refused
  EXPECT_TRUE(CXMLParser::IsInitialized());

  ASSERT_EQ(CXMLParser::OneTimeTerminate(), 0);
  // The checks from here to the next OneTimeInitialize are EXPECT and not ASSERT, so a failing one
  // does not leave the test with the platform down for those that follow.
  EXPECT_EQ(CXMLParser::OneTimeTerminate(), corvel::rc::FAIL);
  TempDir dir;
  WriteFile(dir / "a.xml", "<a/>");
  auto lines = LoggedBy([&] {
    // Constructing and destroying a parser must work with the platform down. Only the operations
    // refuse, each with its own log line.
    CXMLParser parser;
    EXPECT_FALSE(parser.Read(W(dir / "a.xml").c_str()));
    EXPECT_FALSE(parser.Create(L"Root"));
    EXPECT_FALSE(parser.Write(W(dir / "b.xml").c_str()));
  });
  EXPECT_TRUE(Contains(lines, "<CXMLParser::Read> <m_bOneTimeInitialized is false>"));
  EXPECT_TRUE(Contains(lines, "<CXMLParser::Create> <m_bOneTimeInitialized is false>"));
  EXPECT_TRUE(Contains(lines, "<CXMLParser::Write> <m_bOneTimeInitialized is false>"));
  EXPECT_FALSE(fs::exists(dir / "b.xml"));

  // Restores the shared state that the other tests rely on.
  ASSERT_EQ(CXMLParser::OneTimeInitialize(), 0);
  CXMLParser parser;
  EXPECT_TRUE(parser.Read(W(dir / "a.xml").c_str()));
}

TEST(XmlParser, ReadsDocumentWithWideText) {
  TempDir dir;
  const fs::path file = dir / "Clip\xc3\xa9M01.xml";  // non-ASCII file name
  WriteFile(file, kSidecar);
  CXMLParser parser;
  ASSERT_TRUE(parser.Read(W(file).c_str()));
  ASSERT_NE(parser.GetDocument(), nullptr);
  EXPECT_EQ(RootName(parser), L"NonRealTimeMeta");
  // The list belongs to the document and is not deleted here. The temporary CXmlString lives until
  // the end of the full expression, which is long enough for the call.
  auto* devices = parser.GetRootElement()->getElementsByTagName(CXmlString(L"Device"));
  ASSERT_EQ(devices->getLength(), 1u);
  // The cast holds because getElementsByTagName returns elements only.
  auto* device = static_cast<xercesc::DOMElement*>(devices->item(0));
  // Characters beyond the 16-bit range come back as one wide character.
  EXPECT_EQ(XmlToWide(device->getAttribute(CXmlString(L"modelName"))), L"K90 \u00e9\U0001D11E");
  // An empty name reaches the library as null; an absent attribute reads empty.
  EXPECT_EQ(CXmlString(L"").get(), nullptr);
  EXPECT_EQ(XmlToWide(device->getAttribute(CXmlString(L"serial"))), L"");
}

TEST(XmlParser, ParseErrorLogsLineAndLeavesNoDocument) {
  TempDir dir;
  WriteFile(dir / "bad.xml", "<?xml version=\"1.0\"?>\n<Root>\n  <Item>\n</Root>\n");
  CXMLParser parser;
  bool read = true;
  // The two getters are called inside the capture because each logs a line of its own when there
  // is no document.
  auto lines = LoggedBy([&] {
    read = parser.Read(W(dir / "bad.xml").c_str());
    EXPECT_EQ(parser.GetDocument(), nullptr);
    EXPECT_EQ(parser.GetRootElement(), nullptr);
  });
  EXPECT_FALSE(read);
  bool sawLine = false;
  for (const auto& l : lines) {
    // Checks only the start and the end of the line, leaving the wording of the XML library in
    // between free.
    if (l.starts_with("<CXMLErrorHandler::fatalError> ") && l.ends_with(" at line 4")) sawLine = true;
  }
  EXPECT_TRUE(sawLine) << "no fatal error line for line 4";
  EXPECT_TRUE(Contains(lines, "<CXMLParser::GetDocument> <m_pDoc == NULL>"));
  EXPECT_TRUE(Contains(lines, "<CXMLParser::GetRootElement> <m_pDoc == NULL>"));
}

TEST(XmlParser, FailedSecondReadLeavesNoDocument) {
  TempDir dir;
  WriteFile(dir / "good.xml", kSidecar);
  CXMLParser parser;
  ASSERT_TRUE(parser.Read(W(dir / "good.xml").c_str()));
  // The first document must be gone after this. Otherwise a caller that missed the false result
  // would go on with data from the wrong file.
  EXPECT_FALSE(parser.Read(W(dir / "missing.xml").c_str()));
  EXPECT_EQ(parser.GetDocument(), nullptr);
  // The wrapper recovers: a later read of a good file works.
  ASSERT_TRUE(parser.Read(W(dir / "good.xml").c_str()));
  EXPECT_EQ(RootName(parser), L"NonRealTimeMeta");
  EXPECT_FALSE(parser.Read(nullptr));
  EXPECT_FALSE(parser.Read(L""));
}

TEST(XmlParser, WriteProducesPrettyUtf8ThatReadsBack) {
  TempDir dir;
  // The input has no white space between its elements, so any indentation found in the output
  // comes from the writer.
  WriteFile(dir / "in.xml",
            "<NonRealTimeMeta><Duration value=\"120\"/><Device modelName=\"K90 \xc3\xa9\xf0\x9d\x84\x9e\"/>"
            "</NonRealTimeMeta>");
  CXMLParser parser;
  ASSERT_TRUE(parser.Read(W(dir / "in.xml").c_str()));
  const fs::path out = dir / "out\xc3\xa9.xml";
  ASSERT_TRUE(parser.Write(W(out).c_str()));
  const std::string text = ReadFile(out);
  // Stops before the end of the declaration, so further attributes after the encoding are allowed.
  EXPECT_TRUE(text.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"")) << text;
  EXPECT_NE(text.find("\n  <Duration"), std::string::npos) << text;  // indented
  EXPECT_NE(text.find("K90 \xc3\xa9\xf0\x9d\x84\x9e"), std::string::npos) << text;
  // An independent check of well-formedness that is skipped where the tool is not installed. The
  // read-back below runs either way.
  if (testsupport::HaveTool("xmllint")) {
    EXPECT_EQ(std::system(("xmllint --noout '" + out.string() + "'").c_str()), 0);
  }
  CXMLParser again;
  ASSERT_TRUE(again.Read(W(out).c_str()));
  auto* device = again.GetRootElement()->getElementsByTagName(CXmlString(L"Device"))->item(0);
  EXPECT_EQ(XmlToWide(static_cast<xercesc::DOMElement*>(device)->getAttribute(CXmlString(L"modelName"))),
            L"K90 \u00e9\U0001D11E");
  // Only the target is left in the folder: no temporary files.
  EXPECT_EQ(FileNames(dir.path()).size(), 2u);
}

TEST(XmlParser, CreateBuildsNewDocument) {
  TempDir dir;
  CXMLParser parser;
  ASSERT_TRUE(parser.Create(L"ColorDecisionList"));
  auto* doc = parser.GetDocument();
  ASSERT_NE(doc, nullptr);
  auto* cd = doc->createElement(CXmlString(L"ColorDecision"));
  // The value holds characters that XML must escape in an attribute. Reading it back unchanged
  // shows that writing escapes them and reading undoes it exactly once.
  cd->setAttribute(CXmlString(L"id"), CXmlString(L"a<b&\"c\""));
  cd->appendChild(doc->createTextNode(CXmlString(L"1.000 1.000 1.000")));
  // createElement only makes the node. Without this call it would belong to the document but not
  // appear in the written file.
  parser.GetRootElement()->appendChild(cd);
  const fs::path out = dir / "list.cdl";
  ASSERT_TRUE(parser.Write(W(out).c_str()));
  if (testsupport::HaveTool("xmllint")) {
    EXPECT_EQ(std::system(("xmllint --noout '" + out.string() + "'").c_str()), 0);
  }
  CXMLParser again;
  ASSERT_TRUE(again.Read(W(out).c_str()));
  EXPECT_EQ(RootName(again), L"ColorDecisionList");
  // Skips the white space text that the indented output puts before the first child element, where
  // getFirstChild could return that text.
  auto* read = static_cast<xercesc::DOMElement*>(again.GetRootElement()->getFirstElementChild());
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(XmlToWide(read->getAttribute(CXmlString(L"id"))), L"a<b&\"c\"");
  EXPECT_EQ(TextOf(read), L"1.000 1.000 1.000");

  // A second Create gives a new document; nodes of the first stay usable
  // until the wrapper goes.
  CXMLParser twice;
  ASSERT_TRUE(twice.Create(L"First"));
  auto* first = twice.GetRootElement();
  ASSERT_TRUE(twice.Create(L"Second"));
  EXPECT_EQ(RootName(twice), L"Second");
  // Reads through a pointer into the first document after the second Create, so the wrapper has to
  // keep the replaced document alive.
  EXPECT_EQ(XmlToWide(first->getTagName()), L"First");

  CXMLParser none;
  EXPECT_FALSE(none.Create(nullptr));
  EXPECT_FALSE(none.Create(L""));
  // Both failed Create calls left the parser without a document, so there is nothing to write and
  // the target must not appear.
  EXPECT_FALSE(none.Write(W(dir / "x.xml").c_str()));  // no document
  EXPECT_FALSE(fs::exists(dir / "x.xml"));
}

TEST(XmlParser, FailedWriteKeepsOldFile) {
  TempDir dir;
  const fs::path target = dir / "Clip0001M01.xml";
  WriteFile(target, kSidecar);

  CXMLParser parser;
  ASSERT_TRUE(parser.Read(W(target).c_str()));
  // Used through the rest of the test, across several failed and successful writes, so Write must
  // leave the document in place.
  auto* root = parser.GetRootElement();
  // A document bigger than the file-size limit lets the write fail part-way,
  // as a full disk would.
  root->setAttribute(CXmlString(L"padding"), CXmlString(std::wstring(8192, L'x')));
  {
    // The padding alone is 8192 characters, so the output passes 1024 bytes part-way. The block
    // ends the limit before the test writes its own files again.
    FileSizeLimit limit(1024);
    ASSERT_TRUE(limit.ok());
    EXPECT_FALSE(parser.Write(W(target).c_str()));
  }
  // The old file must be intact to the byte, and the folder check after it shows that the
  // broken-off output was removed as well.
  EXPECT_EQ(ReadFile(target), kSidecar);
  EXPECT_EQ(FileNames(dir.path()), std::vector<std::string>{"Clip0001M01.xml"});

  // Text that cannot be serialised (a lone surrogate) fails before the file
  // is touched.
  root->removeAttribute(CXmlString(L"padding"));
  // 0xD800 opens a surrogate pair, but 'b' follows where the second half belongs. The array goes
  // to the library directly as 16-bit units, with its own terminating zero.
  const XMLCh lone[] = {u'a', 0xD800, u'b', 0};
  root->setAttribute(CXmlString(L"broken"), lone);
  EXPECT_FALSE(parser.Write(W(target).c_str()));
  EXPECT_EQ(ReadFile(target), kSidecar);
  EXPECT_EQ(FileNames(dir.path()).size(), 1u);

  // A folder that does not exist: false, nothing created.
  root->removeAttribute(CXmlString(L"broken"));
  // Both unusable attributes are gone by now, so the missing folder is the only reason left for
  // this write to fail.
  EXPECT_FALSE(parser.Write(W(dir / "no-such-folder" / "a.xml").c_str()));
  EXPECT_FALSE(fs::exists(dir / "no-such-folder"));

  // A link to the file stays a link; the file it names is replaced.
  fs::create_symlink(target, dir / "link.xml");
  ASSERT_TRUE(parser.Write(W(dir / "link.xml").c_str()));
  EXPECT_TRUE(fs::is_symlink(dir / "link.xml"));
  // The serialised text differs from the hand-written sidecar, so inequality is enough to show
  // that the target was replaced.
  EXPECT_NE(ReadFile(target), kSidecar);
  // Puts the old text back so that the next inequality check proves a new write and not the one
  // through the link.
  WriteFile(target, kSidecar);
  fs::remove(dir / "link.xml");

  // The successful write replaces the file and keeps its permission bits.
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  ASSERT_TRUE(parser.Write(W(target).c_str()));
  EXPECT_NE(ReadFile(target), kSidecar);
  // The mode set above is 0640. A new file under the common umask of 022 would have 0644, so
  // replacing the file has to carry the bits over explicitly.
  EXPECT_EQ(fs::status(target).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// Hostile documents: each read fails cleanly or reads nothing from outside
// the document, and none grows without bound.
TEST(XmlParser, HostileDocuments) {
  TempDir dir;
  const std::string secret = "TOP-SECRET-CONTENT";
  WriteFile(dir / "secret.txt", secret);
  // Defines the entity leak, which points at the secret file. A document that uses &leak; can
  // resolve it only if this file is loaded.
  WriteFile(dir / "evil.dtd", "<!ENTITY leak SYSTEM \"secret.txt\">");
  const std::string secretUrl = "file://" + (dir / "secret.txt").string();

  // Each of l1 to l10 is ten references to the level before, so the single &l10; stands for 10^10
  // copies of l0.
  std::string laughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE lolz [\n<!ENTITY l0 \"lollollollollollollollollollol\">\n";
  for (int i = 1; i <= 10; ++i) {
    laughs += "<!ENTITY l" + std::to_string(i) + " \"";
    for (int j = 0; j < 10; ++j) laughs += "&l" + std::to_string(i - 1) + ";";
    laughs += "\">\n";
  }
  laughs += "]>\n<lolz>&l10;</lolz>\n";

  // One entity of 64 KiB referenced many times: few expansions, much text.
  std::string quadratic =
      "<?xml version=\"1.0\"?>\n<!DOCTYPE q [<!ENTITY a \"" + std::string(65536, 'a') + "\">]>\n<q>";
  // 20000 references to 65536 characters make about 1.3 billion characters. A limit on nesting
  // would not catch this, since the entity contains no further references.
  for (int i = 0; i < 20000; ++i) quadratic += "&a;";
  quadratic += "</q>\n";

  std::string deep;
  for (int i = 0; i < 20000; ++i) deep += "<a>";
  for (int i = 0; i < 20000; ++i) deep += "</a>";

  struct Case {
    const char* name;
    std::string content;
    bool reads;  // true: a document without external content may result
  };
  // Relative names resolve beside hostile.xml, where secret.txt and evil.dtd do exist, so a
  // refusal is not just a missing file. Strings with a NUL byte give their length explicitly:
  // "<r>a\0b</r>" is 3 + 3 + 4 = 10 bytes.
  const std::vector<Case> cases = {
      {"external general entity",
       "<?xml version=\"1.0\"?>\n<!DOCTYPE r [<!ENTITY x SYSTEM \"" + (dir / "secret.txt").string() +
           "\">]>\n<r>&x;</r>\n",
       false},
      {"external entity by URL", "<!DOCTYPE r [<!ENTITY x SYSTEM \"" + secretUrl + "\">]><r>&x;</r>", false},
      {"external entity over the network", "<!DOCTYPE r [<!ENTITY x SYSTEM \"http://127.0.0.1:9/x\">]><r>&x;</r>",
       false},
      {"external parameter entity", "<!DOCTYPE r [<!ENTITY % p SYSTEM \"evil.dtd\"> %p;]><r>&leak;</r>", false},
      {"entity in attribute", "<!DOCTYPE r [<!ENTITY x SYSTEM \"secret.txt\">]><r a=\"&x;\"/>", false},
      // The external subset is not loaded: the document reads without it.
      {"external DTD subset", "<!DOCTYPE r SYSTEM \"evil.dtd\"><r>&leak;</r>", true},
      {"billion laughs", laughs, false},
      {"quadratic blowup", quadratic, false},
      {"recursive entity", "<!DOCTYPE r [<!ENTITY a \"&b;\"><!ENTITY b \"&a;\">]><r>&a;</r>", false},
      {"empty file", "", false},
      {"truncated", "<?xml version=\"1.0\"?><NonRealTimeMeta><Duration value=\"12", false},
      {"unclosed root", "<r><a/>", false},
      {"two roots", "<r/><s/>", false},
      {"invalid UTF-8", "<r a=\"\xff\xfe\xc3\"/>", false},
      {"NUL byte", std::string("<r>a\0b</r>", 10), false},
      {"undeclared entity", "<r>&nothing;</r>", false},
      {"binary junk", std::string("\x00\x01\x02\x03\x80\x90\xa0", 7), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = dir / "hostile.xml";
    WriteFile(file, c.content);
    // Taken after the file is written, so building and storing the input does not count towards
    // the growth of the read.
    const long before = MaxRssKiB();
    CXMLParser parser;
    bool read = true;
    LoggedBy([&] { read = parser.Read(W(file).c_str()); });
    // The bound is 256 MiB, expressed in KiB. Fully expanding either entity case would go far
    // beyond it.
    EXPECT_LT(MaxRssKiB() - before, 256 * 1024) << "memory grew without bound";
    EXPECT_EQ(read, c.reads);
    if (read) {
      // A document that reads may lack the external text but must not contain it.
      EXPECT_EQ(TextOf(parser.GetRootElement()).find(L"TOP-SECRET"), std::wstring::npos);
    } else {
      EXPECT_EQ(parser.GetDocument(), nullptr);
    }
  }

  // A validating read cannot fetch the external DTD either.
  WriteFile(dir / "validate.xml", "<!DOCTYPE r SYSTEM \"evil.dtd\"><r>&leak;</r>");
  {
    CXMLParser parser;
    bool read = true;
    // The second argument turns validation on. The same document reads without it in the table
    // above, but validating needs the DTD, which is not fetched, so this read fails.
    LoggedBy([&] { read = parser.Read(W(dir / "validate.xml").c_str(), true); });
    EXPECT_FALSE(read);
    EXPECT_EQ(parser.GetDocument(), nullptr);
  }

  // Deep nesting reads and is freed without exhausting the stack.
  WriteFile(dir / "deep.xml", deep);
  CXMLParser parser;
  // Either result of the read is accepted. What counts is that neither parsing 20000 levels nor
  // freeing them at the end of the test overflows the stack.
  if (parser.Read(W(dir / "deep.xml").c_str())) {
    EXPECT_EQ(RootName(parser), L"a");
  }
}

TEST(XmlParser, MakeAndReleaseXmlString) {
  // A non-null value that points nowhere, so the null check after the call shows that
  // MakeXMLString set it. It also means the old value is overwritten and not released.
  XMLCh* p = reinterpret_cast<XMLCh*>(1);
  corvel::MakeXMLString(&p, L"");
  EXPECT_EQ(p, nullptr);
  corvel::MakeXMLString(&p, nullptr);
  EXPECT_EQ(p, nullptr);
  corvel::ReleaseXMLString(&p);  // null is allowed
  corvel::MakeXMLString(&p, L"A\U0001D11E");
  ASSERT_NE(p, nullptr);
  // Three 16-bit units are expected: 0x0041 for A, then 0xD834 and 0xDD1E for the one character
  // above the 16-bit range.
  EXPECT_EQ(std::u16string(p), std::u16string(u"A\U0001D11E"));  // surrogate pair
  EXPECT_EQ(XmlToWide(p), L"A\U0001D11E");
  // The string belongs to the caller and is released through this function, which also clears the
  // pointer. Since null is allowed, a repeated release does no harm.
  corvel::ReleaseXMLString(&p);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(XmlToWide(nullptr), L"");
}
