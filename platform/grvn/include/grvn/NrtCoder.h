// The kit's streaming XML interface and the NRT coder that renders a
// NonRealTimeMetadata record as events on it.
#pragma once

#include "grvn/NonRealTimeMetadata.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

// One attribute: namespace URI, local name, qualified name, value (UTF-8).
struct XMLAttribute {
  std::string namespaceURI;
  std::string localName;
  std::string qualifiedName;
  std::string value;
};

// Attributes of one start tag in insertion order. Unique by qualified name and
// by (namespace URI, local name): an insertion that collides with either is
// ignored, the first record wins.
class XMLAttributeList {
 public:
  using const_iterator = std::vector<XMLAttribute>::const_iterator;

  // True when the attribute was added.
  bool add(const XMLAttribute& attribute);
  bool add(const std::string& namespaceURI, const std::string& localName, const std::string& qualifiedName,
           const std::string& value) {
    return add(XMLAttribute{namespaceURI, localName, qualifiedName, value});
  }
  // The attribute with this qualified name, or null.
  const XMLAttribute* find(const std::string& qualifiedName) const;

  const_iterator begin() const { return items_.begin(); }
  const_iterator end() const { return items_.end(); }
  std::size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  void clear() { items_.clear(); }

 private:
  std::vector<XMLAttribute> items_;
};

// Receiver of XML events (all text UTF-8). Every operation does nothing unless
// a handler overrides it.
class XMLContentHandler {
 public:
  virtual ~XMLContentHandler() = default;
  virtual void startDocument() {}
  virtual void endDocument() {}
  virtual void startPrefixMapping(const std::string& prefix, const std::string& namespaceURI) {
    (void)prefix, (void)namespaceURI;
  }
  virtual void endPrefixMapping(const std::string& prefix) { (void)prefix; }
  virtual void startElement(const std::string& namespaceURI, const std::string& localName,
                            const std::string& qualifiedName, const XMLAttributeList& attributes) {
    (void)namespaceURI, (void)localName, (void)qualifiedName, (void)attributes;
  }
  virtual void endElement(const std::string& namespaceURI, const std::string& localName,
                          const std::string& qualifiedName) {
    (void)namespaceURI, (void)localName, (void)qualifiedName;
  }
  virtual void characters(const std::string& text) { (void)text; }
  virtual void ignorableWhitespace(const std::string& text) { (void)text; }
  virtual void processingInstruction(const std::string& target, const std::string& data) {
    (void)target, (void)data;
  }
  virtual void skippedEntity(const std::string& name) { (void)name; }
};

// The NRT coder: render() emits one whole NonRealTimeMeta document, from
// startDocument to endDocument. Exceptions of the handler pass through.
class NonRealTimeMetadataHandler {
 public:
  virtual ~NonRealTimeMetadataHandler() = default;
  virtual void render(const NonRealTimeMetadata& metadata) = 0;
};

// A coder writing to the handler; a null handler throws util::assertion_failure
// "XML content handler".
std::shared_ptr<NonRealTimeMetadataHandler> createNonRealTimeMetadataCoder(std::shared_ptr<XMLContentHandler> handler);

namespace grvn {

// Namespaces of the NRT document and of its ASC CDL elements.
inline constexpr const char* kNonRealTimeMetaNamespace = "urn:schemas-tervalo:nonRealTimeMeta";
inline constexpr const char* kAscCdlNamespace = "urn:ASC:CDL:v1.01";

}  // namespace grvn
