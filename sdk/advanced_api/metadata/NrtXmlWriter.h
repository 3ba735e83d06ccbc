// The writer chain of new NonRealTimeMeta (NRT) XML documents.
//
// The MXF kit's NRT coder walks a NonRealTimeMetadata record and emits
// SAX-style events into an XMLContentHandler. The chain the engine builds is
//   coder -> InvalidUTF8ItemFilter -> XMLWriter -> std::ostream
// The filter drops every NRT Item element whose value attribute is not valid
// UTF-8; the writer serialises the events as UTF-8 text with a fixed
// declaration, tab indentation and escaping rules of its own.
//
// XMLAttributeList and XMLContentHandler are the kit's interface types
// (grvn/NrtCoder.h); the writer and the filter are the engine's handlers of
// that interface. A chain serves exactly one document.
#pragma once

#include "grvn/NrtCoder.h"

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

class GRVNMasterMetadata;

// Serialises XML events as UTF-8 into a stream.
//
// Output: `<?xml version="1.0" encoding="UTF-8"?>`, then every start tag on a
// new line indented by one tab per open element, empty elements closed with
// "/>", text written directly between its tags, and a final line break.
// Attribute values escape tab, LF, CR, quote, ampersand, apostrophe, < and >;
// element text escapes quote, ampersand, apostrophe, < and > and keeps tab,
// LF and CR. Code points that are allowed in XML 1.0 but discouraged (U+007F
// to U+0084, U+0086 to U+009F, U+FDD0 to U+FDDF, U+nFFFE and U+nFFFF of the
// supplementary planes) are written as character references ("&#x7F;");
// code points that XML 1.0 cannot carry at all, not even as references (C0
// controls other than tab, LF and CR, surrogates, U+FFFE, U+FFFF), are
// dropped, so every document the writer makes parses again. Invalid UTF-8 is
// written as U+FFFD.
//
// Stream write errors do not stop the writer; the caller checks its stream.
class XMLWriter : public XMLContentHandler {
 public:
  explicit XMLWriter(std::shared_ptr<std::ostream> out);
  ~XMLWriter() override;

  void startDocument() override;
  void endDocument() override;
  void startPrefixMapping(const std::string& prefix, const std::string& namespaceURI) override;
  void endPrefixMapping(const std::string& prefix) override;
  // Writes the qualified name, the pending namespace declarations and the
  // attributes in insertion order; the namespace URI and local name are not
  // written.
  void startElement(const std::string& namespaceURI, const std::string& localName,
                    const std::string& qualifiedName, const XMLAttributeList& attributes) override;
  // Throws util::assertion_failure "valid XML endElement" when no element is
  // open.
  void endElement(const std::string& namespaceURI, const std::string& localName,
                  const std::string& qualifiedName) override;
  void characters(const std::string& text) override;
  void ignorableWhitespace(const std::string& text) override;
  void processingInstruction(const std::string& target, const std::string& data) override;
  void skippedEntity(const std::string& name) override;

  // The escaped form of a text (exposed for the checks of the rules).
  static std::string escapeAttributeValue(std::string_view text);
  static std::string escapeElementText(std::string_view text);

 private:
  enum State : std::uint32_t {
    StartTagOpen = 0,  // the open start tag's '>' is not written yet
    Markup = 1,        // the last output was markup
    Text = 2,          // the last output was text
  };

  void closeStartTag();
  void newlineAndIndent();
  void writeText(const std::string& text);

  std::shared_ptr<std::ostream> out_;
  std::int64_t depth_ = 0;
  State state_ = Markup;
  XMLAttributeList pendingNamespaces_;
};

// Receiver of the filter's messages; no chain of the engine sets one.
class XMLFilterLogger {
 public:
  struct Severity {
    std::int32_t level = 2;  // the engine log's severities: 1 error, 2 warning
  };
  virtual ~XMLFilterLogger() = default;
  virtual void message(const Severity& severity, const std::string& text) = 0;
};

// Drops every NRT Item element (namespace "urn:schemas-tervalo:nonRealTimeMeta",
// local name "Item") whose "value" attribute is not valid UTF-8, together with
// everything inside it, and forwards all other events to the next handler.
class InvalidUTF8ItemFilter : public XMLContentHandler {
 public:
  InvalidUTF8ItemFilter(std::shared_ptr<XMLContentHandler> next, std::shared_ptr<XMLFilterLogger> logger);
  ~InvalidUTF8ItemFilter() override;

  void startDocument() override;
  void endDocument() override;
  void startPrefixMapping(const std::string& prefix, const std::string& namespaceURI) override;
  void endPrefixMapping(const std::string& prefix) override;
  void startElement(const std::string& namespaceURI, const std::string& localName,
                    const std::string& qualifiedName, const XMLAttributeList& attributes) override;
  // Inside a dropped item, any end tag other than the item's own throws
  // util::assertion_failure "is XML item".
  void endElement(const std::string& namespaceURI, const std::string& localName,
                  const std::string& qualifiedName) override;
  void characters(const std::string& text) override;
  void ignorableWhitespace(const std::string& text) override;
  void processingInstruction(const std::string& target, const std::string& data) override;
  void skippedEntity(const std::string& name) override;

  // Replaces the logger (null: none).
  virtual void setLogger(std::shared_ptr<XMLFilterLogger> logger);

 private:
  std::shared_ptr<XMLContentHandler> next_;
  std::shared_ptr<XMLFilterLogger> logger_;
  bool skipping_ = false;
};

// The NRT document of an MXF file's header metadata (the kit's view of its
// metadata root), rendered by the kit's coder through the chain above into a
// string. `indexFlag` goes to the record's index flag. Exceptions of the
// coder and of the chain pass to the caller.
std::string writeNonRealTimeMetadataXML(std::shared_ptr<const GRVNMasterMetadata> root, bool indexFlag);
