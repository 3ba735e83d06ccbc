// ASC CDL documents: write -> read round trips, our files read by
// OpenColorIO (values at the lattice corners against the ASC CDL formula) and
// xmllint, documents as other tools write them, failing reads that leave the
// record alone, and hostile inputs.
#include "NrtMetaTest.h"
#include "NrtWidePath.h"
#include "NrtLogText.h"

#include <fendrel/ClipInfo.h>
#include <fendrel/ResultCodes.h>
#include "TestSupport.h"
#include "nrt/ExportXML.h"
#include "nrt/XMLParser.h"
#include "platform/os/Text.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
namespace rc = corvel::rc;
using corvel::ColorCorrection;
using corvel::nrt::FormatCdlTriple;
using corvel::nrt::ReadAscCdlFile;
using corvel::nrt::SplitCdlValues;
using corvel::nrt::WriteAscCdlFile;
using nrt_test::LogLines;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// Expected logs are compared as whole lines, so this prefix has to equal the logger's output
// character for character; the argument is the rest of the line, starting with the method name in
// angle brackets.
std::string I(const std::string& text) { return "[0] [INFO_] " + text; }  // severity 3


// The ten numbers are three slopes, three offsets, three powers and the saturation last, so index
// 3 + i is an offset and 6 + i a power. The expected arrays in the tables below use the same
// order.
ColorCorrection Grade(std::array<float, 10> v) {
  ColorCorrection cc;
  for (int i = 0; i < 3; ++i) {
    cc.slope[i] = v[i];
    cc.offset[i] = v[3 + i];
    cc.power[i] = v[6 + i];
  }
  cc.saturation = v[9];
  return cc;
}

// Inverse of Grade: it flattens a record in the same order, so that two records compare with one
// EXPECT_EQ and a failure prints all ten numbers. The comparison has no tolerance, so expected
// values must be the very floats the reader yields, and a NaN would not equal itself.
std::array<float, 10> Values(const ColorCorrection& cc) {
  return {cc.slope[0],  cc.slope[1],  cc.slope[2],  cc.offset[0], cc.offset[1],
          cc.offset[2], cc.power[0],  cc.power[1],  cc.power[2],  cc.saturation};
}

// A record whose values no test document gives, to see what a read touches.
const ColorCorrection kBefore = Grade({7.5f, 7.5f, 7.5f, 7.5f, 7.5f, 7.5f, 7.5f, 7.5f, 7.5f, 7.5f});

// Runs a shell command and returns what it wrote to standard output; error text arrives only when
// the command itself adds 2>&1. The status gets the raw pclose value, where 0 means the command
// ended with exit code 0, or -1 when no pipe could be opened. The status pointer must not be null.
std::string RunCommand(const std::string& command, int* status) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    *status = -1;
    return out;
  }
  std::array<char, 4096> buffer{};
  // The last round usually fills only part of the buffer, so n bytes are appended and not the
  // whole array; zero bytes in the output survive as well.
  std::size_t n = 0;
  while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) out.append(buffer.data(), n);
  *status = pclose(pipe);
  return out;
}

// Gives each test its own folder, because googletest builds a new fixture object per test, and has
// the XML library set up before the first document is touched.
class ExportXml : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The set-up runs once per suite, and two suite names share this class, so it can run twice in
    // one process; the check keeps the second run from initializing again.
    if (!corvel::CXMLParser::IsInitialized()) corvel::CXMLParser::OneTimeInitialize();
  }
  TempDir dir_;
};

using ExportXmlThreaded = ExportXml;

}  // namespace

// Numbers are written with three decimals, rounded and not cut: 1.23456 becomes 1.235, and a whole
// number keeps its zeros. The round trips below rely on this text form.
TEST(CdlText, TriplesAndSplitting) {
  EXPECT_EQ(FormatCdlTriple(1.0f, 1.0f, 1.0f), L"1.000 1.000 1.000");
  EXPECT_EQ(FormatCdlTriple(0.0f, -0.25f, 1.23456f), L"0.000 -0.250 1.235");
  EXPECT_EQ(corvel::nrt::FormatCdlNumber(12345.5f), L"12345.500");

  // Text is cut at runs of white space, including line breaks, vertical tab and form feed, and
  // space at either end yields no empty piece. A comma does not separate, so 1.0,2.0,3.0 stays one
  // piece, which the count check in the failing reads further down turns into an error.
  const struct {
    std::wstring text;
    std::vector<std::wstring> pieces;
  } cases[] = {
      {L"1.0 2.0 3.0", {L"1.0", L"2.0", L"3.0"}},
      {L"\n\t  1.0  2.0\r\n3.0 \n ", {L"1.0", L"2.0", L"3.0"}},
      {L"1.0\v2.0\f3.0", {L"1.0", L"2.0", L"3.0"}},
      {L"", {}},
      {L" \n ", {}},
      {L"1.0,2.0,3.0", {L"1.0,2.0,3.0"}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitCdlValues(c.text), c.pieces) << platform::os::WideToUtf8(c.text);
}

// Write -> read gives back the grade rounded to three decimals, for both
// kinds and whatever the case of the extension; the id is the stem.
TEST_F(ExportXml, RoundTripBothKinds) {
  // No value here has more than three decimals, so the text form loses nothing and the values read
  // back must equal these floats exactly.
  const ColorCorrection grade = Grade({1.2f, 0.95f, 1.0f, -0.012f, 0.0f, 0.25f, 1.1f, 0.9f, 1.0f, 0.8f});
  // What the second write below must give back: 1.23456 returns as 1.235, 0.3334 as 0.333 and
  // 1.1234 as 1.123, while the others pass unchanged.
  const ColorCorrection rounded = Grade({1.235f, 0.5f, 2.0f, -0.1f, 0.333f, 0.0f, 1.0f, 1.0f, 1.0f, 1.123f});
  const struct {
    const char* name;
    const char* root;
    // True where the correction must sit inside a ColorDecision element, as in the list form; the
    // collection form holds the correction directly under its root.
    bool decision;
  } kinds[] = {
      {"A001C003.cdl", "<ColorDecisionList xmlns=\"urn:ASC:CDL:v1.01\">", true},
      {"A001C003.ccc", "<ColorCorrectionCollection xmlns=\"urn:ASC:CDL:v1.01\">", false},
      {"A001C003.CDL", "<ColorDecisionList xmlns=\"urn:ASC:CDL:v1.01\">", true},
      {"A001C003.Ccc", "<ColorCorrectionCollection xmlns=\"urn:ASC:CDL:v1.01\">", false},
  };
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.name);
    const fs::path path = dir_ / kind.name;
    ASSERT_EQ(WriteAscCdlFile(W(path).c_str(), &grade), rc::OK);
    const std::string text = ReadFile(path);
    EXPECT_NE(text.find(kind.root), std::string::npos) << text;
    // The closing bracket is part of the search text, since without it the root name
    // ColorDecisionList would match too and a .cdl file would pass with no decision in it.
    EXPECT_EQ(text.find("<ColorDecision>") != std::string::npos, kind.decision) << text;
    EXPECT_NE(text.find("<ColorCorrection id=\"A001C003\">"), std::string::npos) << text;
    EXPECT_NE(text.find("<Offset>-0.012 0.000 0.250</Offset>"), std::string::npos) << text;

    // Starting from 7.5 in all fields makes a value the reader skipped show up as a difference.
    ColorCorrection back = kBefore;
    ASSERT_EQ(ReadAscCdlFile(W(path).c_str(), &back), rc::OK);
    EXPECT_EQ(Values(back), Values(grade));

    // Values with more decimals are written with three and read back so.
    const ColorCorrection longer = Grade({1.23456f, 0.5f, 2.0f, -0.1f, 0.3334f, 0.0f, 1.0f, 1.0f, 1.0f, 1.1234f});
    // Writes over the file of the first half, so this also checks that a second write to the same
    // path replaces the older document.
    ASSERT_EQ(WriteAscCdlFile(W(path).c_str(), &longer), rc::OK);
    back = kBefore;
    ASSERT_EQ(ReadAscCdlFile(W(path).c_str(), &back), rc::OK);
    EXPECT_EQ(Values(back), Values(rounded));
  }
}

// xmllint, an independent parser, sees exactly the documented tree: nothing
// more, in this order, with these texts.
TEST_F(ExportXml, WrittenTreeSeenByXmllint) {
  if (!testsupport::HaveTool("xmllint")) GTEST_SKIP() << "xmllint not installed";
  const ColorCorrection identity = Grade({1, 1, 1, 0, 0, 0, 1, 1, 1, 1});
  // The element order and texts the writer must produce, shared by both kinds. Both files have the
  // stem grade, which is why one id fits both.
  const std::string correction =
      "<ColorCorrection id=\"grade\"><SOPNode><Slope>1.000 1.000 1.000</Slope><Offset>0.000 0.000 0.000</Offset>"
      "<Power>1.000 1.000 1.000</Power></SOPNode><SatNode><Saturation>1.000</Saturation></SatNode>"
      "</ColorCorrection>";
  const struct {
    const char* name;
    std::string expected;
  } kinds[] = {
      {"grade.cdl", "<ColorDecisionList xmlns=\"urn:ASC:CDL:v1.01\"><ColorDecision>" + correction +
                        "</ColorDecision></ColorDecisionList>"},
      {"grade.ccc",
       "<ColorCorrectionCollection xmlns=\"urn:ASC:CDL:v1.01\">" + correction + "</ColorCorrectionCollection>"},
  };
  for (const auto& kind : kinds) {
    const fs::path path = dir_ / kind.name;
    ASSERT_EQ(WriteAscCdlFile(W(path).c_str(), &identity), rc::OK);
    int status = 0;
    // The noblanks option drops white space between elements and c14n prints the canonical form,
    // which has no XML declaration, so the comparison depends on neither indentation nor header.
    // Joining the error output makes a parser message break the equality.
    const std::string c14n = RunCommand("xmllint --noblanks --c14n '" + path.string() + "' 2>&1", &status);
    EXPECT_EQ(status, 0) << c14n;
    EXPECT_EQ(c14n, kind.expected);
  }
}

// OpenColorIO reads our .cdl and .ccc (by the id we wrote) and bakes them; at
// each corner of a 2x2x2 lattice the result is the ASC CDL formula:
// out = (in * slope + offset) ^ power, then saturation around Rec. 709 luma.
// The grade keeps every value inside 0..1, where clamping styles agree.
TEST_F(ExportXml, OpenColorIoAppliesOurGrade) {
  if (!testsupport::HaveTool("ociobakelut")) GTEST_SKIP() << "ociobakelut not installed";
  // Offsets are positive and slope plus offset is at most 0.95 (red, 0.9 + 0.05), so the base of
  // the power stays between 0.02 and 0.95 at all eight corners.
  const ColorCorrection grade = Grade({0.9f, 0.8f, 0.7f, 0.05f, 0.1f, 0.02f, 1.2f, 0.9f, 1.1f, 0.75f});
  for (const char* name : {"A001C003.cdl", "A001C003.ccc"}) {
    SCOPED_TRACE(name);
    const fs::path path = dir_ / name;
    ASSERT_EQ(WriteAscCdlFile(W(path).c_str(), &grade), rc::OK);
    int status = 0;
    // The id passed is the file stem, which is what the writer stored. A cube size of 2 asks for 2
    // * 2 * 2 = 8 rows, the inputs where each channel is 0 or 1.
    const std::string out = RunCommand("ociobakelut --cccid A001C003 --lut '" + path.string() +
                                           "' --format resolve_cube --cubesize 2 --stdout 2>&1",
                                       &status);
    ASSERT_EQ(status, 0) << out;
    std::vector<std::array<double, 3>> rows;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
      std::array<double, 3> row{};
      // Keeps a line only when it starts with three numbers, so the header lines of the cube text
      // are passed over.
      if (std::sscanf(line.c_str(), "%lf %lf %lf", &row[0], &row[1], &row[2]) == 3) rows.push_back(row);
    }
    // The loop below indexes rows up to 7, so a wrong count has to stop the test and not just be
    // reported.
    ASSERT_EQ(rows.size(), 8u) << out;
    for (int i = 0; i < 8; ++i) {  // red varies fastest
      // Bit 0 of the row number is red, bit 1 green and bit 2 blue: row 5 is the input 1, 0, 1,
      // whose red becomes (1 * 0.9 + 0.05) ^ 1.2 before saturation.
      const double in[3] = {double(i & 1), double((i >> 1) & 1), double((i >> 2) & 1)};
      double v[3];
      for (int c = 0; c < 3; ++c) v[c] = std::pow(in[c] * grade.slope[c] + grade.offset[c], grade.power[c]);
      // The luma has to come from the three values after the power step. Saturation then scales
      // each channel's distance from it, so at 0.75 a channel keeps three quarters of that
      // distance.
      const double luma = 0.2126 * v[0] + 0.7152 * v[1] + 0.0722 * v[2];
      for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(rows[i][c], luma + grade.saturation * (v[c] - luma), 2e-6) << "corner " << i << " channel " << c;
      }
    }
  }
}

// Documents as other tools write them; each read starts from kBefore, so
// values a document does not give must stay 7.5.
TEST_F(ExportXml, ReadsDocumentsOfOtherTools) {
  // The cases fix which correction counts. In a .cdl the first decision is used, so the 9 9 9 of
  // the second does not appear. In a .ccc later corrections overwrite earlier ones field by field:
  // saturation 0.5 of correction a survives because b gives none.
  const struct {
    const char* name;
    // Name of the document on disk. Its extension, in upper or lower case, selects the root
    // element the reader looks for.
    const char* file;
    std::string xml;
    // Ten values in Grade order. 7.5 marks a field the document does not give, or gives only under
    // prefixed names, which the reader passes over without an error.
    std::array<float, 10> expected;
    // The complete log of the read. The Description inside SOPNode is reported as an unknown node
    // yet does not fail the read, while the descriptions at other levels of that document log
    // nothing.
    std::vector<std::string> log;
  } cases[] = {
      {"default namespace, comments, descriptions first, extra white space", "grade.cdl",
       R"(<?xml version="1.0" encoding="UTF-8"?>
<!-- written by a grading tool -->
<ColorDecisionList xmlns="urn:ASC:CDL:v1.01">
  <Description>Day 3</Description>
  <InputDescription>LogC</InputDescription>
  <ViewingDescription>Rec709</ViewingDescription>
  <!-- first decision -->
  <ColorDecision>
    <MediaRef ref="A001C003.mxf"/>
    <ColorCorrection id="A001C003">
      <Description>warm</Description>
      <SOPNode>
        <Description>sop</Description>
        <Slope>
          1.1 1.0 0.9
        </Slope>
        <Offset>	0.01	-0.02   0.0 </Offset>
        <Power>1.0
1.0
1.2</Power>
      </SOPNode>
      <SatNode>
        <Saturation> 0.85
        </Saturation>
      </SatNode>
    </ColorCorrection>
  </ColorDecision>
  <ColorDecision>
    <ColorCorrection id="second"><SOPNode><Slope>9 9 9</Slope></SOPNode></ColorCorrection>
  </ColorDecision>
</ColorDecisionList>
)",
       {1.1f, 1.0f, 0.9f, 0.01f, -0.02f, 0.0f, 1.0f, 1.0f, 1.2f, 0.85f},
       {I("<CExportXML::LoadSOPNode> <unknown node exists>")}},
      {"collection: the last correction wins field by field; SATNode spelling", "grade.ccc",
       R"(<ColorCorrectionCollection xmlns="urn:ASC:CDL:v1.01">
  <Description>collection</Description>
  <ColorCorrection id="a"><SOPNode><Slope>2 2 2</Slope><Offset>0.1 0.1 0.1</Offset><Power>3 3 3</Power></SOPNode>
    <SATNode><Saturation>0.5</Saturation></SATNode></ColorCorrection>
  <ColorCorrection id="b"><SOPNode><Slope>1 1 1</Slope><Offset>0 0 0</Offset><Power>1 1 1</Power></SOPNode></ColorCorrection>
</ColorCorrectionCollection>)",
       {1, 1, 1, 0, 0, 0, 1, 1, 1, 0.5f},
       {}},
      {"decimals rounded to three", "grade.cdl",
       "<ColorDecisionList><ColorDecision><ColorCorrection><SOPNode><Slope>1.23456 1.0004 0.99951</Slope>"
       "<Offset>0.0125 -1.23456 0</Offset></SOPNode></ColorCorrection></ColorDecision></ColorDecisionList>",
       {1.235f, 1.0f, 1.0f, 0.0125f, -1.235f, 0.0f, 7.5f, 7.5f, 7.5f, 7.5f},
       {}},
      {"slope only: every other value untouched", "grade.CDL",
       "<ColorDecisionList><ColorDecision><ColorCorrection><SOPNode><Slope>2 3 4</Slope></SOPNode>"
       "</ColorCorrection></ColorDecision></ColorDecisionList>",
       {2, 3, 4, 7.5f, 7.5f, 7.5f, 7.5f, 7.5f, 7.5f, 7.5f},
       {}},
      {"prefixed inner elements are not ours", "grade.ccc",
       "<ColorCorrectionCollection xmlns:cdl=\"urn:ASC:CDL:v1.01\"><cdl:ColorCorrection><cdl:SOPNode>"
       "<cdl:Slope>2 2 2</cdl:Slope></cdl:SOPNode></cdl:ColorCorrection></ColorCorrectionCollection>",
       {7.5f, 7.5f, 7.5f, 7.5f, 7.5f, 7.5f, 7.5f, 7.5f, 7.5f, 7.5f},
       {}},
      {"empty decision", "grade.cdl", "<ColorDecisionList><ColorDecision/></ColorDecisionList>",
       {7.5f, 7.5f, 7.5f, 7.5f, 7.5f, 7.5f, 7.5f, 7.5f, 7.5f, 7.5f},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = dir_ / c.file;
    WriteFile(path, c.xml);
    ColorCorrection cc = kBefore;
    bool ok = false;
    // The read runs inside LogLines, so the log compared below belongs to this one call, and ok
    // carries the result out of the lambda.
    const auto log = LogLines([&] { ok = CExportXML().ReadAscCdl(W(path).c_str(), &cc); });
    EXPECT_TRUE(ok);
    EXPECT_EQ(Values(cc), c.expected);
    EXPECT_EQ(log, c.log);
  }
}

// Every failing read leaves the record exactly as it was, also when some
// values had loaded before the failure, and logs its line.
TEST_F(ExportXml, FailedReadsLeaveTheRecord) {
  // Wraps a fragment in a plain list, decision and correction that the reader accepts, so that a
  // failure comes from the fragment or the file name and not from the frame around it.
  const auto cdl = [](const std::string& correction) {
    return "<ColorDecisionList><ColorDecision><ColorCorrection>" + correction +
           "</ColorCorrection></ColorDecision></ColorDecisionList>";
  };
  // The cases go from the outside in: missing decision, wrong or prefixed root, bad file name,
  // then bad values. A file named cdl without a dot has no extension and is refused. So are inf
  // and nan, although the standard number conversions accept these words, and 1e99, which is
  // beyond the float range.
  const struct {
    const char* name;
    const char* file;
    std::string xml;
    std::vector<std::string> log;
  } cases[] = {
      {"descriptions but no decision", "g.cdl", "<ColorDecisionList><Description>x</Description></ColorDecisionList>",
       {E("<CExportXML::ReadAscCdl> <ColorDecision node not exists>")}},
      {"no element at all", "g.cdl", "<ColorDecisionList> <!-- nothing --> </ColorDecisionList>",
       {E("<CExportXML::ReadAscCdl> <ColorDecision node not exists>")}},
      {"prefixed decision only", "g.cdl",
       "<ColorDecisionList xmlns:cdl=\"urn:ASC:CDL:v1.01\"><cdl:ColorDecision/></ColorDecisionList>",
       {E("<CExportXML::ReadAscCdl> <ColorDecision node not exists>")}},
      {".cdl holding a collection", "g.cdl", "<ColorCorrectionCollection/>",
       {E("<CExportXML::ReadAscCdl> <ColorDecisionList node not exists>")}},
      {"prefixed root", "g.cdl", "<cdl:ColorDecisionList xmlns:cdl=\"urn:ASC:CDL:v1.01\"/>",
       {E("<CExportXML::ReadAscCdl> <ColorDecisionList node not exists>")}},
      {".ccc holding a list", "g.ccc", "<ColorDecisionList/>",
       {E("<CExportXML::ReadAscCdl> <ColorCorrectionCollection node not exists>")}},
      {"unknown extension", "g.xml", cdl("<SOPNode><Slope>2 2 2</Slope></SOPNode>"),
       {E("<CExportXML::ReadAscCdl> <unknown extension>")}},
      {"no extension", "cdl", cdl("<SOPNode><Slope>2 2 2</Slope></SOPNode>"),
       {E("<CExportXML::ReadAscCdl> <unknown extension>")}},
      {"offset of two values after a good slope", "g.cdl",
       cdl("<SOPNode><Slope>2 2 2</Slope><Offset>1 2</Offset></SOPNode>"),
       {E("<CExportXML::LoadSOP> <Value Num isn't 3>")}},
      {"four values", "g.cdl", cdl("<SOPNode><Power>1 1 1 1</Power></SOPNode>"),
       {E("<CExportXML::LoadSOP> <Value Num isn't 3>")}},
      {"comma separated", "g.cdl", cdl("<SOPNode><Power>1,1,1</Power></SOPNode>"),
       {E("<CExportXML::LoadSOP> <Value Num isn't 3>")}},
      {"empty slope", "g.cdl", cdl("<SOPNode><Slope/></SOPNode>"), {E("<CExportXML::LoadSOP> <pChildNode == NULL>")}},
      {"slope starting with an element", "g.cdl", cdl("<SOPNode><Slope><b/>1 1 1</Slope></SOPNode>"), {}},
      {"a value that is no number", "g.cdl", cdl("<SOPNode><Slope>1 x 1</Slope></SOPNode>"),
       {E("<CExportXML::LoadSOP> <exception>")}},
      {"infinite values", "g.cdl", cdl("<SOPNode><Slope>inf inf inf</Slope></SOPNode>"),
       {E("<CExportXML::LoadSOP> <exception>")}},
      {"out of float range", "g.cdl", cdl("<SOPNode><Slope>1e99 1 1</Slope></SOPNode>"),
       {E("<CExportXML::LoadSOP> <exception>")}},
      {"empty saturation after a good slope", "g.cdl",
       cdl("<SOPNode><Slope>2 2 2</Slope></SOPNode><SatNode><Saturation/></SatNode>"),
       {E("<CExportXML::LoadSaturation> <pChildNode == NULL>")}},
      {"saturation holding an element", "g.cdl", cdl("<SatNode><Saturation><v>1</v></Saturation></SatNode>"),
       {E("<CExportXML::LoadSaturation> <Saturation not exists>")}},
      {"saturation of two values", "g.cdl", cdl("<SatNode><Saturation>1 2</Saturation></SatNode>"),
       {E("<CExportXML::LoadSaturation> <exception>")}},
      {"saturation nan", "g.ccc",
       "<ColorCorrectionCollection><ColorCorrection><SatNode><Saturation>nan</Saturation></SatNode>"
       "</ColorCorrection></ColorCorrectionCollection>",
       {E("<CExportXML::LoadSaturation> <exception>")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = dir_ / c.file;
    WriteFile(path, c.xml);
    ColorCorrection cc = kBefore;
    // Starts as success, so the failure code can only come from the call.
    corvel::RESULT result = rc::OK;
    const auto log = LogLines([&] { result = ReadAscCdlFile(W(path).c_str(), &cc); });
    EXPECT_EQ(result, rc::FAIL);
    // In some cases a slope of 2 2 2 has been parsed before a later element fails, so the reader
    // has to hold values back from the caller's record until the whole document has loaded.
    EXPECT_EQ(Values(cc), Values(kBefore));
    EXPECT_EQ(log, c.log);
    // Many cases share the name g.cdl, so the file is removed and the next case starts from an
    // empty folder.
    fs::remove(path);
  }
}

// Shows two layers of checking: the free functions answer a null argument with INVALID_ARG and log
// nothing, while the class methods check again for direct callers, log one line and return false.
TEST_F(ExportXml, NullArgumentsAndMissingFiles) {
  ColorCorrection cc = kBefore;
  // Nothing creates this file, so one path serves both the null checks and the read of a missing
  // file.
  const std::wstring path = W(dir_ / "missing.cdl");
  std::vector<std::string> log = LogLines([&] {
    EXPECT_EQ(ReadAscCdlFile(nullptr, &cc), rc::INVALID_ARG);
    EXPECT_EQ(ReadAscCdlFile(path.c_str(), nullptr), rc::INVALID_ARG);
    EXPECT_EQ(WriteAscCdlFile(nullptr, &cc), rc::INVALID_ARG);
    EXPECT_EQ(WriteAscCdlFile(path.c_str(), nullptr), rc::INVALID_ARG);
  });
  EXPECT_TRUE(log.empty());  // the interface refuses before any document work
  log = LogLines([&] {
    CExportXML document;
    EXPECT_FALSE(document.ReadAscCdl(nullptr, &cc));
    EXPECT_FALSE(document.WriteAscCdl(path.c_str(), nullptr));
  });
  EXPECT_EQ(log, (std::vector<std::string>{E("<CExportXML::ReadAscCdl> <pPath || pCC == NULL>"),
                                           E("<CExportXML::WriteAscCdl> <pPath || pCC == NULL>")}));
  // A missing file is an ordinary failure and not a bad argument, so the code is FAIL, and the
  // record still keeps its values.
  EXPECT_EQ(ReadAscCdlFile(path.c_str(), &cc), rc::FAIL);
  EXPECT_EQ(Values(cc), Values(kBefore));
}

// A write that cannot produce a good document leaves what was at the path.
TEST_F(ExportXml, FailedWritesLeaveTheFile) {
  const ColorCorrection grade = Grade({1, 1, 1, 0, 0, 0, 1, 1, 1, 1});
  // Text the writer would not produce, so a changed, emptied or replaced file shows in a plain
  // comparison.
  const std::string original = "<keep>me</keep>\n";
  const struct {
    const char* name;
    const char* file;
    // The grade to write. The bad ones hold a single NaN or infinite value among good ones, and it
    // has to be found before the target file is touched.
    ColorCorrection cc;
    std::string log;
  } cases[] = {
      {"unknown extension", "grade.xml", grade, E("<CExportXML::WriteAscCdl> <unknown extension>")},
      {"no extension", "grade", grade, E("<CExportXML::WriteAscCdl> <unknown extension>")},
      {"value not finite", "grade.cdl", Grade({1, 1, 1, 0, NAN, 0, 1, 1, 1, 1}),
       E("<CExportXML::StoreColorCorrection> <value is not finite>")},
      {"infinite saturation", "grade.ccc", Grade({1, 1, 1, 0, 0, 0, 1, 1, 1, INFINITY}),
       E("<CExportXML::StoreColorCorrection> <value is not finite>")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = dir_ / c.file;
    WriteFile(path, original);
    corvel::RESULT result = rc::OK;
    const auto log = LogLines([&] { result = WriteAscCdlFile(W(path).c_str(), &c.cc); });
    // The code is the same whether the cause is the file name or a value; the log line is what
    // tells the causes apart.
    EXPECT_EQ(result, rc::FILE_OPERATION);
    EXPECT_EQ(ReadFile(path), original);
    EXPECT_EQ(log, std::vector<std::string>{c.log});
  }
  // A folder that does not exist: nothing is created.
  const fs::path nowhere = dir_ / "no" / "grade.cdl";
  // The grade is valid here, so the missing folder is the only cause of failure, and the writer
  // must not create that folder to succeed.
  EXPECT_EQ(WriteAscCdlFile(W(nowhere).c_str(), &grade), rc::FILE_OPERATION);
  EXPECT_FALSE(fs::exists(nowhere.parent_path()));
  // No temporary file is left beside a failed target.
  for (const auto& entry : fs::directory_iterator(dir_.path())) {
    // These four names are the targets used in the loop above; another name in the folder would be
    // something the writer left behind.
    EXPECT_TRUE(entry.path().filename() == "grade.xml" || entry.path().filename() == "grade" ||
                entry.path().filename() == "grade.cdl" || entry.path().filename() == "grade.ccc")
        << entry.path();
  }
}

// A file named only ".cdl" has no stem: the optional id is left out and the
// document still reads back.
TEST_F(ExportXml, EmptyStemLeavesIdOut) {
  const ColorCorrection grade = Grade({1.5f, 1, 1, 0, 0, 0, 1, 1, 1, 0.5f});
  // std::filesystem itself sees .cdl as a stem without an extension, so code that asked
  // path::extension here would get an empty text. Writer and reader still have to take the name as
  // the .cdl kind with an empty stem.
  const fs::path path = dir_ / ".cdl";
  ASSERT_EQ(WriteAscCdlFile(W(path).c_str(), &grade), rc::OK);
  const std::string text = ReadFile(path);
  EXPECT_NE(text.find("<ColorCorrection>"), std::string::npos) << text;
  // An id attribute with an empty value would be wrong too, so the attribute name must not occur
  // in the file.
  EXPECT_EQ(text.find("id="), std::string::npos) << text;
  ColorCorrection back = kBefore;
  ASSERT_EQ(ReadAscCdlFile(W(path).c_str(), &back), rc::OK);
  EXPECT_EQ(Values(back), Values(grade));
}

// Outside documents that try to reach files, grow without bound, nest
// deeply, stop half-way or are no XML must fail (or load nothing they should
// not) without harm.
TEST_F(ExportXml, HostileDocumentsFailCleanly) {
  // The file holds a valid slope on purpose: if the reader followed the external entity, the slope
  // would become 2 2 2 and the read would succeed, which the failure expected below rules out.
  const fs::path secret = dir_ / "secret.txt";
  WriteFile(secret, "2 2 2");
  // Builds entities a to j, where each after the first holds ten references to the one before.
  // Entity a is 6 characters with three values, so j would unfold to 3 * 10^9 values in about 6 GB
  // of text; the read has to give up long before that.
  std::string laughs = "<?xml version=\"1.0\"?><!DOCTYPE ColorDecisionList [<!ENTITY a \"1 1 1 \">";
  for (int i = 1; i < 10; ++i) {
    const std::string prev(1, static_cast<char>('a' + i - 1));
    laughs += "<!ENTITY " + std::string(1, static_cast<char>('a' + i)) + " \"";
    for (int k = 0; k < 10; ++k) laughs += "&" + prev + ";";
    laughs += "\">";
  }
  laughs += "]><ColorDecisionList><ColorDecision><ColorCorrection><SOPNode><Slope>&j;</Slope></SOPNode>"
            "</ColorCorrection></ColorDecision></ColorDecisionList>";
  // Nests 100000 unknown elements inside SOPNode and puts a good slope after them. The read must
  // step over them and still find the slope, so code that walks the tree by plain recursion could
  // run out of stack here.
  std::string deep = "<ColorDecisionList><ColorDecision><ColorCorrection><SOPNode>";
  for (int i = 0; i < 100000; ++i) deep += "<x>";
  for (int i = 0; i < 100000; ++i) deep += "</x>";
  deep += "<Slope>2 2 2</Slope></SOPNode></ColorCorrection></ColorDecision></ColorDecisionList>";
  // A good document used three times: behind a reference to an external DTD, where it still has to
  // load, and cut short at two places, where it must fail.
  const std::string full =
      "<ColorDecisionList><ColorDecision><ColorCorrection><SOPNode><Slope>2 2 2</Slope><Offset>0 0 0</Offset>"
      "</SOPNode></ColorCorrection></ColorDecision></ColorDecisionList>";
  // One value of 1048576 digits followed by two good ones. The count of three is right, so it is
  // the number conversion that has to refuse it as beyond the float range.
  std::string hugeNumber = "<ColorDecisionList><ColorDecision><ColorCorrection><SOPNode><Slope>" +
                           std::string(1 << 20, '7') + " 1 1</Slope></SOPNode></ColorCorrection></ColorDecision>"
                           "</ColorDecisionList>";
  // Here each value is good but there are 200000 where three are wanted, so the count must make
  // the read fail.
  std::string manyValues = "<ColorDecisionList><ColorDecision><ColorCorrection><SOPNode><Slope>";
  for (int i = 0; i < 200000; ++i) manyValues += "1 ";
  manyValues += "</Slope></SOPNode></ColorCorrection></ColorDecision></ColorDecisionList>";

  const struct {
    const char* name;
    // A std::string and not a C string, because the case without XML starts with a zero byte and
    // needs its length given: 4 raw bytes, the 7 letters of garbage and 1 more make 12.
    std::string xml;
    bool loads;  // a harmless document that reads; otherwise the read fails
  } cases[] = {
      {"external entity", "<!DOCTYPE ColorDecisionList [<!ENTITY s SYSTEM \"file://" + secret.string() +
                              "\">]><ColorDecisionList><ColorDecision><ColorCorrection><SOPNode><Slope>&s;</Slope>"
                              "</SOPNode></ColorCorrection></ColorDecision></ColorDecisionList>",
       false},
      {"external DTD", "<!DOCTYPE ColorDecisionList SYSTEM \"" + secret.string() + "\">" + full, true},
      {"entity expansion", laughs, false},
      {"deep nesting", deep, true},
      {"truncated", full.substr(0, full.size() / 2), false},
      {"truncated inside a value", full.substr(0, full.find("2 2") + 2), false},
      {"empty file", "", false},
      {"no XML", std::string("\x00\xff\xfe\x01garbage\x7f", 12), false},
      {"huge number", hugeNumber, false},
      {"many values", manyValues, false},
      {"undeclared prefix", "<ColorDecisionList><a:b/></ColorDecisionList>", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = dir_ / "hostile.cdl";
    WriteFile(path, c.xml);
    ColorCorrection cc = kBefore;
    const bool ok = CExportXML().ReadAscCdl(W(path).c_str(), &cc);
    // Both documents that load give the slope 2 2 2, so one channel tells whether the real content
    // was read. The others must leave the 7.5 values in place, with no partial load.
    if (c.loads) {
      EXPECT_TRUE(ok);
      EXPECT_EQ(cc.slope[0], 2.0f);
    } else {
      EXPECT_FALSE(ok);
      EXPECT_EQ(Values(cc), Values(kBefore));
    }
  }
}

// One object shared by several threads: each read fills its own caller's
// record with its own file's values.
TEST_F(ExportXmlThreaded, SharedObjectKeepsReadsApart) {
  constexpr int kThreads = 4;
  std::vector<fs::path> paths;
  for (int t = 0; t < kThreads; ++t) {
    // Thread t gets a file with 1 + t in all ten fields, so thread 2 must see 3.0 everywhere.
    // Whole numbers survive the three-decimal text exactly, which allows the plain comparisons
    // below.
    const float v = 1.0f + static_cast<float>(t);
    const ColorCorrection grade = Grade({v, v, v, v, v, v, v, v, v, v});
    // Odd threads read a .ccc and even ones a .cdl, so both root forms pass through the shared
    // object at the same time.
    paths.push_back(dir_ / ("grade" + std::to_string(t) + (t % 2 ? ".ccc" : ".cdl")));
    ASSERT_EQ(WriteAscCdlFile(W(paths.back()).c_str(), &grade), rc::OK);
  }
  CExportXML shared;
  // The workers may count at the same moment, hence atomic; the total is read after the joins.
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The thread number is copied because the loop goes on changing it while the thread runs. The
    // rest is captured by reference and stays alive until the joins below.
    threads.emplace_back([&, t] {
      const std::wstring path = W(paths[t]);
      for (int i = 0; i < 25; ++i) {
        ColorCorrection cc = kBefore;
        // Checking saturation against the expected number and the last slope against saturation
        // catches both a foreign value and a record mixed from two files.
        if (!shared.ReadAscCdl(path.c_str(), &cc) || cc.saturation != 1.0f + static_cast<float>(t) ||
            cc.slope[2] != cc.saturation) {
          ++wrong;
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
}
