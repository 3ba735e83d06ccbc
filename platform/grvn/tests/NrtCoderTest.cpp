// The NRT coder: the NonRealTimeMeta document it renders for a record, checked
// event by event and, as text, by xmllint against a schema of the document's
// element layout.
#include "grvn/MasterMetadata.h"
#include "KitTestHelpers.h"
#include "grvn/NrtCoder.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using grvntest::failureOf;

// Checks the document the coder renders by plugging two handlers into it. The coder pushes XML
// events into whichever handler it was created with: Recorder stores them for direct checks, and
// TextWriter turns them into text that xmllint validates against kSchema and queries by XPath.
// populated() supplies a record with the optional parts filled in, while the other tests mostly
// set a few fields and look at single attributes. Each rendering uses a new handler, so no events
// carry over between tests. The namespace strings here are repeated inside kSchema and have to
// change together with it.
const std::string kNs = "urn:schemas-tervalo:nonRealTimeMeta";
const std::string kCdlNs = "urn:ASC:CDL:v1.01";

// Records the events as they come.
struct Event {
  std::string kind;  // "start", "end", "text", "prefix", "endprefix", "startdoc", "enddoc"
  // The fields are shared between kinds: a "prefix" event keeps the prefix in local and its
  // namespace in uri, and a "text" event keeps its characters in local.
  std::string uri, local, qname;
  // The map gives lookup by qualified name but loses the order, which is why attributeOrder keeps
  // the names as they arrived.
  std::map<std::string, std::string> attributes;
  std::vector<std::string> attributeOrder;
};

// Stores events without judging them. Nesting, order and namespaces are left to the tests, so a
// badly formed sequence is still recorded and can be reported in detail.
class Recorder : public XMLContentHandler {
 public:
  std::vector<Event> events;

  void startDocument() override { events.push_back({"startdoc", {}, {}, {}, {}, {}}); }
  void endDocument() override { events.push_back({"enddoc", {}, {}, {}, {}, {}}); }
  void startPrefixMapping(const std::string& prefix, const std::string& uri) override {
    events.push_back({"prefix", uri, prefix, {}, {}, {}});
  }
  void endPrefixMapping(const std::string& prefix) override { events.push_back({"endprefix", {}, prefix, {}, {}, {}}); }
  void startElement(const std::string& uri, const std::string& local, const std::string& qname,
                    const XMLAttributeList& attributes) override {
    Event e{"start", uri, local, qname, {}, {}};
    // A repeated name would overwrite its value in the map yet appear twice in attributeOrder.
    for (const auto& a : attributes) {
      e.attributes[a.qualifiedName] = a.value;
      e.attributeOrder.push_back(a.qualifiedName);
    }
    events.push_back(e);
  }
  void endElement(const std::string& uri, const std::string& local, const std::string& qname) override {
    events.push_back({"end", uri, local, qname, {}, {}});
  }
  void characters(const std::string& text) override { events.push_back({"text", {}, text, {}, {}, {}}); }

  // Start events of an element, in order.
  std::vector<Event> starts(const std::string& qname) const {
    // Returns copies, so a test may index straight into the result of a rendering and keep the
    // event after the list is gone.
    std::vector<Event> out;
    for (const auto& e : events)
      if (e.kind == "start" && e.qname == qname) out.push_back(e);
    return out;
  }
  std::string text(const std::string& qname) const {
    for (std::size_t i = 0; i + 1 < events.size(); ++i)
      if (events[i].kind == "start" && events[i].qname == qname && events[i + 1].kind == "text") return events[i + 1].local;
    return "(none)";
  }
};

// A plain serialiser of the events, enough to hand the document to xmllint.
class TextWriter : public XMLContentHandler {
 public:
  // Collects the document. The text is complete once render() has returned.
  std::ostringstream out;

  void startDocument() override { out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"; }
  void startPrefixMapping(const std::string& prefix, const std::string& uri) override {
    // Mappings are announced before the element they belong to, so they wait here until its start
    // tag is written. An empty prefix becomes the default declaration, plain xmlns.
    pending_.push_back(prefix.empty() ? std::make_pair(std::string("xmlns"), uri) : std::make_pair("xmlns:" + prefix, uri));
  }
  void startElement(const std::string&, const std::string&, const std::string& qname,
                    const XMLAttributeList& attributes) override {
    // A child is starting, so the parent's start tag, left without its closing bracket so far, has
    // to be finished first.
    closeStart();
    out << "<" << qname;
    for (const auto& [name, value] : pending_) out << " " << name << "=\"" << escape(value) << "\"";
    // Without this the same declarations would be repeated on each following element.
    pending_.clear();
    for (const auto& a : attributes) out << " " << a.qualifiedName << "=\"" << escape(a.value) << "\"";
    // The closing bracket is held back because only the next event tells whether the element has
    // content.
    open_ = true;
  }
  // If the start tag is still open, nothing came between start and end, and the element collapses
  // into the short form with a slash.
  void endElement(const std::string&, const std::string&, const std::string& qname) override {
    if (open_) {
      out << "/>";
      open_ = false;
    } else {
      out << "</" << qname << ">";
    }
  }
  void characters(const std::string& text) override {
    closeStart();
    out << escape(text);
  }

 private:
  // Does nothing when no tag is open, so callers need not check first.
  void closeStart() {
    if (open_) out << ">";
    open_ = false;
  }
  // Escapes for attribute values and text alike. A tab has to go out as a character reference,
  // because an XML parser turns a literal tab in an attribute into a space, and the LensAttributes
  // value is expected back with its tab. Other bytes pass unchanged, so multi-byte UTF-8 sequences
  // stay whole.
  static std::string escape(const std::string& s) {
    std::string r;
    for (char c : s) {
      switch (c) {
        case '&': r += "&amp;"; break;
        case '<': r += "&lt;"; break;
        case '>': r += "&gt;"; break;
        case '"': r += "&quot;"; break;
        case '\'': r += "&apos;"; break;
        case '\t': r += "&#x9;"; break;
        default: r += c;
      }
    }
    return r;
  }
  // Name and URI of the declarations that wait for the next start tag, in the order they were
  // announced.
  std::vector<std::pair<std::string, std::string>> pending_;
  // True while the last start tag still lacks its closing bracket.
  bool open_ = false;
};

// The ten values of a grade, in the order the coder reads them: three for Slope, three for Offset,
// three more, and Saturation last.
std::vector<Binary16> cdlValues() {
  // 1.0, 1.5, 0.5, 0, -0.25, 0.125, 1, 1, 2, 0.75 as binary16
  const std::vector<std::uint16_t> words = {0x3C00, 0x3E00, 0x3800, 0x0000, 0xB400,
                                            0x3000, 0x3C00, 0x3C00, 0x4000, 0x3A00};
  std::vector<Binary16> v;
  // Splits each word into sign (bit 15), fraction (bits 0 to 9) and exponent (bits 10 to 14).
  // 0xB400 gives sign 1, exponent 13 and fraction 0, which is -2^(13 - 15) = -0.25.
  for (std::uint16_t w : words)
    v.push_back(Binary16{static_cast<std::uint8_t>(w >> 15), static_cast<std::uint16_t>(w & 0x3FF),
                         static_cast<std::uint8_t>((w >> 10) & 0x1F)});
  return v;
}

// A record that makes the coder write each optional element of the schema. Several tests compare
// exact values from it, so a change here has to be carried into their expectations.
NonRealTimeMetadata populated() {
  NonRealTimeMetadata m;
  // Single-digit months, days and times check the zero padding, as in 2024-03-09T07:05:03Z. This
  // date becomes the attribute on the root element, while lastModifiedDate becomes the LastUpdate
  // element.
  m.lastUpdate = MXFTimestamp{2024, 3, 9, 7, 5, 3, 0};
  m.materialPackageUID.bytes = {0x06, 0x0A, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x05, 0x01, 0x01, 0x0F, 0x23, 0x13, 0, 0, 0};
  // Adds 16 bytes to the 16 above. The 32 together give the 64 hexadecimal digits the schema
  // demands for umidRef.
  for (int i = 0; i < 16; ++i) m.materialPackageUID.bytes.push_back(static_cast<std::uint8_t>(0xA0 + i));
  m.creationDate = MXFTimestamp{2023, 5, 1, 9, 4, 7, 0};
  m.lastModifiedDate = MXFTimestamp{2023, 5, 1, 9, 14, 7, 0};
  m.editRate = {30000, 1001};
  m.progressive = false;
  m.dropFrame = true;
  // The first frame after a full minute at 30 frames per second, where drop-frame counting skips
  // its first two numbers.
  m.startTimecode = 1800;
  m.duration = 300;
  m.displayWidth = 1920;
  // The height of one field. As the record is interlaced, the document shows 2 * 540 = 1080 lines.
  m.displayHeight = 540;
  m.aspectRatio = {16, 9};
  m.videoCodec = "AVC100_1920_1080_H422IP@L41";
  m.audioSamplingRate = 48000;
  m.deviceManufacturer = "Tervalo";
  // Holds the characters that XML reserves, so the text path proves its escaping on the way
  // through xmllint.
  m.deviceModelName = "K90 <Body> & \"Co\"";
  m.deviceSerialNo = "0042";
  m.audioChannels = {4, 4, 7};
  // Differs from the edit rate on purpose of the check: captureFps and formatFps must come from
  // separate fields.
  m.captureFrameRate = MXFRational{24000, 1001};
  m.ascCdl = cdlValues();
  m.imageOrientation = "HorizontalFlip";
  // Groups are name and item list. The data covers a repeated item name, a group without items and
  // an item whose value is empty. That makes four groups and 2 + 3 + 0 + 2 = 7 items, numbers the
  // tests rely on.
  m.acquisitionRecord = {
      {"LensUnitMetadataSet", {{"IrisFNumber", "2.80"}, {"LensAttributes", "Cooke S7/i 50mm\tT2.0"}}},
      {"CameraUnitMetadataSet", {{"ISOSensitivity", "800"}, {"ISOSensitivity", "12800"}, {"WhiteBalance", "5600"}}},
      {"TavrinK90CameraMetadataSet", {}},
      {"CameraPostureMetadataSet", {{"CameraTiltAngle", "-12.5deg"}, {"Empty", ""}}},
  };
  return m;
}

// The recorder is shared with the coder during rendering, and the caller gets its own copy of the
// events.
Recorder renderEvents(const NonRealTimeMetadata& m) {
  auto recorder = std::make_shared<Recorder>();
  createNonRealTimeMetadataCoder(recorder)->render(m);
  return *recorder;
}

std::string renderText(const NonRealTimeMetadata& m) {
  auto writer = std::make_shared<TextWriter>();
  createNonRealTimeMetadataCoder(writer)->render(m);
  return writer->out.str();
}

// Runs a command through the shell and returns its status with its standard output. Error output
// is not captured, so callers add 2>&1 to see messages. The status is what pclose reports, a wait
// status rather than a plain exit code; zero still means the command exited with 0. If the pipe
// cannot be opened the result is -1 and no output.
std::pair<int, std::string> run(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return {-1, {}};
  char buf[4096];
  while (std::fgets(buf, sizeof buf, pipe) != nullptr) output += buf;
  // Called only after the output was read to its end, so the command is not cut off while it still
  // writes.
  const int status = pclose(pipe);
  return {status, output};
}

// The element layout of the NonRealTimeMeta document: nesting, order,
// required attributes and value forms.
const char* kSchema = R"XSD(<?xml version="1.0" encoding="UTF-8"?>
<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns="urn:schemas-tervalo:nonRealTimeMeta"
           targetNamespace="urn:schemas-tervalo:nonRealTimeMeta" elementFormDefault="qualified">
  <xs:simpleType name="hex8"><xs:restriction base="xs:string"><xs:pattern value="[0-9A-F]{8}"/></xs:restriction></xs:simpleType>
  <xs:simpleType name="dateTimeText"><xs:restriction base="xs:string">
    <xs:pattern value="\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(Z|[+\-]\d{2}:\d{2})"/></xs:restriction></xs:simpleType>
  <xs:simpleType name="fps"><xs:restriction base="xs:string"><xs:pattern value="\d+(\.\d+)?[pi]"/></xs:restriction></xs:simpleType>
  <xs:simpleType name="bool"><xs:restriction base="xs:string"><xs:enumeration value="true"/><xs:enumeration value="false"/></xs:restriction></xs:simpleType>
  <xs:complexType name="valueOnly"><xs:attribute name="value" type="dateTimeText" use="required"/></xs:complexType>
  <xs:element name="NonRealTimeMeta">
    <xs:complexType>
      <xs:sequence>
        <xs:element name="TargetMaterial"><xs:complexType>
          <xs:attribute name="umidRef" use="required"><xs:simpleType><xs:restriction base="xs:string"><xs:pattern value="[0-9A-F]{64}"/></xs:restriction></xs:simpleType></xs:attribute>
          <xs:attribute name="status" type="xs:string"/></xs:complexType></xs:element>
        <xs:element name="Duration"><xs:complexType><xs:attribute name="value" type="xs:unsignedInt" use="required"/></xs:complexType></xs:element>
        <xs:element name="LtcChangeTable"><xs:complexType>
          <xs:sequence><xs:element name="LtcChange" maxOccurs="unbounded"><xs:complexType>
            <xs:attribute name="frameCount" type="xs:unsignedInt" use="required"/>
            <xs:attribute name="value" type="hex8" use="required"/>
            <xs:attribute name="status" use="required"><xs:simpleType><xs:restriction base="xs:string">
              <xs:enumeration value="increment"/><xs:enumeration value="end"/></xs:restriction></xs:simpleType></xs:attribute>
          </xs:complexType></xs:element></xs:sequence>
          <xs:attribute name="tcFps" type="xs:unsignedByte" use="required"/>
          <xs:attribute name="halfStep" type="bool"/></xs:complexType></xs:element>
        <xs:element name="CreationDate" type="valueOnly" minOccurs="0"/>
        <xs:element name="LastUpdate" type="valueOnly" minOccurs="0"/>
        <xs:element name="VideoFormat"><xs:complexType><xs:sequence>
          <xs:element name="VideoRecPort"><xs:complexType><xs:attribute name="port" type="xs:string" use="required"/></xs:complexType></xs:element>
          <xs:element name="VideoFrame"><xs:complexType>
            <xs:attribute name="videoCodec" type="xs:string" use="required"/>
            <xs:attribute name="captureFps" type="fps"/>
            <xs:attribute name="formatFps" type="fps" use="required"/></xs:complexType></xs:element>
          <xs:element name="VideoLayout"><xs:complexType>
            <xs:attribute name="pixel" type="xs:int" use="required"/>
            <xs:attribute name="numOfVerticalLine" type="xs:int" use="required"/>
            <xs:attribute name="aspectRatio"><xs:simpleType><xs:restriction base="xs:string"><xs:pattern value="\d+:\d+"/></xs:restriction></xs:simpleType></xs:attribute>
            <xs:attribute name="flip"><xs:simpleType><xs:restriction base="xs:string"><xs:enumeration value="normal"/>
              <xs:enumeration value="horizontal"/><xs:enumeration value="vertical"/><xs:enumeration value="rotational"/></xs:restriction></xs:simpleType></xs:attribute>
          </xs:complexType></xs:element></xs:sequence></xs:complexType></xs:element>
        <xs:element name="AudioFormat"><xs:complexType><xs:sequence>
          <xs:element name="AudioRecPort" minOccurs="0" maxOccurs="unbounded"><xs:complexType>
            <xs:attribute name="port" type="xs:string" use="required"/>
            <xs:attribute name="audioCodec" use="required"><xs:simpleType><xs:restriction base="xs:string">
              <xs:enumeration value="LPCM24"/><xs:enumeration value="NonLPCM24"/></xs:restriction></xs:simpleType></xs:attribute>
            <xs:attribute name="trackDst" type="xs:string" use="required"/>
            <xs:attribute name="samplingRate" type="xs:unsignedInt"/></xs:complexType></xs:element></xs:sequence>
          <xs:attribute name="numOfChannel" type="xs:unsignedShort" use="required"/></xs:complexType></xs:element>
        <xs:element name="Device" minOccurs="0"><xs:complexType>
          <xs:attribute name="manufacturer" type="xs:string"/>
          <xs:attribute name="modelName" type="xs:string" use="required"/>
          <xs:attribute name="serialNo" type="xs:string"/></xs:complexType></xs:element>
        <xs:element name="RecordingMode"><xs:complexType>
          <xs:attribute name="type" type="xs:string" use="required"/>
          <xs:attribute name="cacheRec" type="bool" use="required"/></xs:complexType></xs:element>
        <xs:element name="AcquisitionRecord" minOccurs="0"><xs:complexType><xs:sequence>
          <xs:element name="Group" maxOccurs="unbounded"><xs:complexType><xs:sequence>
            <xs:element name="Item" minOccurs="0" maxOccurs="unbounded"><xs:complexType>
              <xs:attribute name="name" type="xs:string" use="required"/>
              <xs:attribute name="value" type="xs:string"/></xs:complexType></xs:element></xs:sequence>
            <xs:attribute name="name" type="xs:string" use="required"/></xs:complexType></xs:element>
        </xs:sequence></xs:complexType></xs:element>
        <xs:element name="ExtendedContents" minOccurs="0"><xs:complexType><xs:sequence>
          <xs:any namespace="urn:ASC:CDL:v1.01" processContents="skip"/></xs:sequence></xs:complexType></xs:element>
      </xs:sequence>
      <xs:attribute name="lastUpdate" type="dateTimeText" use="required"/>
    </xs:complexType>
  </xs:element>
</xs:schema>
)XSD";

// ---------------------------------------------------------------------------

TEST(NrtCoder, PopulatedRecordIsAValidDocumentForXmllint) {
  // The text checks depend on an external program, so the test is skipped rather than failed on a
  // machine without it.
  if (!testsupport::HaveTool("xmllint")) GTEST_SKIP() << "xmllint not installed";
  testsupport::TempDir dir;
  const auto xml = dir / "clipM01.xml";
  const auto xsd = dir / "nrt.xsd";
  testsupport::WriteFile(xml, renderText(populated()));
  testsupport::WriteFile(xsd, kSchema);

  const auto [rc, out] = run("xmllint --noout --schema '" + xsd.string() + "' '" + xml.string() + "' 2>&1");
  // On failure the message carries both what xmllint said and the document itself, since the
  // directory is temporary.
  EXPECT_EQ(rc, 0) << out << testsupport::ReadFile(xml);

  // The expression ends up between double quotes in a shell command, so it must use single quotes
  // for its own strings and avoid characters the shell expands there.
  auto xpath = [&](const std::string& expr) {
    std::string out = run("xmllint --xpath \"" + expr + "\" '" + xml.string() + "' 2>&1").second;
    // Removes the one line end xmllint prints after a result, which would otherwise break the
    // exact comparisons.
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  };
  auto attr = [&](const std::string& element, const std::string& name, int index = 1) {
    // local-name() matches without declaring the document's namespaces to xmllint. The parentheses
    // make the index count through the whole document; without them it would count within each
    // parent. Indexes start at 1, as usual in XPath.
    return xpath("string((//*[local-name()='" + element + "'])[" + std::to_string(index) + "]/@" + name + ")");
  };
  EXPECT_EQ(xpath("namespace-uri(/*)"), kNs);
  EXPECT_EQ(attr("NonRealTimeMeta", "lastUpdate"), "2024-03-09T07:05:03Z");
  EXPECT_EQ(attr("TargetMaterial", "umidRef"),
            "060A2B340101010501010F2313000000A0A1A2A3A4A5A6A7A8A9AAABACADAEAF");
  EXPECT_EQ(attr("Duration", "value"), "300");
  EXPECT_EQ(attr("LtcChangeTable", "tcFps"), "30");
  EXPECT_EQ(attr("LtcChangeTable", "halfStep"), "false");
  // The bytes run from frames to hours. Frame number 02 carries the drop-frame flag in bit 6, and
  // 0x02 + 0x40 = 0x42.
  EXPECT_EQ(attr("LtcChange", "value", 1), "42000100");  // 00:01:00;02 drop-frame
  // Counted from the start of the clip, so the last of 300 frames is 299, and its time code is
  // that of frame 1800 + 299 = 2099.
  EXPECT_EQ(attr("LtcChange", "frameCount", 2), "299");
  // Drop-frame counting has skipped two numbers by then: 2099 + 2 = 2101 = 70 * 30 + 1, that is 70
  // seconds and frame 1.
  EXPECT_EQ(attr("LtcChange", "value", 2), "41100100");  // frame 2099: 00:01:10;01
  EXPECT_EQ(attr("CreationDate", "value"), "2023-05-01T09:04:07Z");
  EXPECT_EQ(attr("LastUpdate", "value"), "2023-05-01T09:14:07Z");
  // An interlaced format is given by its field rate: 2 * 30000 / 1001 = 59.94. The capture rate
  // below is a frame rate and keeps the p even in an interlaced record.
  EXPECT_EQ(attr("VideoFrame", "formatFps"), "59.94i");
  EXPECT_EQ(attr("VideoFrame", "captureFps"), "23.98p");
  EXPECT_EQ(attr("VideoLayout", "numOfVerticalLine"), "1080");
  EXPECT_EQ(attr("VideoLayout", "aspectRatio"), "16:9");
  EXPECT_EQ(attr("VideoLayout", "flip"), "horizontal");
  EXPECT_EQ(attr("AudioFormat", "numOfChannel"), "3");
  // Port numbers here count from 1, so this is the last entry of audioChannels, the one with a
  // different code from the first two.
  EXPECT_EQ(attr("AudioRecPort", "audioCodec", 3), "NonLPCM24");
  EXPECT_EQ(attr("AudioRecPort", "trackDst", 3), "CH3");
  EXPECT_EQ(attr("Device", "modelName"), "K90 <Body> & \"Co\"");
  EXPECT_EQ(xpath("count(//*[local-name()='Group'])"), "4");
  // The second item of the second group shares its name with the first, and its value shows that
  // neither replaced the other.
  EXPECT_EQ(xpath("string(//*[local-name()='Group'][2]/*[2]/@value)"), "12800");
  EXPECT_EQ(attr("Item", "value", 2), "Cooke S7/i 50mm\tT2.0");
  // An empty value must stay present as an empty attribute, not vanish with the attribute.
  EXPECT_EQ(xpath("count(//*[local-name()='Item'][@name='Empty'][@value=''])"), "1");
  EXPECT_EQ(xpath("string(//*[local-name()='Slope'])"), "1.0000 1.5000 0.5000");
  EXPECT_EQ(xpath("string(//*[local-name()='Offset'])"), "0.0000 -0.2500 0.1250");
  EXPECT_EQ(xpath("string(//*[local-name()='Saturation'])"), "0.7500");
  EXPECT_EQ(xpath("namespace-uri(//*[local-name()='SOPNode'])"), kCdlNs);
}

// Looks at the raw event order, which the text form hides: mappings before the root, each end
// matching the latest open start, and the namespace that goes with each element name.
TEST(NrtCoder, EventsCarryNamespacesAndBalance) {
  const Recorder r = renderEvents(populated());
  // Guards the fixed index below and the calls to front() and back().
  ASSERT_GE(r.events.size(), 4u);
  EXPECT_EQ(r.events.front().kind, "startdoc");
  EXPECT_EQ(r.events.back().kind, "enddoc");
  EXPECT_EQ(r.events[1].kind, "prefix");
  EXPECT_EQ(r.events[1].uri, kNs);

  std::vector<std::string> open;
  for (const auto& e : r.events) {
    if (e.kind == "start") {
      open.push_back(e.qname);
      // True when the name begins with the prefix, since rfind with position 0 can match only at
      // the start.
      if (e.qname.rfind("cdl:", 0) == 0) {
        EXPECT_EQ(e.uri, kCdlNs);
        EXPECT_EQ("cdl:" + e.local, e.qname);
      } else {
        EXPECT_EQ(e.uri, kNs) << e.qname;
        EXPECT_EQ(e.local, e.qname);
      }
    } else if (e.kind == "end") {
      // Stops the test here, because back() on an empty vector is undefined.
      ASSERT_FALSE(open.empty());
      EXPECT_EQ(open.back(), e.qname);
      open.pop_back();
    }
  }
  // An element left open would not show in the loop, only here.
  EXPECT_TRUE(open.empty());

  // Root children in document order.
  std::vector<std::string> children;
  int depth = 0;
  for (const auto& e : r.events) {
    // The count before the increment is 0 at the root and 1 at its direct children, so only those
    // are collected. The increment runs for start events only, as the first condition guards it.
    if (e.kind == "start" && depth++ == 1) children.push_back(e.qname);
    if (e.kind == "end") --depth;
  }
  // The schema's sequence fixes this order as well, but this check also runs where xmllint is
  // missing.
  EXPECT_EQ(children, (std::vector<std::string>{"TargetMaterial", "Duration", "LtcChangeTable", "CreationDate",
                                                "LastUpdate", "VideoFormat", "AudioFormat", "Device",
                                                "RecordingMode", "AcquisitionRecord", "ExtendedContents"}));

  // Items in record order, duplicates kept, value attribute after name.
  const auto items = r.starts("Item");
  // Items of all groups in one list: indexes 2 and 3 are the two ISOSensitivity entries, and 6 is
  // the one with the empty value.
  ASSERT_EQ(items.size(), 7u);
  EXPECT_EQ(items[2].attributes.at("name"), "ISOSensitivity");
  EXPECT_EQ(items[3].attributes.at("name"), "ISOSensitivity");
  EXPECT_EQ(items[3].attributes.at("value"), "12800");
  EXPECT_EQ(items[6].attributeOrder, (std::vector<std::string>{"name", "value"}));
  // The third group has no items and must still get its element.
  EXPECT_EQ(r.starts("Group")[2].attributes.at("name"), "TavrinK90CameraMetadataSet");
}

// Start time codes at the rates a camera records, as the first LtcChange
// value: frames, seconds, minutes, hours in BCD.
TEST(NrtCoder, TimeCodesOfTheStartFrame) {
  struct Case {
    MXFRational rate;
    bool drop;
    std::uint64_t start;
    // Eight digits for four bytes, with flag bits mixed into the BCD digits: drop-frame in bit 6
    // of the frames, and the second field at rates above 30 in bit 7 of the seconds or hours.
    const char* hex;
    const char* tcFps;
    // "true" where the time code counts pairs of frames, so that a rate of 50 is counted as 25.
    const char* halfStep;
  };
  // Drop-frame skips two numbers each minute except every tenth. Ten minutes are therefore 18000 -
  // 9 * 2 = 17982 frames, and that row lands on an even 00:10:00;00. At 60000/1001, frame 3601 is
  // the second half of pair 1800, which has the same time code as frame 1800 at 30000/1001. The
  // last row has a rate of 0/0 and must give zeros instead of dividing by it.
  const std::vector<Case> cases = {
      {{25, 1}, false, 900000, "00000010", "25", "false"},        // 10:00:00:00
      {{24000, 1001}, false, 86399, "23595900", "24", "false"},   // 00:59:59:23
      {{30000, 1001}, true, 1799, "69590000", "30", "false"},     // 00:00:59;29
      {{30000, 1001}, true, 1800, "42000100", "30", "false"},     // 00:01:00;02
      {{30000, 1001}, true, 17982, "40001000", "30", "false"},    // 00:10:00;00
      {{30000, 1001}, false, 1800, "00000100", "30", "false"},    // 00:01:00:00
      {{50, 1}, false, 3, "01000080", "25", "true"},              // frame pair 1, second field: hours bit 7
      {{60000, 1001}, true, 3601, "42800100", "30", "true"},      // 00:01:00;02, seconds bit 7
      {{25, 1}, false, 24 * 3600 * 25 + 5, "05000000", "25", "false"},  // wraps after 24 hours
      {{0, 0}, false, 1234, "00000000", "0", "false"},
  };
  for (const auto& c : cases) {
    NonRealTimeMetadata m;
    m.editRate = c.rate;
    m.dropFrame = c.drop;
    m.startTimecode = c.start;
    // With a single frame the first and last entry fall together, so the table holds one
    // LtcChange, marked as the end.
    m.duration = 1;
    const Recorder r = renderEvents(m);
    const auto ltc = r.starts("LtcChange");
    ASSERT_EQ(ltc.size(), 1u);
    EXPECT_EQ(ltc[0].attributes.at("value"), c.hex) << c.start;
    EXPECT_EQ(ltc[0].attributes.at("status"), "end") << "one frame: the start entry is also the end";
    const auto table = r.starts("LtcChangeTable").at(0);
    EXPECT_EQ(table.attributes.at("tcFps"), c.tcFps);
    EXPECT_EQ(table.attributes.at("halfStep"), c.halfStep);
  }
}

TEST(NrtCoder, OptionalPartsAreLeftOut) {
  NonRealTimeMetadata m;
  m.editRate = {25, 1};
  // A grade takes ten values. Nine must leave out the whole element rather than produce a partial
  // one.
  m.ascCdl = std::vector<Binary16>(9);  // not a whole grade
  Recorder r = renderEvents(m);
  EXPECT_TRUE(r.starts("AcquisitionRecord").empty());
  EXPECT_TRUE(r.starts("ExtendedContents").empty());
  EXPECT_TRUE(r.starts("CreationDate").empty());
  EXPECT_TRUE(r.starts("Device").empty());
  EXPECT_EQ(r.starts("VideoLayout").at(0).attributes.count("flip"), 0u);
  EXPECT_EQ(r.starts("VideoLayout").at(0).attributes.count("aspectRatio"), 0u);
  EXPECT_EQ(r.starts("VideoFrame").at(0).attributes.count("captureFps"), 0u);
  // The record's own default is progressive, so the plain frame rate appears with a p.
  EXPECT_EQ(r.starts("VideoFrame").at(0).attributes.at("formatFps"), "25p");
  // The AudioFormat element is required and stays with a count of 0; only its ports disappear.
  EXPECT_EQ(r.starts("AudioFormat").at(0).attributes.at("numOfChannel"), "0");
  EXPECT_TRUE(r.starts("AudioRecPort").empty());

  // Now the count is right and a single value is bad: exponent 31 with fraction 0 is an infinity,
  // and one such value among the ten drops the whole grade.
  m.ascCdl = cdlValues();
  (*m.ascCdl)[4].exponent = 31;  // infinity
  r = renderEvents(m);
  EXPECT_TRUE(r.starts("ExtendedContents").empty()) << "a grade with a value that is not finite is left out";
}

TEST(NrtCoder, RecordIsStampedWithTheCurrentUtcTime) {
  // Taken before and after construction, so the stamp must lie between the two. This holds even if
  // a second boundary passes in the middle, which a comparison with one clock reading would not
  // survive.
  const std::time_t before = std::time(nullptr);
  const NonRealTimeMetadata m;
  const std::time_t after = std::time(nullptr);
  std::tm stamp{};
  // std::tm counts years from 1900 and months from 0, unlike the record.
  stamp.tm_year = m.lastUpdate.year - 1900;
  stamp.tm_mon = m.lastUpdate.month - 1;
  stamp.tm_mday = m.lastUpdate.day;
  stamp.tm_hour = m.lastUpdate.hour;
  stamp.tm_min = m.lastUpdate.minute;
  stamp.tm_sec = m.lastUpdate.second;
  // Reads the fields as UTC. mktime would apply the machine's time zone and shift the result
  // wherever that is not UTC.
  const std::time_t t = timegm(&stamp);
  EXPECT_GE(t, before);
  EXPECT_LE(t, after);
  EXPECT_EQ(m.timeZone, "Z");
  EXPECT_EQ(renderEvents(m).starts("NonRealTimeMeta").at(0).attributes.at("lastUpdate").back(), 'Z');
}

TEST(NrtCoder, HandlerFailuresPassThroughAndNullHandlerIsRefused) {
  // The factory itself refuses, before any render call, so a coder without a handler cannot come
  // into being.
  EXPECT_EQ(failureOf([] { createNonRealTimeMetadataCoder(nullptr); }), "XML content handler");

  // Accepts events up to the first Item and then throws, which puts the failure in the middle of a
  // document with several elements still open.
  class Refusing : public Recorder {
    void startElement(const std::string& uri, const std::string& local, const std::string& qname,
                      const XMLAttributeList& attributes) override {
      if (local == "Item") throw util::assertion_failure("is XML item");
      Recorder::startElement(uri, local, qname, attributes);
    }
  };
  auto handler = std::make_shared<Refusing>();
  // The condition text arrives unchanged, so the coder neither swallows the handler's exception
  // nor replaces it with one of its own.
  EXPECT_EQ(failureOf([&] { createNonRealTimeMetadataCoder(handler)->render(populated()); }), "is XML item");
}

// A metadata root as a reader reports it for a 50i AVC file with audio.
class RootForTest : public GRVNMasterMetadata {
 public:
  std::uint32_t getEssenceFormat() const override { return 0x106; }
  MXFRational getEditRate() const override { return {25, 1}; }
  bool isProgressive() const override { return false; }
  // Height of one field, as the root is interlaced; the document is expected to show 1080 lines.
  GRVNSize getDisplaySize() const override { return {1920, 540}; }
  std::int64_t getDuration() const override { return 50; }
  // 90000 frames at 25 per second are 3600 seconds, a start at one hour.
  std::int64_t getStartTimecode() const override { return 90000; }
  MXFTimestamp getCreationDate() const override { return {2022, 12, 31, 23, 59, 58, 3}; }
  // An extended UMID of 64 bytes, twice what umidRef has room for.
  UMID getMaterialPackageUID() const override { return UMID{1, std::vector<std::uint8_t>(64, 0xAB)}; }
  MXFRational getAspectRatio() const override { return {16, 9}; }
  std::uint32_t getChannelCount() const override { return 2; }
  MXFRational getAudioSamplingRate(std::uint32_t) const override { return {48000, 1}; }
};

TEST(NrtCoder, RecordTakesTheFileFromItsMetadataRoot) {
  NonRealTimeMetadata m(std::make_shared<RootForTest>());
  EXPECT_EQ(m.videoCodec, "AVC_1920_1080");
  EXPECT_EQ(m.duration, 50u);
  // The root above does not override a modification date, and the zero timestamp it then reports
  // has to become an absent value instead of a date in year 0.
  EXPECT_FALSE(m.lastModifiedDate.has_value()) << "a zero timestamp is not a date";
  // The channel codes are filled in by hand before rendering, one per channel, as the document
  // writes one AudioRecPort for each.
  m.audioChannels.assign(2, NonRealTimeMetadata::kLinearPcm24Channel);
  const Recorder r = renderEvents(m);
  std::string basicPart;  // the first 32 bytes of the extended UMID
  for (int i = 0; i < 32; ++i) basicPart += "AB";
  EXPECT_EQ(r.starts("TargetMaterial").at(0).attributes.at("umidRef"), basicPart);
  EXPECT_EQ(r.starts("CreationDate").at(0).attributes.at("value"), "2022-12-31T23:59:58Z");
  EXPECT_EQ(r.starts("VideoFrame").at(0).attributes.at("formatFps"), "50i");
  EXPECT_EQ(r.starts("VideoLayout").at(0).attributes.at("numOfVerticalLine"), "1080");
  EXPECT_EQ(r.starts("LtcChange").at(0).attributes.at("value"), "00000001");  // 01:00:00:00
  // The last of 50 frames is 49 after the start, one second and 24 frames. In bytes from frames to
  // hours: 24, 01, 00, 01.
  EXPECT_EQ(r.starts("LtcChange").at(1).attributes.at("value"), "24010001");  // 01:00:01:24
  EXPECT_EQ(r.starts("AudioRecPort").at(1).attributes.at("samplingRate"), "48000");

  // A null root is accepted and gives an empty record, so code that has no file yet can still
  // create one.
  const NonRealTimeMetadata empty(nullptr);
  EXPECT_EQ(empty.duration, 0u);
  EXPECT_TRUE(empty.videoCodec.empty());
}

// Two rules decide on a duplicate: the same qualified name, or the same pair of namespace and
// local name. Either is enough for add() to return false and leave the earlier attribute in place.
TEST(NrtCoder, AttributeListKeepsTheFirstOfEachKey) {
  XMLAttributeList list;
  EXPECT_TRUE(list.add("", "name", "name", "first"));
  EXPECT_FALSE(list.add("", "name", "name", "second")) << "same qualified name";
  EXPECT_FALSE(list.add("", "name", "other", "third")) << "same namespace and local name";
  EXPECT_FALSE(list.add("urn:x", "y", "name", "fourth")) << "same qualified name, other namespace";
  // Shares only its local name with the first entry; namespace and qualified name both differ, so
  // it is accepted.
  EXPECT_TRUE(list.add("urn:x", "name", "x:name", "fifth"));
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list.find("name")->value, "first");
  EXPECT_EQ(list.find("x:name")->value, "fifth");
  // A missing name gives a null pointer, so callers must check before they use the result.
  EXPECT_EQ(list.find("missing"), nullptr);
  EXPECT_EQ(list.begin()->qualifiedName, "name");
}

}  // namespace

TEST(NrtCoder, FlipTakesTheKitNameOrTheAttributeText) {
  struct Case {
    const char* orientation;
    const char* flip;  // nullptr: no attribute
  };
  // Both spellings lead to the same four words, the ones the schema allows for flip. Anything
  // else, the empty string included, yields no attribute, since writing it through would make the
  // document invalid.
  const Case cases[] = {{"Normal", "normal"},         {"HorizontalFlip", "horizontal"},
                        {"VerticalFlip", "vertical"}, {"Rotational", "rotational"},
                        {"normal", "normal"},         {"horizontal", "horizontal"},
                        {"vertical", "vertical"},     {"rotational", "rotational"},
                        {"Upside", nullptr},          {"", nullptr}};
  for (const auto& c : cases) {
    NonRealTimeMetadata m;
    m.editRate = {25, 1};
    m.imageOrientation = c.orientation;
    const Recorder r = renderEvents(m);
    const auto layouts = r.starts("VideoLayout");
    // Stops before the index below could reach into an empty list.
    ASSERT_EQ(layouts.size(), 1u);
    const auto& attributes = layouts[0].attributes;
    if (c.flip == nullptr) {
      EXPECT_EQ(attributes.count("flip"), 0u) << c.orientation;
    } else {
      // Asserted first because at() throws on a missing key, which would end the test without
      // naming the orientation.
      ASSERT_EQ(attributes.count("flip"), 1u) << c.orientation;
      EXPECT_EQ(attributes.at("flip"), c.flip) << c.orientation;
    }
  }
}
