// The engine's one XML document wrapper over the xerces-c DOM.
//
// One CXMLParser serves one job: Read a file (or Create an empty document),
// walk and edit the DOM through xerces' own node interface, optionally Write
// the document back, destroy the wrapper. DOM nodes taken from the document
// stay valid only until the next Read of the same wrapper or its destruction.
//
// The XML platform is initialised once per process (OneTimeInitialize, by the
// host manager) before any wrapper works, and terminated after the last one.
//
// Documents come from outside (cards, sidecars, CDL files): they are parsed
// without loading any external DTD or external entity, and with a limit on
// entity expansions, so a hostile document reads nothing from disk or
// network and cannot grow without bound.
//
// XMLCh is UTF-16 while wchar_t is 32 bits: every conversion between wide
// text and library text goes through MakeXMLString / CXmlString / XmlToWide.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <xercesc/dom/DOM.hpp>
#include <xercesc/sax/ErrorHandler.hpp>

XERCES_CPP_NAMESPACE_BEGIN
class XercesDOMParser;
class SecurityManager;
class SAXParseException;
XERCES_CPP_NAMESPACE_END

namespace corvel {

// Logs each parse error with its line and remembers whether a recoverable or
// a fatal error was reported; a read with either fails.
class CXMLErrorHandler : public xercesc::ErrorHandler {
 public:
  CXMLErrorHandler() = default;
  ~CXMLErrorHandler() override = default;

  void warning(const xercesc::SAXParseException& e) override;
  // "<CXMLErrorHandler::error> %s at line %d"
  void error(const xercesc::SAXParseException& e) override;
  // "<CXMLErrorHandler::fatalError> %s at line %d"
  void fatalError(const xercesc::SAXParseException& e) override;
  void resetErrors() override;

  bool HasError() const { return m_bError; }
  bool HasFatalError() const { return m_bFatalError; }

 private:
  bool m_bError = false;
  bool m_bFatalError = false;
};

class CXMLParser {
 public:
  // Entity expansions a document may make before its read fails.
  static constexpr std::uint32_t kEntityExpansionLimit = 100;

  CXMLParser();
  ~CXMLParser();
  CXMLParser(const CXMLParser&) = delete;
  CXMLParser& operator=(const CXMLParser&) = delete;

  // 0, or 0x80000001 when already initialised or when the platform
  // initialisation throws (the flag then stays false).
  static std::int32_t OneTimeInitialize();
  // 0, or 0x80000001 when not initialised.
  static std::int32_t OneTimeTerminate();
  static bool IsInitialized() { return m_bOneTimeInitialized.load(); }

  // A new empty document whose root element is named pName (null or empty:
  // false). A document of an earlier Create stays alive, and its nodes
  // usable, until the wrapper is cleared or destroyed: use a fresh wrapper.
  bool Create(const wchar_t* pName);
  // Parses the file pPath into the document; any parse error fails the read
  // and leaves no document (an earlier document is freed either way).
  bool Read(const wchar_t* pPath, bool bValidate = false);
  // Serialises the document as pretty-printed UTF-8 to a temporary file
  // beside pPath and renames it over pPath; on any failure the file that was
  // at pPath stays as it was.
  bool Write(const wchar_t* pPath);

  // The document, or null (logged).
  xercesc::DOMDocument* GetDocument();
  // The document element, or null (logged) when there is no document.
  xercesc::DOMElement* GetRootElement();

  // Drops the current document (a created one is released).
  void Clear();

 private:
  void CreateParser();
  void ClearLocked();
  void ReleaseCreated();

  std::mutex m_mutex;
  std::unique_ptr<xercesc::XercesDOMParser> m_pParser;
  std::unique_ptr<CXMLErrorHandler> m_pErrorHandler;
  std::unique_ptr<xercesc::SecurityManager> m_pSecurityManager;
  xercesc::DOMDocument* m_pDoc = nullptr;  // parser's pool, or ours when m_bCreated
  bool m_bCreated = false;
  std::vector<xercesc::DOMDocument*> m_earlierCreated;  // from repeated Create calls

  static std::atomic<bool> m_bOneTimeInitialized;
};

// `*out` becomes a new NUL-terminated UTF-16 copy of text, owned by the
// caller and freed with ReleaseXMLString; an empty (or null) text gives null.
void MakeXMLString(XMLCh** out, const wchar_t* text);
// Frees *p (null allowed) and sets it to null.
void ReleaseXMLString(XMLCh** p);

// Scoped library text for one call: get() is null for an empty text, as
// MakeXMLString gives.
class CXmlString {
 public:
  explicit CXmlString(std::wstring_view text);
  CXmlString(const CXmlString&) = delete;
  CXmlString& operator=(const CXmlString&) = delete;
  const XMLCh* get() const { return m_text.empty() ? nullptr : m_text.c_str(); }
  operator const XMLCh*() const { return get(); }

 private:
  std::u16string m_text;
};

// Library text (null allowed: empty) to wide text.
std::wstring XmlToWide(const XMLCh* text);

}  // namespace corvel
