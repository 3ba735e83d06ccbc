// The NRT XML writer chain: exact output of the writer (declaration, tab
// indentation, "/>", escapes, character references), the filter that drops
// Items with invalid UTF-8, and whole documents of the kit's coder. Every
// document the tests produce is also handed to xmllint.
#include "metadata/NrtXmlWriter.h"

#include "TestSupport.h"
#include "Tools.h"

#include "grvn/DriverMetadata.h"
#include "grvn/NonRealTimeMetadata.h"
#include "grvn/NrtCoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Start and End put elements into this namespace, and the filter examines only Items that belong
// to it.
const std::string kNs = "urn:schemas-tervalo:nonRealTimeMeta";
const std::string kDecl = R"(<?xml version="1.0" encoding="UTF-8"?>)";

// Runs events against a fresh writer (through the filter when asked) and
// returns the text.
std::string Render(const std::function<void(XMLContentHandler&)>& events, bool filtered = false) {
  // The stream is shared, so the text can still be read here after the events have gone through
  // the writer.
  auto stream = std::make_shared<std::ostringstream>();
  std::shared_ptr<XMLContentHandler> head = std::make_shared<XMLWriter>(stream);
  // The filter takes the writer as its next handler before head is replaced, so events then pass
  // through the filter first and reach the writer after it.
  if (filtered) head = std::make_shared<InvalidUTF8ItemFilter>(head, nullptr);
  events(*head);
  return stream->str();
}

// Builds attributes without namespace or prefix, so one text serves as both local and qualified
// name. The expected documents show them in the order of the list.
XMLAttributeList Attrs(std::initializer_list<std::pair<std::string, std::string>> list) {
  XMLAttributeList out;
  for (const auto& [name, value] : list) out.add("", name, name, value);
  return out;
}

// Passing the namespace does not print it: an xmlns attribute appears only when startPrefixMapping
// came first, which is why most cases below expect a bare start tag.
void Start(XMLContentHandler& h, const std::string& name, const XMLAttributeList& a = {}) {
  h.startElement(kNs, name, name, a);
}
void End(XMLContentHandler& h, const std::string& name) { h.endElement(kNs, name, name); }

void ExpectWellFormed(const std::string& document) {
  // GTEST_SKIP returns only from this helper, so the caller runs on and its later checks still
  // count. Without the tool a test that has no failure is reported as skipped.
  if (!testsupport::HaveTool("xmllint")) GTEST_SKIP() << "xmllint not installed";
  testsupport::TempDir dir;
  testsupport::WriteFile(dir / "doc.xml", document);
  // The expected error text is empty; on failure the whole document is printed with it.
  EXPECT_EQ(testsupport::XmllintErrors(dir / "doc.xml"), "") << document;
}

TEST(XMLWriterGolden, Table) {
  struct Case {
    const char* what;
    std::function<void(XMLContentHandler&)> events;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"declaration, root, empty child, final break",
       [](XMLContentHandler& h) {
         h.startDocument();
         // Must precede the start of Root: the declaration is written into the next start tag,
         // ahead of the ordinary attributes.
         h.startPrefixMapping("", kNs);
         Start(h, "Root", Attrs({{"lastUpdate", "2024-01-02T03:04:05Z"}}));
         Start(h, "Duration", Attrs({{"value", "25"}}));
         End(h, "Duration");
         End(h, "Root");
         h.endPrefixMapping("");
         h.endDocument();
       },
       kDecl + "\n<Root xmlns=\"" + kNs + "\" lastUpdate=\"2024-01-02T03:04:05Z\">\n\t<Duration value=\"25\"/>\n</Root>\n"},
      {"nesting indents by tabs; text stays on its line",
       [](XMLContentHandler& h) {
         h.startDocument();
         Start(h, "A");
         Start(h, "B");
         Start(h, "C");
         // Text inside C keeps its end tag on the same line. D, which has no content, gets the
         // short form, and B, which has only child elements, gets its end tag on a line of its
         // own.
         h.characters("text");
         End(h, "C");
         Start(h, "D");
         End(h, "D");
         End(h, "B");
         End(h, "A");
         h.endDocument();
       },
       kDecl + "\n<A>\n\t<B>\n\t\t<C>text</C>\n\t\t<D/>\n\t</B>\n</A>\n"},
      {"an empty text event gives start and end tag on one line",
       [](XMLContentHandler& h) {
         h.startDocument();
         Start(h, "A");
         Start(h, "Empty");
         // Even an empty text event counts as content and rules out the short form, so a caller
         // that wants "/>" must not send one.
         h.characters("");
         End(h, "Empty");
         End(h, "A");
         h.endDocument();
       },
       kDecl + "\n<A>\n\t<Empty></Empty>\n</A>\n"},
      {"empty root",
       [](XMLContentHandler& h) {
         h.startDocument();
         Start(h, "A");
         End(h, "A");
         h.endDocument();
       },
       kDecl + "\n<A/>\n"},
      {"attribute escapes",
       [](XMLContentHandler& h) {
         h.startDocument();
         // In an attribute, raw tabs and line breaks would be turned into spaces by an XML parser;
         // as character references they survive reading.
         Start(h, "A", Attrs({{"v", "\t\n\r\"&'<>x"}}));
         End(h, "A");
         h.endDocument();
       },
       kDecl + "\n<A v=\"&#x9;&#xA;&#xD;&quot;&amp;&apos;&lt;&gt;x\"/>\n"},
      {"text escapes keep tab, LF and CR",
       [](XMLContentHandler& h) {
         h.startDocument();
         Start(h, "A");
         // The same string as in the attribute case, so the two expected results differ only in
         // how tab, LF and CR are written.
         h.characters("\t\n\r\"&'<>x");
         End(h, "A");
         h.endDocument();
       },
       kDecl + "\n<A>\t\n\r&quot;&amp;&apos;&lt;&gt;x</A>\n"},
      {"character references",
       [](XMLContentHandler& h) {
         // The input probes the edges of the ranges. U+FDD0 and U+FDDF become references while
         // their neighbours U+FDCF and U+FDE0 stay raw, and U+0085 stays raw although U+007F and
         // U+009F do not.
         h.startDocument();
         // U+007F, U+0085, U+009F, U+FDCF, U+FDD0, U+FDDF, U+FDE0, U+FFFD,
         // U+1FFFE, U+10FFFE, U+10FFFF
         Start(h, "A", Attrs({{"v", "\x7F\xC2\x85\xC2\x9F\xEF\xB7\x8F\xEF\xB7\x90\xEF\xB7\x9F\xEF\xB7\xA0"
                                    "\xEF\xBF\xBD\xF0\x9F\xBF\xBE\xF4\x8F\xBF\xBE\xF4\x8F\xBF\xBF"}}));
         // Text follows the same rule as attributes: three of these four characters become
         // references and U+FDE0 passes through.
         h.characters("\x7F\xEF\xB7\x9F\xEF\xB7\xA0\xF4\x8F\xBF\xBE");
         End(h, "A");
         h.endDocument();
       },
       kDecl +
           "\n<A v=\"&#x7F;\xC2\x85&#x9F;\xEF\xB7\x8F&#xFDD0;&#xFDDF;\xEF\xB7\xA0\xEF\xBF\xBD&#x1FFFE;&#x10FFFE;&#x10FFFF;"
           "\">&#x7F;&#xFDDF;\xEF\xB7\xA0&#x10FFFE;</A>\n"},
      {"characters XML 1.0 cannot carry are dropped",
       [](XMLContentHandler& h) {
         h.startDocument();
         // The literals are split because a hex escape swallows every hex digit after it, so \x01
         // followed directly by b would be one escape. The length 7 is given because the embedded
         // NUL would otherwise end the string after c.
         Start(h, "A", Attrs({{"v", std::string("a\x01" "b\x1F" "c\0d", 7) + "\xEF\xBF\xBE" "e\xEF\xBF\xBF"}}));
         h.characters("x\x02y\xEF\xBF\xBEz\x0B");
         End(h, "A");
         h.endDocument();
       },
       kDecl + "\n<A v=\"abcde\">xyz</A>\n"},
      {"invalid UTF-8 outside item values becomes U+FFFD",
       [](XMLContentHandler& h) {
         h.startDocument();
         // One invalid byte gives one replacement character, and the valid characters around it
         // are kept.
         Start(h, "A", Attrs({{"v", "a\xFF" "b"}}));
         // A lead byte whose continuation byte never comes, at the very end of the text, is
         // replaced as well.
         h.characters("\xC3");
         End(h, "A");
         h.endDocument();
       },
       kDecl + "\n<A v=\"a\xEF\xBF\xBD" "b\">\xEF\xBF\xBD</A>\n"},
      {"prefix declarations, the first of one prefix wins",
       [](XMLContentHandler& h) {
         h.startDocument();
         Start(h, "Root");
         h.startPrefixMapping("cdl", "urn:first");
         // The second mapping of the same prefix is ignored; writing both would repeat an
         // attribute name in one start tag, which XML forbids.
         h.startPrefixMapping("cdl", "urn:second");
         h.startPrefixMapping("x", "urn:x&y");
         h.startElement("urn:first", "Node", "cdl:Node", Attrs({{"a", "1"}}));
         h.endElement("urn:first", "Node", "cdl:Node");
         h.endPrefixMapping("cdl");
         // Shows that declarations belong to one start tag only: After carries none, although the
         // mapping of x was never ended.
         Start(h, "After");
         End(h, "After");
         End(h, "Root");
         h.endDocument();
       },
       kDecl + "\n<Root>\n\t<cdl:Node xmlns:cdl=\"urn:first\" xmlns:x=\"urn:x&amp;y\" a=\"1\"/>\n\t<After/>\n</Root>\n"},
      {"processing instructions and skipped entities write nothing",
       [](XMLContentHandler& h) {
         h.startDocument();
         Start(h, "A");
         // Unlike an empty text event, these two leave the element without content, so A still
         // ends in the short form.
         h.processingInstruction("pi", "data");
         h.skippedEntity("ent");
         End(h, "A");
         h.endDocument();
       },
       kDecl + "\n<A/>\n"},
  };
  for (const auto& c : cases) {
    // Each case gets a fresh writer, so neither open elements nor pending declarations carry over.
    const std::string out = Render(c.events);
    EXPECT_EQ(out, c.expected) << c.what;
    // A second opinion from a real parser, which would also reject a malformed text in the
    // expected column.
    ExpectWellFormed(out);
  }
}

TEST(XMLWriterGolden, UnbalancedEndElementThrows) {
  auto stream = std::make_shared<std::ostringstream>();
  XMLWriter writer(stream);
  writer.startDocument();
  Start(writer, "A");
  End(writer, "A");
  // A try block instead of EXPECT_THROW, because the condition carried by the exception is checked
  // too. FAIL returns from the test when nothing was thrown.
  try {
    End(writer, "A");
    FAIL() << "no exception";
  } catch (const util::assertion_failure& e) {
    EXPECT_EQ(e.condition(), "valid XML endElement");
  }
}

// Keeps the message texts in order of arrival and drops the severity, so a test can compare the
// whole log in one step.
class RecordingLogger : public XMLFilterLogger {
 public:
  void message(const Severity& /*severity*/, const std::string& text) override { messages.push_back(text); }
  std::vector<std::string> messages;
};

// Sends a complete Item whose content sits entirely in its two attributes.
void Item(XMLContentHandler& h, const std::string& name, const std::string& value) {
  Start(h, "Item", Attrs({{"name", name}, {"value", value}}));
  End(h, "Item");
}

TEST(InvalidUTF8ItemFilter, DropsBrokenItemsAndKeepsSiblings) {
  auto logger = std::make_shared<RecordingLogger>();
  auto stream = std::make_shared<std::ostringstream>();
  // Built by hand instead of through Render, because the logger has to be attached to the filter
  // before the first event.
  auto filter = std::make_shared<InvalidUTF8ItemFilter>(std::make_shared<XMLWriter>(stream), nullptr);
  filter->setLogger(logger);
  XMLContentHandler& h = *filter;
  h.startDocument();
  h.startPrefixMapping("", kNs);
  Start(h, "NonRealTimeMeta");
  Start(h, "Group", Attrs({{"name", "CameraUnitMetadataSet"}}));
  Item(h, "First", "ok");
  // The broken item, with text, a processing instruction and an entity
  // inside it: all swallowed.
  Start(h, "Item", Attrs({{"name", "Broken"}, {"value", "a\xFF" "b"}}));
  h.characters("dropped text");
  h.ignorableWhitespace("\t");
  h.processingInstruction("pi", "x");
  h.skippedEntity("e");
  // This end tag is swallowed with the rest and also ends the skipping, so the next Item passes
  // again.
  End(h, "Item");
  // An Item without a value attribute is kept; so is an empty value.
  Start(h, "Item", Attrs({{"name", "NoValue"}}));
  End(h, "Item");
  Item(h, "Empty", "");
  // A valid two-byte sequence passes unchanged: the filter tests for well-formed UTF-8, not for
  // ASCII.
  Item(h, "Last", "caf\xC3\xA9");
  End(h, "Group");
  End(h, "NonRealTimeMeta");
  h.endDocument();
  EXPECT_EQ(stream->str(),
            kDecl + "\n<NonRealTimeMeta xmlns=\"" + kNs +
                "\">\n\t<Group name=\"CameraUnitMetadataSet\">\n\t\t<Item name=\"First\" value=\"ok\"/>\n"
                "\t\t<Item name=\"NoValue\"/>\n\t\t<Item name=\"Empty\" value=\"\"/>\n"
                "\t\t<Item name=\"Last\" value=\"caf\xC3\xA9\"/>\n\t</Group>\n</NonRealTimeMeta>\n");
  // One dropped Item gives exactly one message, which takes the name from the Item's name
  // attribute; what was swallowed inside it is not reported.
  EXPECT_EQ(logger->messages, std::vector<std::string>{"item - Broken - has invalid UTF-8 characters"});
  ExpectWellFormed(stream->str());
}

TEST(InvalidUTF8ItemFilter, GoldenDocumentWithDroppedItem) {
  const std::string out = Render(
      [](XMLContentHandler& h) {
        h.startDocument();
        h.startPrefixMapping("", kNs);
        Start(h, "NonRealTimeMeta");
        Start(h, "Group", Attrs({{"name", "G"}}));
        Item(h, "A", "1");
        // C3 announces a two-byte character, but 28 is not a continuation byte, so the sequence is
        // invalid although neither byte is forbidden by itself. Render attaches no logger, so the
        // Item is dropped here without one.
        Start(h, "Item", Attrs({{"name", "B"}, {"value", "\xC3\x28"}}));
        h.characters("inside");
        End(h, "Item");
        Item(h, "C", "3");
        End(h, "Group");
        End(h, "NonRealTimeMeta");
        h.endDocument();
      },
      true);
  // The siblings close up: the dropped Item leaves no blank line or stray indentation between A
  // and C.
  EXPECT_EQ(out, kDecl + "\n<NonRealTimeMeta xmlns=\"" + kNs +
                     "\">\n\t<Group name=\"G\">\n\t\t<Item name=\"A\" value=\"1\"/>\n"
                     "\t\t<Item name=\"C\" value=\"3\"/>\n\t</Group>\n</NonRealTimeMeta>\n");
  ExpectWellFormed(out);
}

TEST(InvalidUTF8ItemFilter, OnlyNrtItemsAreTested) {
  // Same local name in another namespace, and another element of the NRT
  // namespace, pass with their broken values (written as U+FFFD).
  const std::string out = Render(
      [](XMLContentHandler& h) {
        h.startDocument();
        Start(h, "Root");
        // Both namespace and local name must match before a value is tested. This element has only
        // the right local name and the Group below only the right namespace.
        h.startElement("urn:other", "Item", "o:Item", Attrs({{"value", "\xFF"}}));
        h.endElement("urn:other", "Item", "o:Item");
        Start(h, "Group", Attrs({{"value", "\xFF"}}));
        End(h, "Group");
        End(h, "Root");
        h.endDocument();
      },
      true);
  EXPECT_EQ(out, kDecl + "\n<Root>\n\t<o:Item value=\"\xEF\xBF\xBD\"/>\n\t<Group value=\"\xEF\xBF\xBD\"/>\n</Root>\n");
}

TEST(InvalidUTF8ItemFilter, ForeignEndInsideDroppedItemThrows) {
  auto stream = std::make_shared<std::ostringstream>();
  InvalidUTF8ItemFilter filter(std::make_shared<XMLWriter>(stream), nullptr);
  filter.startDocument();
  Start(filter, "Group");
  // The broken value starts the skipping, and from here the filter waits for the end of an Item.
  Start(filter, "Item", Attrs({{"name", "x"}, {"value", "\xFF"}}));
  try {
    // Group does not match the Item being skipped, so the filter raises an assertion instead of
    // closing the wrong element.
    End(filter, "Group");
    FAIL() << "no exception";
  } catch (const util::assertion_failure& e) {
    EXPECT_EQ(e.condition(), "is XML item");
  }
}

TEST(InvalidUTF8ItemFilter, StartDocumentEndsSkipping) {
  auto stream = std::make_shared<std::ostringstream>();
  InvalidUTF8ItemFilter filter(std::make_shared<XMLWriter>(stream), nullptr);
  filter.startDocument();
  // The Item is left open on purpose, so that only the next startDocument can end the skipping.
  Start(filter, "Item", Attrs({{"value", "\xFF"}}));
  filter.characters("swallowed");
  // A new document: skipping is over, text passes again.
  filter.startDocument();
  Start(filter, "A");
  filter.characters("kept");
  End(filter, "A");
  filter.endDocument();
  const std::string out = stream->str();
  // The stream still holds what was written before the second document, so the test looks for
  // fragments instead of comparing the whole text.
  EXPECT_EQ(out.find("swallowed"), std::string::npos);
  EXPECT_NE(out.find("<A>kept</A>"), std::string::npos);
}

// A kit record with items that exercise the chain end to end.
NonRealTimeMetadata SampleRecord() {
  auto meta = std::make_shared<GRVNDefaultMetadata>();
  meta->setEditRate({24000, 1001});
  meta->setDuration(48);
  meta->setStartTimecode(86400);
  meta->setChannelCount(2);
  NonRealTimeMetadata record(meta);
  // One entry for each of the two channels set above.
  record.audioChannels = {NonRealTimeMetadata::kLinearPcm24Channel, NonRealTimeMetadata::kLinearPcm24Channel};
  AcquisitionRecordGroup group;
  group.name = "CameraUnitMetadataSet";
  // Each value takes another path through the chain: this one needs escapes, Broken is dropped for
  // invalid UTF-8, Controls loses its forbidden characters, and WhiteBalance passes unchanged.
  group.items = {{"CameraAttributes", "K90 \"A&B\" <1>\t"},
                 {"Broken", "bad\xFF"},
                 {"Controls", std::string("a\x01\x1F", 3) + "\xEF\xBF\xBF" "b"},
                 {"WhiteBalance", "5600"}};
  record.acquisitionRecord.push_back(group);
  // Ten numbers make up an ASC CDL: three each for slope, offset and power, and one for
  // saturation. 1.0 is exact at half precision, so it prints as 1.0000 without rounding.
  record.ascCdl = std::vector<Binary16>(10, Binary16::fromFloat(1.0f));
  return record;
}

TEST(NrtXmlChain, KitDocumentThroughChainIsWellFormed) {
  auto stream = std::make_shared<std::ostringstream>();
  auto filter = std::make_shared<InvalidUTF8ItemFilter>(std::make_shared<XMLWriter>(stream), nullptr);
  // The coder sends its events to the filter, which passes them on to the writer and so to the
  // stream.
  createNonRealTimeMetadataCoder(filter)->render(SampleRecord());
  const std::string out = stream->str();
  // Calling rfind with position 0 tests for a prefix. The comparison stops at the opening quote of
  // lastUpdate, so the time itself is left open.
  ASSERT_EQ(out.rfind(kDecl + "\n<NonRealTimeMeta xmlns=\"" + kNs + "\" lastUpdate=\"", 0), 0u) << out;
  EXPECT_EQ(out.back(), '\n');
  EXPECT_NE(out.find("value=\"K90 &quot;A&amp;B&quot; &lt;1&gt;&#x9;\""), std::string::npos) << out;
  EXPECT_EQ(out.find("Broken"), std::string::npos);
  // Valid UTF-8 with characters that XML cannot carry keeps its Item: the writer strips them and
  // "ab" remains. Only invalid UTF-8 costs the whole Item.
  EXPECT_NE(out.find("<Item name=\"Controls\" value=\"ab\"/>"), std::string::npos) << out;
  EXPECT_NE(out.find("<Item name=\"WhiteBalance\" value=\"5600\"/>"), std::string::npos);
  // The prefix is declared on the outermost CDL element, and the elements inside it, such as
  // Slope, use it without declaring it again.
  EXPECT_NE(out.find("<cdl:ColorCorrectionCollection xmlns:cdl=\"urn:ASC:CDL:v1.01\">"), std::string::npos) << out;
  EXPECT_NE(out.find("<cdl:Slope>1.0000 1.0000 1.0000</cdl:Slope>"), std::string::npos) << out;
  ExpectWellFormed(out);
}

TEST(NrtXmlChain, WriteNonRealTimeMetadataXml) {
  auto meta = std::make_shared<GRVNDefaultMetadata>();
  meta->setEditRate({25, 1});
  meta->setDuration(10);
  meta->setSourcePackageName(L"CLIP");
  // The same expectations hold for both values of the flag.
  for (bool indexFlag : {false, true}) {
    const std::string out = writeNonRealTimeMetadataXML(meta, indexFlag);
    ASSERT_EQ(out.rfind(kDecl + "\n<NonRealTimeMeta xmlns=\"" + kNs + "\" lastUpdate=\"", 0), 0u) << out;
    // The single tab shows Duration as a direct child of the root, with the value set above.
    EXPECT_NE(out.find("\n\t<Duration value=\"10\"/>\n"), std::string::npos) << out;
    EXPECT_NE(out.find("lastUpdate=\""), std::string::npos);
    // The closing tag has 18 characters and the line break is the 19th, so nothing may follow the
    // root element.
    EXPECT_EQ(out.substr(out.size() - 19), "</NonRealTimeMeta>\n");
    ExpectWellFormed(out);
  }
  // A null root still renders a (mostly empty) document.
  ExpectWellFormed(writeNonRealTimeMetadataXML(nullptr, false));
}

}  // namespace
