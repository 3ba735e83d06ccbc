/*
 * Turns a metadata record into XML text through a chain of event handlers. The coder sends its
 * events to the filter, which swallows those of items with broken text and passes the rest to the
 * writer, and the writer prints them to a stream. The writer decides on brackets, line breaks and
 * tabs from its depth and the kind of its last output, so start and end events must come in
 * balanced pairs after startDocument.
 */
#include "metadata/NrtXmlWriter.h"

#include "metadata/Utf8Text.h"
#include "platform/os/Text.h"

#include "grvn/MasterMetadata.h"
#include "grvn/NonRealTimeMetadata.h"

#include <sstream>
#include <utility>

namespace {

using util::assertion_failure;

// The namespace the Namespaces in XML recommendation reserves for namespace
// declarations.
constexpr const char* kXmlnsNamespace = "http://www.w3.org/2000/xmlns/";

enum class CodePointForm { Literal, Reference, Dropped };

// How a code point that needs no named escape is written.
CodePointForm codePointForm(char32_t c) {
  if (c < 0x20) return (c == 0x09 || c == 0x0A || c == 0x0D) ? CodePointForm::Literal : CodePointForm::Dropped;
  if (c < 0x7F) return CodePointForm::Literal;
  // U+007F falls through to this test because the line above stops at U+007E. U+0085, a line end,
  // is the one code point of the range kept as it is.
  if (c <= 0x9F) return c == 0x85 ? CodePointForm::Literal : CodePointForm::Reference;
  if (c >= 0xD800 && c <= 0xDFFF) return CodePointForm::Dropped;
  if (c >= 0xFDD0 && c <= 0xFDDF) return CodePointForm::Reference;
  // The mask ignores the plane and the lowest bit, so one test finds the last two code points of
  // every plane: U+FFFE is dropped, while U+1FFFF becomes a reference.
  if ((c & 0xFFFEu) == 0xFFFEu) return c <= 0xFFFF ? CodePointForm::Dropped : CodePointForm::Reference;
  return CodePointForm::Literal;
}

// "&#x" + upper-case hexadecimal without leading zeros + ";".
void appendReference(std::string& out, char32_t c) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  char digits[8];
  int n = 0;
  // Digits are collected lowest first and written backwards: 0x9F yields F, then 9, and comes out
  // as "&#x9F;". Eight places hold any 32-bit value.
  do {
    digits[n++] = kDigits[c & 0xF];
    c >>= 4;
  } while (c != 0);
  out += "&#x";
  while (n > 0) out.push_back(digits[--n]);
  out.push_back(';');
}

std::string escape(std::string_view text, bool attribute) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  const char* it = text.data();
  const char* const end = it + text.size();
  while (it != end) {
    // The decoder has to advance the pointer itself, as nothing else in the loop does.
    const char32_t c = decodeUtf8Replacing(it, end);
    switch (c) {
      case U'"': out += "&quot;"; continue;
      case U'&': out += "&amp;"; continue;
      case U'\'': out += "&apos;"; continue;
      case U'<': out += "&lt;"; continue;
      case U'>': out += "&gt;"; continue;
      case U'\t':
      case U'\n':
      case U'\r':
        // XML parsers turn a literal tab or line break in an attribute value into a space, so only
        // a reference brings it back unchanged. In element text these characters go on to
        // codePointForm, which keeps them literal.
        if (attribute) {
          appendReference(out, c);
          continue;
        }
        break;
      default: break;
    }
    switch (codePointForm(c)) {
      case CodePointForm::Literal: platform::os::AppendUtf8(out, c); break;
      case CodePointForm::Reference: appendReference(out, c); break;
      case CodePointForm::Dropped: break;
    }
  }
  return out;
}

// The prefix plays no part, so an item is recognised however its qualified name is spelled.
bool isNrtItem(const std::string& namespaceURI, const std::string& localName) {
  return localName == "Item" && namespaceURI == grvn::kNonRealTimeMetaNamespace;
}

}  // namespace

// ---- XMLWriter ---------------------------------------------------------------------------------

XMLWriter::XMLWriter(std::shared_ptr<std::ostream> out) : out_(std::move(out)) {}

XMLWriter::~XMLWriter() = default;

std::string XMLWriter::escapeAttributeValue(std::string_view text) { return escape(text, true); }

std::string XMLWriter::escapeElementText(std::string_view text) { return escape(text, false); }

// The bracket is held back until content follows, which lets endElement finish an empty element
// with "/>". The state is left for the caller to update.
void XMLWriter::closeStartTag() {
  if (state_ == StartTagOpen) *out_ << '>';
}

void XMLWriter::newlineAndIndent() {
  // A break after text would add whitespace to the element's content, so whatever follows text
  // stays on its line.
  if (state_ == Text) return;
  std::string line(1, '\n');
  line.append(static_cast<std::size_t>(depth_ > 0 ? depth_ : 0), '\t');
  *out_ << line;
}

void XMLWriter::startDocument() {
  *out_ << R"(<?xml version="1.0" encoding="UTF-8"?>)";
  depth_ = 0;
  state_ = Markup;
}

void XMLWriter::endDocument() { newlineAndIndent(); }

// Declarations belong inside a start tag, so they wait here until the next startElement writes
// them.
void XMLWriter::startPrefixMapping(const std::string& prefix, const std::string& namespaceURI) {
  // A second declaration of the prefix before the next start tag collides on
  // the qualified name and is ignored by the list.
  if (prefix.empty()) pendingNamespaces_.add("", "xmlns", "xmlns", namespaceURI);
  else pendingNamespaces_.add(kXmlnsNamespace, prefix, "xmlns:" + prefix, namespaceURI);
}

// Nothing needs undoing, since a declaration's scope ends with the element that carries it.
void XMLWriter::endPrefixMapping(const std::string& /*prefix*/) {}

void XMLWriter::startElement(const std::string& /*namespaceURI*/, const std::string& /*localName*/,
                             const std::string& qualifiedName, const XMLAttributeList& attributes) {
  closeStartTag();
  // This runs before the depth grows, so a child of the root gets one tab and the root none.
  newlineAndIndent();
  std::string tag;
  tag.reserve(64);
  tag += '<';
  tag += qualifiedName;
  auto appendAttribute = [&tag](const XMLAttribute& a) {
    tag += ' ';
    tag += a.qualifiedName;
    tag += "=\"";
    tag += escapeAttributeValue(a.value);
    tag += '"';
  };
  for (const XMLAttribute& a : pendingNamespaces_) appendAttribute(a);
  // Without this the next element would declare the same prefixes again.
  pendingNamespaces_.clear();
  for (const XMLAttribute& a : attributes) appendAttribute(a);
  *out_ << tag;
  ++depth_;
  state_ = StartTagOpen;
}

void XMLWriter::endElement(const std::string& /*namespaceURI*/, const std::string& /*localName*/,
                           const std::string& qualifiedName) {
  if (depth_ == 0) throw assertion_failure("valid XML endElement");
  // Lowering the depth first lines the end tag up with its start tag.
  --depth_;
  if (state_ == StartTagOpen) {
    *out_ << "/>";
  } else {
    newlineAndIndent();
    *out_ << "</" << qualifiedName << '>';
  }
  state_ = Markup;
}

// Even an empty text closes the start tag, so the element then ends as "<a></a>" and not as
// "<a/>".
void XMLWriter::writeText(const std::string& text) {
  closeStartTag();
  state_ = Text;
  *out_ << escapeElementText(text);
}

void XMLWriter::characters(const std::string& text) { writeText(text); }

void XMLWriter::ignorableWhitespace(const std::string& text) { writeText(text); }

// Nothing is written and the state stays as it was, so a pending start tag remains open.
void XMLWriter::processingInstruction(const std::string& /*target*/, const std::string& /*data*/) {}

void XMLWriter::skippedEntity(const std::string& /*name*/) {}

// ---- InvalidUTF8ItemFilter -------------------------------------------------------------------------

InvalidUTF8ItemFilter::InvalidUTF8ItemFilter(std::shared_ptr<XMLContentHandler> next,
                                             std::shared_ptr<XMLFilterLogger> logger)
    : next_(std::move(next)), logger_(std::move(logger)) {}

InvalidUTF8ItemFilter::~InvalidUTF8ItemFilter() = default;

void InvalidUTF8ItemFilter::setLogger(std::shared_ptr<XMLFilterLogger> logger) { logger_ = std::move(logger); }

void InvalidUTF8ItemFilter::startDocument() {
  skipping_ = false;
  next_->startDocument();
}

void InvalidUTF8ItemFilter::endDocument() { next_->endDocument(); }

void InvalidUTF8ItemFilter::startPrefixMapping(const std::string& prefix, const std::string& namespaceURI) {
  next_->startPrefixMapping(prefix, namespaceURI);
}

void InvalidUTF8ItemFilter::endPrefixMapping(const std::string& prefix) { next_->endPrefixMapping(prefix); }

void InvalidUTF8ItemFilter::startElement(const std::string& namespaceURI, const std::string& localName,
                                         const std::string& qualifiedName, const XMLAttributeList& attributes) {
  if (isNrtItem(namespaceURI, localName)) {
    const XMLAttribute* value = attributes.find("value");
    // An item without a value attribute has nothing to check and passes.
    if (value == nullptr || isValidUtf8(value->value)) {
      next_->startElement(namespaceURI, localName, qualifiedName, attributes);
      return;
    }
    if (logger_) {
      const XMLAttribute* name = attributes.find("name");
      logger_->message(XMLFilterLogger::Severity{},
                       "item - " + (name ? name->value : std::string()) + " - has invalid UTF-8 characters");
    }
    // The start tag was not forwarded, so the flag must also hold back the matching end tag, or
    // the writer would close the parent element instead.
    skipping_ = true;
    return;
  }
  next_->startElement(namespaceURI, localName, qualifiedName, attributes);
}

void InvalidUTF8ItemFilter::endElement(const std::string& namespaceURI, const std::string& localName,
                                       const std::string& qualifiedName) {
  if (skipping_) {
    if (!isNrtItem(namespaceURI, localName)) throw assertion_failure("is XML item");
    skipping_ = false;
    return;
  }
  next_->endElement(namespaceURI, localName, qualifiedName);
}

void InvalidUTF8ItemFilter::characters(const std::string& text) {
  if (!skipping_) next_->characters(text);
}

void InvalidUTF8ItemFilter::ignorableWhitespace(const std::string& text) {
  if (!skipping_) next_->ignorableWhitespace(text);
}

void InvalidUTF8ItemFilter::processingInstruction(const std::string& target, const std::string& data) {
  if (!skipping_) next_->processingInstruction(target, data);
}

void InvalidUTF8ItemFilter::skippedEntity(const std::string& name) {
  if (!skipping_) next_->skippedEntity(name);
}

// ---- writeNonRealTimeMetadataXML ---------------------------------------------------------------------

std::string writeNonRealTimeMetadataXML(std::shared_ptr<const GRVNMasterMetadata> root, bool indexFlag) {
  NonRealTimeMetadata metadata(std::move(root));
  metadata.indexFlag = indexFlag;
  auto stream = std::make_shared<std::ostringstream>();
  auto writer = std::make_shared<XMLWriter>(stream);
  // With no logger, items are dropped silently.
  auto filter = std::make_shared<InvalidUTF8ItemFilter>(writer, nullptr);
  const std::shared_ptr<NonRealTimeMetadataHandler> coder = createNonRealTimeMetadataCoder(filter);
  coder->render(metadata);
  // The stream is shared with the writer and is read only once rendering has finished; if the
  // coder throws, no partial text is returned.
  return stream->str();
}
