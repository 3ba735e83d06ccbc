// Flushing queued edits into a sidecar: per-item results compared with golden
// documents in canonical form (xmllint --c14n), edits the document cannot
// take, sidecars that cannot be read or written (read-only mount, full file
// system), block 1 after the flush and the lastUpdate stamp in several zones.
#include "NrtEditTestAccess.h"
#include "NrtLogText.h"
#include "NrtMetaTest.h"

#include <fendrel/ResultCodes.h>
#include "TestSupport.h"
#include "nrt/NrtFlush.h"
#include "nrt/XMLParser.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using corvel::CLIP_INFO;
using corvel::CTimecode;
using corvel::RESULT;
using nrt_test::LogLines;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;
namespace rc = corvel::rc;

namespace {


// The clip starts at 10:00:00:00 (23.98p, frame mode 24).
constexpr corvel::FRAMEMODE kMode = corvel::FRAMEMODE_23_976;
// Counted in whole frames at 24 per second of time code: 10 * 3600 * 24 = 864000. Point() adds
// frame offsets to this number, and the sidecar stores marks and key frames as the offset alone.
constexpr std::uint32_t kStart = 10u * 3600u * 24u;

// Root children of a camera-written sidecar, in the camera's order.
const std::string kTarget =
    R"(<TargetMaterial umidRef="060A2B340101010501010D43130000000D7E4F2A0A5005D5080046020117A5C6"/>)";
// Has to agree with the 240 frames that SidecarClip puts into block 0.
const std::string kDuration = R"(<Duration value="240"/>)";
// The table covers the same 240 frames as Duration: entry 0 is the start and entry 239 the last
// frame. The digits run frames, seconds, minutes, hours, so 23090010 is 10:00:09:23, and 9 * 24 +
// 23 = 239.
const std::string kLtc = R"(<LtcChangeTable tcFps="24" halfStep="false">
    <LtcChange frameCount="0" status="increment" value="00000010"/>
    <LtcChange frameCount="239" status="end" value="23090010"/>
  </LtcChangeTable>)";
const std::string kCreation = R"(<CreationDate value="2023-05-01T09:04:07+02:00"/>)";
// Same instant as CreationDate and as the default root stamp. The golden documents expect this
// element to keep its value through a flush while the root's attribute changes.
const std::string kLastUpdate = R"(<LastUpdate value="2023-05-01T09:04:07+02:00"/>)";
const std::string kUbit = R"(<TypicalUbit value="00000000"/>)";
// Frame 12 is used by no edit in the tests, so a KeyFrame that still says 12 after a flush was not
// edited.
const std::string kKeyFrame = R"(<KeyFrame frameCount="12"/>)";
const std::string kVideo = R"(<VideoFormat>
    <VideoRecPort port="DIRECT"/>
    <VideoFrame videoCodec="K90RAWHQ_4096_2160" captureFps="23.98p" formatFps="23.98p"/>
    <VideoLayout pixel="4096" numOfVerticalLine="2160" aspectRatio="17:9" pixelAspect="1:1"/>
  </VideoFormat>)";
const std::string kAudio = R"(<AudioFormat numOfChannel="2">
    <AudioRecPort port="DIRECT" audioCodec="LPCM24" trackDst="CH1"/>
    <AudioRecPort port="DIRECT" audioCodec="LPCM24" trackDst="CH2"/>
  </AudioFormat>)";
const std::string kDevice = R"(<Device manufacturer="Tervalo" modelName="K90" serialNo="10042"/>)";
const std::string kDescription = R"(<Description>old text</Description>)";
const std::string kRecording = R"(<RecordingMode type="normal" cacheRec="false"/>)";
const std::string kAcquisition = R"(<AcquisitionRecord>
    <Group name="CameraUnitMetadataSet"><Item name="ISOSensitivity" value="800"/></Group>
  </AcquisitionRecord>)";
// Holds Scene and Circle and no other item. Tests rely on that: setting Circle changes a Meta in
// place, setting MarkIn appends one, and removing Take or Production finds nothing to remove.
const std::string kUser = R"(<UserDescriptiveMetadata>
    <Meta name="Scene" content="4"/>
    <Meta name="Circle" content="false"/>
  </UserDescriptiveMetadata>)";
// The cdl prefix is declared on the root and not here. The id on ColorCorrection lets a test see
// that a new grade rewrites the numbers inside the existing element instead of replacing the
// element.
const std::string kExtended = R"(<ExtendedContents>
    <cdl:ColorCorrectionCollection>
      <cdl:ColorCorrection id="cc">
        <cdl:SOPNode>
          <cdl:Slope>1.0 1.0 1.0</cdl:Slope>
          <cdl:Offset>0.0 0.0 0.0</cdl:Offset>
          <cdl:Power>1.0 1.0 1.0</cdl:Power>
        </cdl:SOPNode>
        <cdl:SatNode><cdl:Saturation>1.0</cdl:Saturation></cdl:SatNode>
      </cdl:ColorCorrection>
    </cdl:ColorCorrectionCollection>
  </ExtendedContents>)";

using Children = std::vector<std::string>;

// The basic layout: every element the camera writes.
Children Full() {
  // The order matters, because new elements are placed relative to their neighbours and the golden
  // comparison is sensitive to the order of children.
  return {kTarget, kDuration, kLtc, kCreation, kLastUpdate, kUbit, kKeyFrame, kVideo, kAudio, kDevice,
          kDescription, kRecording, kAcquisition, kUser, kExtended};
}

// Matches by the complete text of a child, so pass the same constant the list was built from.
// Every equal copy goes, and a text that is not in the list is ignored without a sign.
Children Without(Children children, std::initializer_list<std::string> drop) {
  for (const std::string& d : drop) children.erase(std::remove(children.begin(), children.end(), d), children.end());
  return children;
}

// Replaces the first equal child with the given ones, in order, at the same position. Several
// entries in `to` serve to duplicate an element or to put a new one beside its anchor: Replace(c,
// kUbit, {kUbit, x}) inserts x after TypicalUbit.
Children Replace(Children children, const std::string& from, std::initializer_list<std::string> to) {
  auto it = std::find(children.begin(), children.end(), from);
  // Without the throw, a row naming an absent child would quietly test the unchanged document.
  if (it == children.end()) throw std::logic_error("no such child");
  // erase() invalidates the old iterator and returns the position of the next child, which is
  // where the replacements must go.
  it = children.erase(it);
  children.insert(it, to);
  return children;
}

// A whole sidecar; `stamp` is the root's lastUpdate.
std::string Sidecar(const Children& children, const std::string& stamp = "2023-05-01T09:04:07+02:00") {
  // The cdl namespace is declared on the root because kExtended uses the prefix without declaring
  // it; a document without it would not be namespace-well-formed.
  std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  text += R"(<NonRealTimeMeta xmlns="urn:schemas-tervalo:nonRealTimeMeta" xmlns:cdl="urn:ASC:CDL:v1.01" lastUpdate=")" +
          stamp + "\">\n";
  for (const std::string& c : children) text += "  " + c + "\n";
  return text + "</NonRealTimeMeta>\n";
}

// Runs a command and returns its standard output.
std::string Output(const std::string& command, int* status) {
  // Only standard output is collected. The status is the raw one from pclose(), where 0 means a
  // normal exit with code 0, and -1 means that the command could not be started.
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) {
    *status = -1;
    return out;
  }
  char buf[4096];
  // fread() may return less than a full buffer before the end, so the loop goes on until it gets 0
  // and appends just the bytes received.
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, n);
  *status = ::pclose(pipe);
  return out;
}

// Canonical XML of a document text, by xmllint, blank-only text nodes
// dropped (the writer re-indents the document).
std::string Canonical(const TempDir& dir, const std::string& text) {
  // The scratch file is overwritten by each call and stays in the folder. A test that also
  // compares the folder's listing must not use the clip's own folder here without counting this
  // file.
  const fs::path p = dir / "canonical-input.xml";
  WriteFile(p, text);
  int status = 0;
  // Canonical form sorts attributes, writes empty elements as start and end tags and drops
  // repeated namespace declarations. The golden texts can therefore say name before content
  // although the writer puts content first. The order of elements and the text inside them still
  // count.
  std::string out = Output("xmllint --noblanks --c14n '" + p.string() + "'", &status);
  // Not fatal: the caller still gets whatever xmllint printed. Two refused documents could then
  // compare equal, but the test has already failed here.
  EXPECT_EQ(status, 0) << "xmllint refused:\n" << text;
  return out;
}

// "YYYY-MM-DDThh:mm:ss" then "Z" or "+hh:mm" / "-hh:mm".
bool IsStampForm(const std::string& s) {
  // In a pattern, d stands for one digit and any other character for itself. This checks the shape
  // and not the value: 9999-99-99T99:99:99Z would pass, so callers also compare the stamp with the
  // time of the flush.
  const std::string digits = "0123456789";
  auto form = [&](const std::string& pattern) {
    if (s.size() != pattern.size()) return false;
    for (std::size_t i = 0; i < s.size(); ++i) {
      if (pattern[i] == 'd' ? digits.find(s[i]) == std::string::npos : pattern[i] != s[i]) return false;
    }
    return true;
  };
  return form("dddd-dd-ddTdd:dd:ddZ") || form("dddd-dd-ddTdd:dd:dd+dd:dd") || form("dddd-dd-ddTdd:dd:dd-dd:dd");
}

// The root's lastUpdate value of a written sidecar.
std::string RootStamp(const std::string& text) {
  // Searches the text instead of parsing it, so the exact bytes of the stamp are returned. An
  // empty string means that there is no root or no such attribute on it, and it then fails
  // IsStampForm.
  const std::size_t root = text.find("<NonRealTimeMeta");
  if (root == std::string::npos) return {};
  const std::string key = " lastUpdate=\"";
  const std::size_t at = text.find(key, root);
  // The attribute has to start before the root tag's first closing bracket; a match further on
  // belongs to some other element.
  if (at == std::string::npos || at > text.find('>', root)) return {};
  const std::size_t from = at + key.size();
  return text.substr(from, text.find('"', from) - from);
}

// A sidecar on disk with its model: block 1 read from the file, block 0 set
// as the clip file's reader would (start time code and duration).
class SidecarClip {
 public:
  // With no folder given, the sidecar goes into the object's own temporary folder. A test that
  // needs a special file system passes its mount point and has to keep that mount alive longer
  // than this object.
  explicit SidecarClip(const std::string& text, fs::path folder = {}) {
    m_path = (folder.empty() ? m_dir.path() : folder) / "C0001M01.xml";
    WriteFile(m_path, text);
    // Block 0 must be filled before the read below, since the sidecar gives points as frame counts
    // from the clip's start: content 24 stands for Point(24), which is 10:00:01:00.
    CLIP_INFO& clip = CNrtEditTestAccess::Block(m_meta, 0);
    clip.bValid = true;
    clip.ltcStart = CTimecode(kStart, kMode);
    clip.duration = CTimecode(240, kMode);
    // The result is stored because a fatal gtest assertion cannot be used in a constructor. Tests
    // that depend on block 1 begin with ASSERT_TRUE(clip.read()).
    m_read = m_meta.Read(corvel::METADATATYPE_NRT_XML, m_path.wstring(), nullptr);
  }
  CNrtMeta& meta() { return m_meta; }
  const fs::path& path() const { return m_path; }
  const TempDir& dir() const { return m_dir; }
  bool read() const { return m_read; }
  std::wstring wpath() const { return m_path.wstring(); }
  RESULT Flush() { return m_meta.Flush(m_path.wstring()); }

 private:
  // Declared before m_path, which is built from it, and destroyed after the model.
  TempDir m_dir;
  fs::path m_path;
  CNrtMeta m_meta;
  bool m_read = false;
};

// The time code of the clip's frame number `offset`, counted from 0: Point(30) is frame 864030, or
// 10:00:01:06.
CTimecode Point(std::uint32_t offset) { return CTimecode(kStart + offset, kMode); }

// Gives the three colour channels the same numbers, which is why the golden documents repeat each
// value three times.
corvel::ColorCorrection Grade(float s, float o, float p, float sat) {
  corvel::ColorCorrection cc;
  for (int i = 0; i < 3; ++i) {
    cc.slope[i] = s;
    cc.offset[i] = o;
    cc.power[i] = p;
  }
  cc.saturation = sat;
  return cc;
}

// Files of a folder by name.
std::set<std::string> Listing(const fs::path& dir) {
  // A set makes the comparison independent of the order in which the directory is read. Subfolders
  // are listed too.
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

}  // namespace

// ---- Golden documents, one or a few edits each ----

TEST(NrtFlush, EachItemEditsItsPartOfTheDocument) {
  if (!testsupport::HaveTool("xmllint")) GTEST_SKIP() << "xmllint not installed";
  const std::string newKeyFrame = R"(<KeyFrame frameCount="30"/>)";
  const std::string ubit2 = R"(<TypicalUbit value="11111111"/>)";
  // Expected form of a collection made from nothing: it declares the cdl prefix itself and its
  // ColorCorrection has no id. Numbers carry three decimals.
  const std::string newCdl = R"(<ExtendedContents>
    <cdl:ColorCorrectionCollection xmlns:cdl="urn:ASC:CDL:v1.01">
      <cdl:ColorCorrection>
        <cdl:SOPNode>
          <cdl:Slope>1.200 1.200 1.200</cdl:Slope>
          <cdl:Offset>-0.012 -0.012 -0.012</cdl:Offset>
          <cdl:Power>0.250 0.250 0.250</cdl:Power>
        </cdl:SOPNode>
        <cdl:SatNode><cdl:Saturation>0.900</cdl:Saturation></cdl:SatNode>
      </cdl:ColorCorrection>
    </cdl:ColorCorrectionCollection>
  </ExtendedContents>)";
  // The offset -0.0123 has one digit more than is written, so the expected text is -0.012. The
  // others only gain zeros: 1.2 becomes 1.200.
  const corvel::ColorCorrection grade = Grade(1.2f, -0.0123f, 0.25f, 0.9f);

  // `input` and `expected` are complete lists of root children, so a row also fails when an edit
  // disturbs something it should not touch.
  struct Row {
    const char* what;
    Children input;
    std::function<void(CNrtMeta&)> edit;
    Children expected;
  };
  // The rows pin down where new elements go. KeyFrame follows TypicalUbit, else LastUpdate, else
  // CreationDate. Description precedes RecordingMode, else AcquisitionRecord, else comes last. An
  // anchor that occurs twice is passed over for the next choice. User metadata goes before
  // ExtendedContents, or last when there is none.
  const Row rows[] = {
      {"key frame goes after TypicalUbit", Without(Full(), {kKeyFrame}),
       [](CNrtMeta& m) {
         // The local time code is gone before the flush runs, so the setter has to take the value
         // and not keep the pointer. Frame 864030 minus the start 864000 gives the expected
         // frameCount of 30.
         const CTimecode t = Point(30);
         m.SetIndexPicture(&t);
       },
       Replace(Without(Full(), {kKeyFrame}), kUbit, {kUbit, newKeyFrame})},
      {"key frame: TypicalUbit twice, so after LastUpdate", Replace(Without(Full(), {kKeyFrame}), kUbit, {kUbit, ubit2}),
       [](CNrtMeta& m) {
         // Two TypicalUbit elements give no single position, so the key frame goes after
         // LastUpdate, which puts it ahead of both of them.
         const CTimecode t = Point(30);
         m.SetIndexPicture(&t);
       },
       Replace(Without(Full(), {kKeyFrame}), kUbit, {newKeyFrame, kUbit, ubit2})},
      {"key frame: only CreationDate", Without(Full(), {kKeyFrame, kUbit, kLastUpdate}),
       [](CNrtMeta& m) {
         // With TypicalUbit and LastUpdate both gone, CreationDate is the last anchor left. The
         // other table below shows that without it the edit is dropped.
         const CTimecode t = Point(30);
         m.SetIndexPicture(&t);
       },
       Replace(Without(Full(), {kKeyFrame, kUbit, kLastUpdate}), kCreation, {kCreation, newKeyFrame})},
      {"key frame changed in place", Full(),
       [](CNrtMeta& m) {
         // The document already has a KeyFrame, so its frameCount changes from 12 to 30 and the
         // element keeps its position.
         const CTimecode t = Point(30);
         m.SetIndexPicture(&t);
       },
       Replace(Full(), kKeyFrame, {newKeyFrame})},
      {"key frame removed", Full(),
       [](CNrtMeta& m) {
         // A default-constructed time code is not valid, and setting such a value asks for the
         // element to be removed.
         const CTimecode t;
         m.SetIndexPicture(&t);
       },
       Without(Full(), {kKeyFrame})},
      {"description goes before RecordingMode", Without(Full(), {kDescription}),
       [](CNrtMeta& m) { m.SetDescription(L"Dock at dawn & <wide>"); },
       Replace(Without(Full(), {kDescription}), kRecording,
               {"<Description>Dock at dawn &amp; &lt;wide&gt;</Description>", kRecording})},
      {"description: RecordingMode twice, so before AcquisitionRecord",
       Replace(Without(Full(), {kDescription}), kRecording, {kRecording, kRecording}),
       [](CNrtMeta& m) { m.SetDescription(L"new"); },
       Replace(Without(Full(), {kDescription}), kRecording,
               {kRecording, kRecording, "<Description>new</Description>"})},
      {"description without anchors is the last child",
       Without(Full(), {kDescription, kRecording, kAcquisition, kUser, kExtended}),
       [](CNrtMeta& m) { m.SetDescription(L"new"); },
       Replace(Without(Full(), {kDescription, kRecording, kAcquisition, kUser, kExtended}), kDevice,
               {kDevice, "<Description>new</Description>"})},
      {"description replaced", Full(), [](CNrtMeta& m) { m.SetDescription(L"\u6f22\u5b57 and more"); },
       Replace(Full(), kDescription, {"<Description>\u6f22\u5b57 and more</Description>"})},
      {"description removed", Full(), [](CNrtMeta& m) { m.SetDescription(L""); }, Without(Full(), {kDescription})},
      {"description removal without one", Without(Full(), {kDescription}),
       [](CNrtMeta& m) { m.SetDescription(L""); }, Without(Full(), {kDescription})},
      {"video layout attributes", Full(),
       [](CNrtMeta& m) {
         // Three edits to one element in a single flush. 4096 / 1716 with square pixels is 2.387,
         // written as 2.39:1. The unknown pixel aspect removes its attribute, and flip is added
         // where there was none.
         const corvel::NRT_PICTURE_SIZE size{4096, 1716};
         const corvel::NRT_PIXEL_RATIO ratio{1, 1};
         m.SetAspectRatio(&size, &ratio);
         m.SetPixelAspect(corvel::PIXEL_ASPECT_UNKNOWN);
         m.SetFlipType(corvel::FLIP_TYPE_HORIZONTAL);
       },
       Replace(Full(), kVideo, {R"(<VideoFormat>
    <VideoRecPort port="DIRECT"/>
    <VideoFrame videoCodec="K90RAWHQ_4096_2160" captureFps="23.98p" formatFps="23.98p"/>
    <VideoLayout pixel="4096" numOfVerticalLine="2160" aspectRatio="2.39:1" flip="horizontal"/>
  </VideoFormat>)"})},
      {"pixel aspect set, aspect ratio removed", Full(),
       [](CNrtMeta& m) {
         // A height of 0 allows no ratio to be formed, so this request removes the aspectRatio
         // attribute. The other attributes of VideoLayout stay as they are.
         m.SetPixelAspect(corvel::PIXEL_ASPECT_1_3_1);
         const corvel::NRT_PICTURE_SIZE size{1920, 0};
         const corvel::NRT_PIXEL_RATIO ratio{1, 1};
         m.SetAspectRatio(&size, &ratio);
       },
       Replace(Full(), kVideo, {R"(<VideoFormat>
    <VideoRecPort port="DIRECT"/>
    <VideoFrame videoCodec="K90RAWHQ_4096_2160" captureFps="23.98p" formatFps="23.98p"/>
    <VideoLayout pixel="4096" numOfVerticalLine="2160" pixelAspect="1.3:1"/>
  </VideoFormat>)"})},
      {"user item changed in place, another appended", Full(),
       [](CNrtMeta& m) {
         // Covers both ways into an existing parent: Circle has a Meta, whose content is replaced
         // in place, while MarkIn has none and is appended after the last one. Scene, which is not
         // edited, must survive.
         m.SetCircle(L"true");
         const CTimecode in = Point(24);
         m.SetMarkIn(&in);
       },
       Replace(Full(), kUser, {R"(<UserDescriptiveMetadata>
    <Meta name="Scene" content="4"/>
    <Meta name="Circle" content="true"/>
    <Meta name="MarkIn" content="24"/>
  </UserDescriptiveMetadata>)"})},
      {"user metadata created before ExtendedContents", Without(Full(), {kUser}),
       [](CNrtMeta& m) { m.SetCircle(L"true"); },
       Replace(Without(Full(), {kUser}), kExtended,
               {R"(<UserDescriptiveMetadata><Meta name="Circle" content="true"/></UserDescriptiveMetadata>)", kExtended})},
      {"user metadata created as the last child", Without(Full(), {kUser, kExtended}),
       [](CNrtMeta& m) { m.SetReel(L"A001"); },
       Replace(Without(Full(), {kUser, kExtended}), kAcquisition,
               {kAcquisition, R"(<UserDescriptiveMetadata><Meta name="Reel" content="A001"/></UserDescriptiveMetadata>)"})},
      {"last user item removed with its parent",
       Replace(Full(), kUser, {R"(<UserDescriptiveMetadata><Meta name="Circle" content="true"/></UserDescriptiveMetadata>)"}),
       [](CNrtMeta& m) { m.SetCircle(L""); }, Without(Full(), {kUser})},
      {"removal of an item that is not there", Full(), [](CNrtMeta& m) { m.SetTake(L""); }, Full()},
      {"removal without user metadata creates none", Without(Full(), {kUser}),
       [](CNrtMeta& m) { m.SetTake(L""); }, Without(Full(), {kUser})},
      {"a foreign first child hides the matching Meta",
       Replace(Full(), kUser, {R"(<UserDescriptiveMetadata><Note/><Meta name="Circle" content="false"/></UserDescriptiveMetadata>)"}),
       [](CNrtMeta& m) { m.SetCircle(L"true"); },
       Replace(Full(), kUser, {R"(<UserDescriptiveMetadata><Note/><Meta name="Circle" content="false"/><Meta name="Circle" content="true"/></UserDescriptiveMetadata>)"})},
      {"grade into a new ExtendedContents", Without(Full(), {kExtended}),
       [&](CNrtMeta& m) { m.SetAscCdl(&grade); }, Replace(Without(Full(), {kExtended}), kUser, {kUser, newCdl})},
      {"grade into the existing ExtendedContents", Full(), [&](CNrtMeta& m) { m.SetAscCdl(&grade); },
       Replace(Full(), kExtended, {R"(<ExtendedContents>
    <cdl:ColorCorrectionCollection>
      <cdl:ColorCorrection id="cc">
        <cdl:SOPNode>
          <cdl:Slope>1.200 1.200 1.200</cdl:Slope>
          <cdl:Offset>-0.012 -0.012 -0.012</cdl:Offset>
          <cdl:Power>0.250 0.250 0.250</cdl:Power>
        </cdl:SOPNode>
        <cdl:SatNode><cdl:Saturation>0.900</cdl:Saturation></cdl:SatNode>
      </cdl:ColorCorrection>
    </cdl:ColorCorrectionCollection>
  </ExtendedContents>)"})},
  };

  // Each row gets a new folder, document and model, so nothing queued or written by one row can
  // reach the next.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    SidecarClip clip(Sidecar(row.input));
    ASSERT_TRUE(clip.read());
    row.edit(clip.meta());
    // The stamp has a resolution of one second, and the flush may cross into the next one. Taking
    // the time on both sides gives the range of seconds the stamp may lie in.
    const std::time_t before = std::time(nullptr);
    ASSERT_EQ(clip.Flush(), rc::OK);
    const std::time_t after = std::time(nullptr);

    const std::string written = ReadFile(clip.path());
    const std::string stamp = RootStamp(written);
    EXPECT_TRUE(IsStampForm(stamp)) << stamp;
    bool stampInWindow = false;
    for (std::time_t t = before; t <= after; ++t) {
      // The stamp is plain ASCII, so widening it character by character is enough for the
      // comparison. One matching second in the range suffices.
      stampInWindow |= corvel::nrt::LastUpdateTextAt(t) == std::wstring(stamp.begin(), stamp.end());
    }
    EXPECT_TRUE(stampInWindow) << stamp;
    // The expected document borrows the stamp just checked, so the time of the run cannot cause a
    // difference.
    EXPECT_EQ(Canonical(clip.dir(), Sidecar(row.expected, stamp)), Canonical(clip.dir(), written));
    bool modified = true;
    // IsModified answers FAIL when no edit is queued, so this shows that the flush emptied the
    // queue.
    EXPECT_EQ(clip.meta().IsModified(&modified), rc::FAIL);
  }
}

// ---- Edits the document cannot take ----

TEST(NrtFlush, EditTheDocumentCannotTakeIsDroppedAndLeavesTheFileAlone) {
  // Two layouts leave it open which one an edit means. The three VideoLayout edits have to refuse
  // this rather than change the first one.
  const std::string layout2 = R"(<VideoFormat>
    <VideoLayout pixel="4096" numOfVerticalLine="2160"/>
    <VideoLayout pixel="1920" numOfVerticalLine="1080"/>
  </VideoFormat>)";
  // The same namespace as cdl, bound to the prefix asc. The row using it expects the grade to be
  // dropped, so a document has to use the cdl prefix itself for its grade to be editable.
  const std::string otherPrefix = R"(<ExtendedContents>
    <asc:ColorCorrectionCollection xmlns:asc="urn:ASC:CDL:v1.01"><asc:ColorCorrection><asc:SOPNode>
      <asc:Slope>1 1 1</asc:Slope><asc:Offset>0 0 0</asc:Offset><asc:Power>1 1 1</asc:Power>
    </asc:SOPNode></asc:ColorCorrection></asc:ColorCorrectionCollection>
  </ExtendedContents>)";
  const corvel::ColorCorrection grade = Grade(1.0f, 0.0f, 1.0f, 1.0f);
  struct Row {
    const char* what;
    Children input;
    std::function<void(CNrtMeta&)> edit;
    // The complete log of the failed flush, in order: first the step's own reason, where it gives
    // one, then the line from FlushToDOM that names the dropped edit.
    std::vector<std::string> lines;
    bool userMetadataWritable = true;  // else the follow-up edit is a description
  };
  // An element that an edit has to change must occur exactly once; zero and two are refused with
  // the same message. Text with characters that XML 1.0 does not allow, such as U+0007 or U+001B,
  // is refused by the step as well.
  const Row rows[] = {
      {"two VideoLayout elements, aspect ratio", Replace(Full(), kVideo, {layout2}),
       [](CNrtMeta& m) {
         const corvel::NRT_PICTURE_SIZE size{1920, 1080};
         const corvel::NRT_PIXEL_RATIO ratio{1, 1};
         m.SetAspectRatio(&size, &ratio);
       },
       {E("<CNrtMeta::FlushAspectRatio> <The Number of VideoLayout Node isn't 1>"),
        E("<CNrtMeta::FlushToDOM> <edit dropped: aspectRatio>")}},
      {"two VideoLayout elements, pixel aspect", Replace(Full(), kVideo, {layout2}),
       [](CNrtMeta& m) { m.SetPixelAspect(corvel::PIXEL_ASPECT_2_1); },
       {E("<CNrtMeta::FlushPixelAspect> <The Number of VideoLayout Node isn't 1>"),
        E("<CNrtMeta::FlushToDOM> <edit dropped: pixelAspect>")}},
      {"two VideoLayout elements, flip", Replace(Full(), kVideo, {layout2}),
       [](CNrtMeta& m) { m.SetFlipType(corvel::FLIP_TYPE_VERTICAL); },
       {E("<CNrtMeta::FlushFlipType> <The Number of VideoLayout Node isn't 1>"),
        E("<CNrtMeta::FlushToDOM> <edit dropped: flip>")}},
      {"no VideoLayout at all", Without(Full(), {kVideo}),
       [](CNrtMeta& m) { m.SetFlipType(corvel::FLIP_TYPE_VERTICAL); },
       {E("<CNrtMeta::FlushFlipType> <The Number of VideoLayout Node isn't 1>"),
        E("<CNrtMeta::FlushToDOM> <edit dropped: flip>")}},
      {"no anchor for a new KeyFrame", Without(Full(), {kKeyFrame, kUbit, kLastUpdate, kCreation}),
       [](CNrtMeta& m) {
         // None of the three anchors exists, so no KeyFrame is created, and the count check that
         // follows finds zero elements. That is why this row logs two reasons before the drop.
         const CTimecode t = Point(3);
         m.SetIndexPicture(&t);
       },
       {E("<CNrtMeta::FlushKeyFrame> <can't find Before Node of KeyFrame>"),
        E("<CNrtMeta::FlushKeyFrame> <The Number of KeyFrame Node isn't 1>"),
        E("<CNrtMeta::FlushToDOM> <edit dropped: KeyFrame>")}},
      {"two KeyFrame elements", Replace(Full(), kKeyFrame, {kKeyFrame, kKeyFrame}),
       [](CNrtMeta& m) {
         // Both the old and the new frame number are usable here; the edit fails only because the
         // document has two elements that it could apply to.
         const CTimecode t = Point(3);
         m.SetIndexPicture(&t);
       },
       {E("<CNrtMeta::FlushKeyFrame> <The Number of KeyFrame Node isn't 1>"),
        E("<CNrtMeta::FlushToDOM> <edit dropped: KeyFrame>")}},
      {"two Description elements", Replace(Full(), kDescription, {kDescription, kDescription}),
       [](CNrtMeta& m) { m.SetDescription(L"x"); },
       {E("<CNrtMeta::FlushDescription> <The Number of Description Node isn't 1>"),
        E("<CNrtMeta::FlushToDOM> <edit dropped: Description>")}},
      {"a control character in a description", Full(), [](CNrtMeta& m) { m.SetDescription(L"bell\u0007"); },
       {E("<CNrtMeta::FlushDescription> <character not allowed in XML>"),
        E("<CNrtMeta::FlushToDOM> <edit dropped: Description>")}},
      {"a control character in a user item", Full(), [](CNrtMeta& m) { m.SetShot(L"\u001b[0m"); },
       {E("<CNrtMeta::FlushUserDescriptiveMetadata> <character not allowed in XML>"),
        E("<CNrtMeta::FlushToDOM> <edit dropped: Shot>")}},
      {"two ExtendedContents and no user metadata", Replace(Without(Full(), {kUser}), kExtended, {kExtended, kExtended}),
       [](CNrtMeta& m) { m.SetScene(L"5"); },
       {E("<CNrtMeta::FlushUserDescriptiveMetadata> <There are some ExtendedContents Nodes>"),
        E("<CNrtMeta::FlushUserDescriptiveMetadata> <The Number of UserDescriptiveMetadata Node isn't 1>"),
        E("<CNrtMeta::FlushToDOM> <edit dropped: Scene>")},
       false},
      {"CDL elements under another prefix", Replace(Full(), kExtended, {otherPrefix}),
       [&](CNrtMeta& m) { m.SetAscCdl(&grade); }, {E("<CNrtMeta::FlushToDOM> <edit dropped: cdl:ColorCorrection>")}},
      {"two ExtendedContents, grade", Replace(Full(), kExtended, {kExtended, kExtended}),
       [&](CNrtMeta& m) { m.SetAscCdl(&grade); },
       {E("<CNrtMeta::FlushExtendedContents> <The Number of ExtendedContents Node isn't 1>"),
        E("<CNrtMeta::FlushToDOM> <edit dropped: cdl:ColorCorrection>")}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const std::string original = Sidecar(row.input);
    SidecarClip clip(original);
    ASSERT_TRUE(clip.read());
    // A copy and not a reference, because the flush works on the same block and the old values are
    // needed afterwards.
    const CLIP_INFO before = CNrtEditTestAccess::Block(clip.meta(), 1);
    row.edit(clip.meta());

    RESULT result = 0;
    const auto lines = LogLines([&] { result = clip.Flush(); });
    EXPECT_EQ(result, rc::FAIL);
    EXPECT_EQ(lines, row.lines);
    // Byte for byte the same, not just equivalent: a refused edit must not even cause the document
    // to be re-indented.
    EXPECT_EQ(ReadFile(clip.path()), original);
    // The sidecar must be the only file in the folder, so a leftover temporary file would show
    // here.
    EXPECT_EQ(Listing(clip.dir().path()), std::set<std::string>{"C0001M01.xml"});
    const CLIP_INFO& after = CNrtEditTestAccess::Block(clip.meta(), 1);
    // Block 1 may change only together with the file. If it took the refused edit or a new stamp,
    // the model would disagree with the sidecar on disk.
    EXPECT_EQ(after.lastUpdate, before.lastUpdate);
    EXPECT_EQ(after.description, before.description);
    EXPECT_EQ(after.flip, before.flip);

    // The edit is gone, so the clip's next edit reaches the sidecar.
    EXPECT_TRUE(CNrtEditTestAccess::Queue(clip.meta()).empty());
    // The follow-up normally goes into the user metadata. In the row with two ExtendedContents and
    // no UserDescriptiveMetadata, creating that parent would fail again for the same reason, so a
    // description is used instead.
    if (row.userMetadataWritable) {
      ASSERT_EQ(clip.meta().SetCut(L"7"), rc::OK);
      ASSERT_EQ(clip.Flush(), rc::OK);
      // This compares raw text, so the attributes must be in the writer's order, content before
      // name.
      EXPECT_NE(ReadFile(clip.path()).find(R"(<Meta content="7" name="Cut"/>)"), std::string::npos);
      EXPECT_EQ(CNrtEditTestAccess::Block(clip.meta(), 1).cut, L"7");
    } else {
      ASSERT_EQ(clip.meta().SetDescription(L"seven"), rc::OK);
      ASSERT_EQ(clip.Flush(), rc::OK);
      EXPECT_NE(ReadFile(clip.path()).find("<Description>seven</Description>"), std::string::npos);
    }
  }
}

// Edits are applied in the order they were queued. The one that fails is removed, so it cannot
// block later flushes, while those behind it are not tried and stay queued.
TEST(NrtFlush, FirstFailingEditEndsTheWalkAndTheRestWaitsForTheNextFlush) {
  const std::string original = Sidecar(Replace(Full(), kDescription, {kDescription, kDescription}));
  SidecarClip clip(original);
  ASSERT_TRUE(clip.read());
  clip.meta().SetDescription(L"cannot go in");
  clip.meta().SetTake(L"9");

  RESULT result = 0;
  const auto lines = LogLines([&] { result = clip.Flush(); });
  EXPECT_EQ(result, rc::FAIL);
  // The third line, flush error, does not appear for the rows above that queue a single edit. Here
  // an edit is still waiting when the walk ends.
  EXPECT_EQ(lines, (std::vector<std::string>{
                       E("<CNrtMeta::FlushDescription> <The Number of Description Node isn't 1>"),
                       E("<CNrtMeta::FlushToDOM> <edit dropped: Description>"),
                       E("<CNrtMeta::FlushToDOM> <flush error>"),
                   }));
  EXPECT_EQ(ReadFile(clip.path()), original);
  // Take was not reached and must still be there with its value; the failed Description must be
  // gone.
  EXPECT_EQ(CNrtEditTestAccess::Queue(clip.meta()), (std::vector<std::pair<std::wstring, std::wstring>>{{L"Take", L"9"}}));

  // The document still has its two Description elements, but nothing queued concerns them any
  // more, so Take can be written.
  ASSERT_EQ(clip.Flush(), rc::OK);
  EXPECT_NE(ReadFile(clip.path()).find(R"(<Meta content="9" name="Take"/>)"), std::string::npos);
}

TEST(NrtFlush, QueueEntriesOutsideTheItemsAreErasedOnTheWay) {
  SidecarClip clip(Sidecar(Full()));
  ASSERT_TRUE(clip.read());
  // A reference to the model's own queue. It is used again further down to add a second entry and
  // to see that the queue is empty.
  auto& edits = CNrtEditTestAccess::Edits(clip.meta());
  edits.push_back(corvel::NRT_EDIT{L"Colour", std::wstring(L"red")});
  clip.meta().SetProject(L"Harbour");

  RESULT result = 0;
  const auto lines = LogLines([&] { result = clip.Flush(); });
  EXPECT_EQ(result, rc::OK);
  // An unknown name costs one warning and its entry. The valid edit behind it is still applied and
  // the flush succeeds, unlike an edit that fails in its step.
  EXPECT_EQ(lines, std::vector<std::string>{W1("<CNrtMeta::FlushToDOM> <unknown attr exists>")});
  EXPECT_EQ(CNrtEditTestAccess::Block(clip.meta(), 1).project, L"Harbour");

  // A value of the wrong type fails its step through the exception path.
  edits.push_back(corvel::NRT_EDIT{L"Description", 42});
  // The number 42 stands where the Description step expects text. The exception must not leave
  // Flush: it becomes a log line and FAIL, and the entry is dropped like any other failing edit.
  const auto lines2 = LogLines([&] { result = clip.Flush(); });
  EXPECT_EQ(result, rc::FAIL);
  EXPECT_EQ(lines2, (std::vector<std::string>{E("<CNrtMeta::FlushDescription> <exception>"),
                                              E("<CNrtMeta::FlushToDOM> <edit dropped: Description>")}));
  EXPECT_TRUE(edits.empty());
}

TEST(NrtFlush, NothingToFlushIsRefusedBeforeTheFileIsOpened) {
  SidecarClip clip(Sidecar(Full()));
  const std::string original = ReadFile(clip.path());
  RESULT r1 = 0;
  RESULT r2 = 0;
  // The first call has a good path and an empty queue, the second has a queued edit and an empty
  // path, so each refusal is seen separately.
  const auto lines = LogLines([&] {
    r1 = clip.Flush();
    clip.meta().SetTake(L"1");
    r2 = clip.meta().Flush(L"");
  });
  EXPECT_EQ(r1, rc::FAIL);
  EXPECT_EQ(r2, rc::FAIL);
  EXPECT_EQ(lines, (std::vector<std::string>{E("<CNrtMeta::Flush> <Modified Attr not exists>"),
                                             E("<CNrtMeta::Flush> <pPath is empty>")}));
  EXPECT_EQ(ReadFile(clip.path()), original);
  // A refused call must not use up the edit; it is still there for a flush with a proper path.
  EXPECT_EQ(CNrtEditTestAccess::Queue(clip.meta()).size(), 1u);
}

// Asking for the removal of something that is already absent counts as done: a warning is logged,
// but the result is OK and the rest of the flush goes ahead.
TEST(NrtFlush, RemovingAnAbsentUserItemWarnsAndStillFlushes) {
  SidecarClip clip(Sidecar(Full()));
  ASSERT_TRUE(clip.read());
  ASSERT_EQ(clip.meta().SetProduction(L""), rc::OK);
  RESULT result = 0;
  const auto lines = LogLines([&] { result = clip.Flush(); });
  EXPECT_EQ(result, rc::OK);
  EXPECT_EQ(lines,
            std::vector<std::string>{"[0] [WARN_] <CNrtMeta::FlushUserDescriptiveMetadata> <There are no characters>"});
  // Scene and Circle are still in the parent element, so it stays and block 1 must go on reporting
  // it. Only the removal of the last item takes the parent away.
  EXPECT_TRUE(CNrtEditTestAccess::Block(clip.meta(), 1).userDescriptiveMetadataPresent);
}

// ---- Block 1 after a flush ----

TEST(NrtFlush, BlockOneTakesEveryEditAndAgreesWithTheWrittenFile) {
  // A fixed zone makes the offset in the stamp predictable: it can only be +01:00 or +02:00,
  // depending on the season in which the test runs.
  testsupport::ScopedTimeZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
  // The user metadata is left out so that the flush must create the parent with its first item and
  // add the later ones to it.
  SidecarClip clip(Sidecar(Without(Full(), {kUser})));
  ASSERT_TRUE(clip.read());
  CNrtMeta& meta = clip.meta();
  const CTimecode in = Point(24);
  const CTimecode out = Point(200);
  const CTimecode key = Point(48);
  // No value has more than three decimals. The writer keeps three, so these survive the trip
  // through the file and can be compared exactly after the second read: 1.1f is written as 1.100
  // and read back as 1.1f.
  const corvel::ColorCorrection grade = Grade(1.1f, 0.02f, 0.95f, 1.05f);
  const corvel::NRT_PICTURE_SIZE size{1920, 1080};
  const corvel::NRT_PIXEL_RATIO ratio{1, 1};
  ASSERT_EQ(meta.SetMarkIn(&in), rc::OK);
  ASSERT_EQ(meta.SetMarkOut(&out), rc::OK);
  ASSERT_EQ(meta.SetIndexPicture(&key), rc::OK);
  ASSERT_EQ(meta.SetAscCdl(&grade), rc::OK);
  ASSERT_EQ(meta.SetAspectRatio(&size, &ratio), rc::OK);
  ASSERT_EQ(meta.SetPixelAspect(corvel::PIXEL_ASPECT_1_25_1), rc::OK);
  ASSERT_EQ(meta.SetFlipType(corvel::FLIP_TYPE_ROTATIONAL), rc::OK);
  ASSERT_EQ(meta.SetDescription(L"pier"), rc::OK);
  // The loop works because these setters share one signature; a setter with another parameter type
  // could not join the list.
  for (auto setter : {&CNrtMeta::SetCircle, &CNrtMeta::SetProject, &CNrtMeta::SetDirectorName,
                      &CNrtMeta::SetDirectorOfPhotographyName, &CNrtMeta::SetProduction, &CNrtMeta::SetScene,
                      &CNrtMeta::SetCut, &CNrtMeta::SetTake, &CNrtMeta::SetCameraIndex, &CNrtMeta::SetReel,
                      &CNrtMeta::SetShot}) {
    ASSERT_EQ((meta.*setter)(L"v"), rc::OK);
  }
  ASSERT_EQ(clip.Flush(), rc::OK);

  const CLIP_INFO& flushed = CNrtEditTestAccess::Block(meta, 1);
  EXPECT_EQ(flushed.markIn, Point(24));
  EXPECT_EQ(flushed.markOut, Point(200));
  EXPECT_EQ(flushed.keyFrame, Point(48));
  EXPECT_TRUE(flushed.keyFramePresent);
  EXPECT_TRUE(flushed.ascCdlPresent);
  EXPECT_EQ(flushed.ascCdl.slope[1], 1.1f);
  // 1920 by 1080 with square pixels reduces to 16:9, whereas 4096 by 1716 in the table above is
  // written as a decimal ratio to 1.
  EXPECT_EQ(flushed.aspectRatio, L"16:9");
  EXPECT_EQ(flushed.pixelAspect, corvel::PIXEL_ASPECT_1_25_1);
  EXPECT_EQ(flushed.flip, corvel::FLIP_TYPE_ROTATIONAL);
  EXPECT_EQ(flushed.description, L"pier");
  EXPECT_TRUE(flushed.userDescriptiveMetadataPresent);
  for (const std::wstring* f : {&flushed.circle, &flushed.project, &flushed.directorName,
                                &flushed.directorOfPhotographyName, &flushed.production, &flushed.scene, &flushed.cut,
                                &flushed.take, &flushed.cameraIndex, &flushed.reel, &flushed.shot}) {
    EXPECT_EQ(*f, L"v");
  }

  // The last-update time the getters answer is the stamp in the file.
  const std::string stamp = RootStamp(ReadFile(clip.path()));
  corvel::CTime stamped;
  // The stamp's text is converted to a local time first, because GetLastUpdate answers with a time
  // and not with text.
  ASSERT_TRUE(CNrtMeta::ConvToLocalTime(std::wstring(stamp.begin(), stamp.end()), &stamped));
  corvel::CTime got;
  meta.GetLastUpdate(got);
  EXPECT_EQ(got, stamped);
  // Both offsets are accepted, since the flush uses the current time and the test can run in
  // winter or in summer.
  EXPECT_TRUE(stamp.ends_with("+01:00") || stamp.ends_with("+02:00")) << stamp;

  // A fresh read of the written file gives block 1 as the flush left it.
  CNrtMeta reread;
  // Block 0 does not come from the sidecar. Without the clip's start time the frame counts in the
  // file could not give the same time codes as in the first model.
  CNrtEditTestAccess::Block(reread, 0) = CNrtEditTestAccess::Block(meta, 0);
  ASSERT_TRUE(reread.Read(corvel::METADATATYPE_NRT_XML, clip.wpath(), nullptr));
  const CLIP_INFO& read = CNrtEditTestAccess::Block(reread, 1);
  EXPECT_EQ(read.markIn, flushed.markIn);
  EXPECT_EQ(read.markOut, flushed.markOut);
  EXPECT_EQ(read.keyFrame, flushed.keyFrame);
  EXPECT_EQ(read.aspectRatio, flushed.aspectRatio);
  EXPECT_EQ(read.pixelAspect, flushed.pixelAspect);
  EXPECT_EQ(read.flip, flushed.flip);
  EXPECT_EQ(read.description, flushed.description);
  EXPECT_EQ(read.shot, flushed.shot);
  // Shows that the stamp kept in memory and the one written to the file came from the same moment.
  EXPECT_EQ(read.lastUpdate, flushed.lastUpdate);
  EXPECT_TRUE(read.ascCdlPresent);
  EXPECT_EQ(read.ascCdl.slope[0], 1.1f);
  EXPECT_EQ(read.ascCdl.offset[2], 0.02f);
  EXPECT_EQ(read.ascCdl.power[1], 0.95f);
  EXPECT_EQ(read.ascCdl.saturation, 1.05f);
}

// The full document has a KeyFrame but no MarkIn, so this removes one point that exists and one
// that does not. Both must end up invalid in block 1, and the missing one must not make the flush
// fail.
TEST(NrtFlush, RemovalsClearTheirPointsInBlockOne) {
  SidecarClip clip(Sidecar(Full()));
  ASSERT_TRUE(clip.read());
  const CTimecode none;
  ASSERT_EQ(clip.meta().SetIndexPicture(&none), rc::OK);
  ASSERT_EQ(clip.meta().SetMarkIn(&none), rc::OK);
  ASSERT_EQ(clip.Flush(), rc::OK);
  const CLIP_INFO& info = CNrtEditTestAccess::Block(clip.meta(), 1);
  EXPECT_FALSE(info.keyFrame.IsValid());
  EXPECT_FALSE(info.markIn.IsValid());
  // The bare word is enough for the search, because nothing else in this document contains it.
  EXPECT_EQ(ReadFile(clip.path()).find("KeyFrame"), std::string::npos);
}

// ---- Sidecars that cannot be read or written ----

TEST(NrtFlush, UnreadableSidecarKeepsTheQueue) {
  TempDir dir;
  struct Row {
    const char* what;
    std::optional<std::string> content;  // nothing: no file
  };
  // Three ways in which no document can be had. They share one result, FILE_OPERATION, and must
  // leave the disk as it was.
  const Row rows[] = {{"missing file", std::nullopt},
                      {"not well-formed", std::string("<NonRealTimeMeta lastUpdate=\"x\"><Open></NonRealTimeMeta>")},
                      {"empty file", std::string()}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const fs::path p = dir / "X0001M01.xml";
    // The rows share one path, so the file of the row before has to go first. Removing a file that
    // does not exist is no error here.
    fs::remove(p);
    if (row.content) WriteFile(p, *row.content);
    // Nothing is read into this model beforehand; edits can be queued and a flush tried without
    // it, and the flush itself opens the sidecar.
    CNrtMeta meta;
    ASSERT_EQ(meta.SetTake(L"2"), rc::OK);
    RESULT result = 0;
    LogLines([&] { result = meta.Flush(p.wstring()); });
    EXPECT_EQ(result, rc::FILE_OPERATION);
    // The counterpart of a refused edit: when the file is at fault the edits are kept for another
    // try, when the edit is at fault it is dropped.
    EXPECT_EQ(CNrtEditTestAccess::Queue(meta), (std::vector<std::pair<std::wstring, std::wstring>>{{L"Take", L"2"}}));
    if (row.content) {
      EXPECT_EQ(ReadFile(p), *row.content);
    } else {
      // A flush changes an existing sidecar and must not create one.
      EXPECT_FALSE(fs::exists(p));
    }
  }
}

namespace {

// One mount for the life of the object; unmounted (lazily, so a busy mount
// never survives the test) when it goes. Mounting needs root: the reason a
// mount was refused is kept for the skip message.
class MountGuard {
 public:
  MountGuard() = default;
  // A copy would unmount the same target a second time, possibly hitting another mount made there
  // since.
  MountGuard(const MountGuard&) = delete;
  MountGuard& operator=(const MountGuard&) = delete;
  ~MountGuard() {
    // An empty target means that no mount succeeded, so there is nothing to undo.
    if (!m_target.empty()) ::umount2(m_target.c_str(), MNT_DETACH);
  }

  bool Tmpfs(const fs::path& target, const char* options) {
    // The target is recorded only after success, so a refused mount leaves the destructor without
    // work.
    if (::mount("tmpfs", target.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options) != 0) return Refused("tmpfs");
    m_target = target;
    return true;
  }
  bool ReadOnlyBind(const fs::path& source, const fs::path& target) {
    // Linux does not apply the read-only flag when a bind mount is first made, so it takes two
    // steps: bind, then remount the bind as read-only. The source folder stays writable.
    if (::mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0) return Refused("bind");
    // Stored before the second step, so that the bind is still unmounted if the remount is
    // refused.
    m_target = target;
    if (::mount(nullptr, target.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
      return Refused("read-only remount");
    }
    return true;
  }
  const std::string& why() const { return m_why; }

 private:
  // Call this directly after the failed mount(), since it reads errno. It returns false so that
  // the callers can return its result.
  bool Refused(const char* what) {
    m_why = std::string(what) + " mount refused: " + std::strerror(errno);
    return false;
  }
  fs::path m_target;
  std::string m_why;
};

// Writes until the file system has no room left.
void FillUp(const fs::path& file) {
  // Being fatal, this assertion leaves FillUp but not the calling test, which goes on with the
  // file system not filled.
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  const std::string block(4096, 'x');
  // A short write is not yet the end: it takes the last bytes that fit, and the next write then
  // fails with ENOSPC. Any other error is reported, but also ends the loop.
  for (;;) {
    const ssize_t n = ::write(fd, block.data(), block.size());
    if (n < 0) {
      EXPECT_EQ(errno, ENOSPC);
      break;
    }
    // A write that makes no progress and gives no error would otherwise repeat for ever.
    if (n == 0) break;
  }
  ::close(fd);
}

}  // namespace

// The same folder is seen through two paths, one read-only and one writable. The flush fails
// through the first and the same queue then succeeds through the second.
TEST(NrtFlush, ReadOnlyFolderLeavesTheSidecarAndTheQueue) {
  TempDir dir;
  const fs::path source = dir / "card";
  const fs::path view = dir / "view";
  fs::create_directories(source);
  fs::create_directories(view);
  const std::string original = Sidecar(Full());
  WriteFile(source / "C0001M01.xml", original);
  MountGuard mount;
  // The guard is declared after the temporary folder and so goes first: the view is unmounted
  // before the folder is destroyed.
  if (!mount.ReadOnlyBind(source, view)) GTEST_SKIP() << mount.why();

  const fs::path sidecar = view / "C0001M01.xml";
  CNrtMeta meta;
  ASSERT_TRUE(meta.Read(corvel::METADATATYPE_NRT_XML, sidecar.wstring(), nullptr));
  const CLIP_INFO before = CNrtEditTestAccess::Block(meta, 1);
  ASSERT_EQ(meta.SetDescription(L"new"), rc::OK);
  ASSERT_EQ(meta.SetCut(L"3"), rc::OK);

  RESULT result = 0;
  const auto lines = LogLines([&] { result = meta.Flush(sidecar.wstring()); });
  EXPECT_EQ(result, rc::FILE_OPERATION);
  ASSERT_EQ(lines.size(), 1u);
  // A read-only file system already refuses the temporary file, so the sidecar itself is not
  // touched. Only the fixed part of the message is compared.
  EXPECT_NE(lines[0].find("<CXMLParser::Write> <cannot create temporary file"), std::string::npos) << lines[0];
  EXPECT_EQ(ReadFile(sidecar), original);
  // Listed through the source folder, which would show a temporary file as well.
  EXPECT_EQ(Listing(source), std::set<std::string>{"C0001M01.xml"});
  // Both edits must be there in their original order, even though they had to be applied to a
  // document in memory before the write failed.
  EXPECT_EQ(CNrtEditTestAccess::Queue(meta),
            (std::vector<std::pair<std::wstring, std::wstring>>{{L"Description", L"new"}, {L"Cut", L"3"}}));
  // Block 1 takes the new values only once the file has been written, so after a failed write it
  // still matches the old sidecar.
  EXPECT_EQ(CNrtEditTestAccess::Block(meta, 1).description, before.description);
  EXPECT_EQ(CNrtEditTestAccess::Block(meta, 1).lastUpdate, before.lastUpdate);

  // The kept edits reach the same sidecar through a writable path.
  ASSERT_EQ(meta.Flush((source / "C0001M01.xml").wstring()), rc::OK);
  EXPECT_NE(ReadFile(source / "C0001M01.xml").find("<Description>new</Description>"), std::string::npos);
}

TEST(NrtFlush, FullFileSystemLeavesTheSidecarAndTheQueue) {
  TempDir dir;
  const fs::path small = dir / "small";
  fs::create_directories(small);
  MountGuard mount;
  // 64k is room for 16 blocks of 4096 bytes: enough for the sidecar, and quickly filled up.
  if (!mount.Tmpfs(small, "size=64k")) GTEST_SKIP() << mount.why();

  const std::string original = Sidecar(Full());
  // The sidecar has to be written and read before the space is used up. The clip is declared after
  // the mount and so is destroyed before the unmount.
  SidecarClip clip(original, small);
  ASSERT_TRUE(clip.read());
  FillUp(small / "filler");
  // Taken after filling, so the filler is part of the expected listing.
  const std::set<std::string> files = Listing(small);
  ASSERT_EQ(clip.meta().SetDescription(L"a description long enough to need room on the disk"), rc::OK);

  RESULT result = 0;
  const auto lines = LogLines([&] { result = clip.Flush(); });
  EXPECT_EQ(result, rc::FILE_OPERATION);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("No space left on device"), std::string::npos) << lines[0];
  // The old content must survive in full. Writing straight over the sidecar on a full file system
  // could have left it cut short.
  EXPECT_EQ(ReadFile(clip.path()), original);
  EXPECT_EQ(Listing(small), files);  // no temporary file left behind
  EXPECT_EQ(CNrtEditTestAccess::Queue(clip.meta()).size(), 1u);

  // Once there is room again the kept edit goes in.
  fs::remove(small / "filler");
  // The same model and queue are used again without setting the description a second time, so the
  // text found below can only come from the kept edit.
  ASSERT_EQ(clip.Flush(), rc::OK);
  EXPECT_NE(ReadFile(clip.path()).find("a description long enough"), std::string::npos);
}

// ---- Last-update stamps ----

TEST(NrtFlush, LastUpdateTextShowsLocalTimeWithTheOffsetOfTheInstant) {
  const std::int64_t winter = 1705320000;  // 2024-01-15T12:00:00Z
  const std::int64_t summer = 1721044800;  // 2024-07-15T12:00:00Z
  struct Row {
    const char* zone;
    const wchar_t* winter;
    const wchar_t* summer;
  };
  // In these POSIX zone rules the sign is the reverse of the one in the stamp: CET-1 lies one hour
  // ahead of UTC, so 12:00Z becomes 13:00+01:00, and NST3:30 gives 08:30-03:30. Each row takes an
  // instant from both halves of the year, so using today's offset for both would fail.
  const Row rows[] = {
      {"UTC0", L"2024-01-15T12:00:00Z", L"2024-07-15T12:00:00Z"},
      {"CET-1CEST,M3.5.0,M10.5.0/3", L"2024-01-15T13:00:00+01:00", L"2024-07-15T14:00:00+02:00"},
      {"EST5EDT,M3.2.0,M11.1.0", L"2024-01-15T07:00:00-05:00", L"2024-07-15T08:00:00-04:00"},
      // Southern hemisphere: summer time in January.
      {"AEST-10AEDT,M10.1.0,M4.1.0/3", L"2024-01-15T23:00:00+11:00", L"2024-07-15T22:00:00+10:00"},
      {"NST3:30NDT,M3.2.0,M11.1.0", L"2024-01-15T08:30:00-03:30", L"2024-07-15T09:30:00-02:30"},
  };
  for (const Row& row : rows) {
    testsupport::ScopedTimeZone zone(row.zone);
    EXPECT_EQ(corvel::nrt::LastUpdateTextAt(winter), row.winter) << row.zone;
    EXPECT_EQ(corvel::nrt::LastUpdateTextAt(summer), row.summer) << row.zone;
  }
  testsupport::ScopedTimeZone zone("UTC0");
  // An instant that cannot be represented gives an empty text and not a wrong or shortened date.
  EXPECT_EQ(corvel::nrt::LastUpdateTextAt(2177452800), L"");  // 2039: beyond the dates the model holds
}

TEST(NrtFlush, FlushStampsTheRootInTheLocalZone) {
  // JST-9 has no summer time, so its offset can be checked outright, as can the Z of UTC0. The
  // offset of the EST5EDT rule depends on the date of the run, so that row relies on the
  // comparison with LastUpdateTextAt.
  for (const char* tz : {"UTC0", "JST-9", "EST5EDT,M3.2.0,M11.1.0"}) {
    SCOPED_TRACE(tz);
    testsupport::ScopedTimeZone zone(tz);
    SidecarClip clip(Sidecar(Full()));
    ASSERT_TRUE(clip.read());
    ASSERT_EQ(clip.meta().SetTake(L"4"), rc::OK);
    const std::time_t before = std::time(nullptr);
    ASSERT_EQ(clip.Flush(), rc::OK);
    const std::time_t after = std::time(nullptr);
    const std::string stamp = RootStamp(ReadFile(clip.path()));
    bool match = false;
    for (std::time_t t = before; t <= after; ++t) {
      match |= corvel::nrt::LastUpdateTextAt(t) == std::wstring(stamp.begin(), stamp.end());
    }
    EXPECT_TRUE(match) << stamp;
    if (std::string(tz) == "UTC0") {
      EXPECT_TRUE(stamp.ends_with("Z")) << stamp;
    }
    if (std::string(tz) == "JST-9") {
      EXPECT_TRUE(stamp.ends_with("+09:00")) << stamp;
    }
  }
}

// The instant stays the same and only its notation changes: 12:00:00Z on a July day becomes
// 14:00:00+02:00 in this zone.
TEST(NrtFlush, UpdateLastUpdateRewritesTheElementInLocalTime) {
  testsupport::ScopedTimeZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
  struct Row {
    const char* what;
    std::string children;
    bool result;
    std::string valueAfter;  // first LastUpdate's value afterwards
    std::vector<std::string> lines;
  };
  // A missing element and a repeated one both count as success without a change. Failure is for a
  // single element whose value is empty or cannot be read as a date, and that value is left as it
  // was.
  const Row rows[] = {
      {"one element", R"(<LastUpdate value="2024-07-15T12:00:00Z"/>)", true, "2024-07-15T14:00:00+02:00", {}},
      {"two elements stay", R"(<LastUpdate value="2024-07-15T12:00:00Z"/><LastUpdate value="1"/>)", true,
       "2024-07-15T12:00:00Z", {}},
      {"none", "", true, "", {}},
      {"empty value", R"(<LastUpdate value=""/>)", false, "", {E("<CNrtMeta::UpdateLastUpdate> <value attr not exists>")}},
      {"not a date", R"(<LastUpdate value="soon"/>)", false, "soon",
       {E("<CNrtMeta::ConvTimeFrmStr2CTime> <can't divide yymmdd and hhmmss>")}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TempDir dir;
    const fs::path p = dir / "d.xml";
    WriteFile(p, "<NonRealTimeMeta>" + row.children + "</NonRealTimeMeta>");
    corvel::CXMLParser parser;
    ASSERT_TRUE(parser.Read(p.wstring().c_str()));
    CNrtMeta meta;
    // Starts as the opposite of the expected result, so the comparison can pass only if the call
    // really set it.
    bool result = !row.result;
    const auto lines = LogLines([&] { result = CNrtEditTestAccess::UpdateLastUpdate(meta, parser.GetRootElement()); });
    EXPECT_EQ(result, row.result);
    EXPECT_EQ(lines, row.lines);
    xercesc::DOMNodeList* list = parser.GetRootElement()->getElementsByTagName(u"LastUpdate");
    // The row without elements has nothing to compare. For two elements the first is looked at,
    // and it must still have its UTC notation.
    if (list->getLength() > 0) {
      const auto* e = static_cast<xercesc::DOMElement*>(list->item(0));
      const std::wstring value = corvel::XmlToWide(e->getAttribute(u"value"));
      EXPECT_EQ(value, std::wstring(row.valueAfter.begin(), row.valueAfter.end()));
    }
  }
  CNrtMeta meta;
  // A null root is refused with false and must not be dereferenced.
  EXPECT_FALSE(CNrtEditTestAccess::UpdateLastUpdate(meta, nullptr));
}

// ---- One model used from several threads ----

TEST(NrtFlushThreaded, SettersAndFlushesOfOneModelTakeTurns) {
  SidecarClip clip(Sidecar(Full()));
  ASSERT_TRUE(clip.read());
  CNrtMeta& meta = clip.meta();
  constexpr int kEdits = 200;
  // The thread's edits are queued in rising order, so the value that counts in the end is 200,
  // however the flushes fall between them.
  std::thread takes([&] {
    for (int i = 1; i <= kEdits; ++i) meta.SetTake(std::to_wstring(i).c_str());
  });
  std::thread scenes([&] {
    for (int i = 1; i <= kEdits; ++i) meta.SetScene(std::to_wstring(i).c_str());
  });
  std::atomic<int> failures{0};
  std::thread flushes([&] {
    // Flushes overlap with both setters, so a flush may find several edits of one item, a few, or
    // none at all.
    for (int i = 0; i < 40; ++i) {
      const RESULT r = meta.Flush(clip.wpath());
      // An empty queue is the only acceptable refusal.
      if (r != rc::OK && r != rc::FAIL) ++failures;
    }
  });
  takes.join();
  scenes.join();
  flushes.join();
  EXPECT_EQ(failures.load(), 0);
  // The last flush may have run before the last setters, so what is still queued is written here.
  // If nothing is queued, IsModified does not answer OK and a flush would be refused.
  bool modified = false;
  if (meta.IsModified(&modified) == rc::OK) {
    ASSERT_EQ(meta.Flush(clip.wpath()), rc::OK);
  }

  const std::string text = ReadFile(clip.path());
  // An edit lost between being queued and being written would leave an older number here or no
  // Meta at all. Block 1 is checked for the same two values.
  EXPECT_NE(text.find(R"(<Meta content="200" name="Take"/>)"), std::string::npos);
  EXPECT_NE(text.find(R"(<Meta content="200" name="Scene"/>)"), std::string::npos);
  EXPECT_EQ(CNrtEditTestAccess::Block(meta, 1).take, L"200");
  EXPECT_EQ(CNrtEditTestAccess::Block(meta, 1).scene, L"200");
  // Every flush wrote a whole document that reads back.
  CNrtMeta reread;
  EXPECT_TRUE(reread.Read(corvel::METADATATYPE_NRT_XML, clip.wpath(), nullptr));
}
