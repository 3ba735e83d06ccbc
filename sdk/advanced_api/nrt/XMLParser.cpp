/*
 * Parses, creates and writes XML documents on top of the xerces DOM, one current document per
 * wrapper. OneTimeInitialize has to succeed first, because Create, Read and Write each test the
 * shared flag before doing work. Read feeds a FileInputSource to a parser set up by CreateParser
 * and then judges the result by the flags CXMLErrorHandler has collected. Write serialises into
 * memory and hands the bytes to ReplaceFile, which swaps them in under the target name. m_bCreated
 * records who frees m_pDoc: this wrapper after Create, the parser's pool after Read.
 */
#include "nrt/XMLParser.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>
#include <xercesc/framework/MemBufFormatTarget.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/sax/InputSource.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/util/BinFileInputStream.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLUni.hpp>

#include <fendrel/Log.h>
#include "base/PathUtils.h"
#include "platform/os/Text.h"

#if defined(__GNUC__) && !defined(__clang__)
// GCC 12 false positive: -Wrestrict inside std::string for a one-character literal + std::string.
#pragma GCC diagnostic ignored "-Wrestrict"
#endif

namespace corvel {

using namespace xercesc;

std::atomic<bool> CXMLParser::m_bOneTimeInitialized{false};

namespace {

constexpr std::int32_t kOk = 0;
// The constant exceeds the signed 32-bit range, so it is written unsigned and cast; as an int32 it
// reads -2147483647, negative and so distinct from kOk.
constexpr std::int32_t kFail = static_cast<std::int32_t>(0x80000001u);

std::string XmlToUtf8(const XMLCh* text) { return platform::os::WideToUtf8(XmlToWide(text)); }

// The primary document, opened by its UTF-8 path name so that the process
// locale never decides which file is read.
class FileInputSource : public InputSource {
 public:
  FileInputSource(const std::wstring& path, std::string utf8Path)
      : m_systemId(platform::os::WideToUtf16(path)), m_path(std::move(utf8Path)) {
    setSystemId(m_systemId.c_str());
  }

  BinInputStream* makeStream() const override {
    // The unique_ptr frees the stream when the open failed; on success release() passes ownership
    // to the scanner.
    auto stream = std::make_unique<BinFileInputStream>(m_path.c_str(), getMemoryManager());
    if (!stream->getIsOpen()) return nullptr;  // reported by the scanner as a fatal error
    return stream.release();
  }

 private:
  std::u16string m_systemId;
  std::string m_path;
};

// Writes all bytes to a new file beside `target` and renames it over the
// target. The file that was at `target` is untouched until the rename, which
// replaces it in one step. Returns an empty text or what failed.
std::string ReplaceFile(std::filesystem::path target, const XMLByte* data, std::size_t size) {
  // A symbolic link keeps pointing at the file it names: that file is replaced.
  std::error_code ec;
  if (std::filesystem::is_symlink(target, ec)) {
    // canonical follows a chain of links to its end. When it fails, as for a dangling link, target
    // stays the link and the rename replaces the link itself.
    std::filesystem::path real = std::filesystem::canonical(target, ec);
    if (!ec) target = real;
  }
  std::filesystem::path dir = target.parent_path();
  // A bare file name has no parent. The temporary file must sit in the target's own directory,
  // since rename cannot cross file systems.
  if (dir.empty()) dir = ".";
  // For /a/b.xml this gives /a/.b.xml.XXXXXX. mkstemp overwrites the six X in place, hence the
  // writable, NUL-terminated copy.
  std::string tmpl = (dir / ("." + target.filename().string() + ".XXXXXX")).string();
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back('\0');

  int fd = ::mkstemp(name.data());
  if (fd < 0) return std::string("cannot create temporary file: ") + std::strerror(errno);

  std::string failure;
  // A file that is replaced keeps its permission bits.
  struct stat old {};
  // mkstemp creates the file as 0600, so without this step a replaced file would become private to
  // its owner. With no regular file to copy from, the mode is 0666 less the umask: 022 gives 0644.
  if (::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
    (void)::fchmod(fd, old.st_mode & 07777);
  } else {
    mode_t mask = ::umask(0);
    ::umask(mask);
    (void)::fchmod(fd, 0666 & ~mask);
  }
  std::size_t done = 0;
  // write may accept fewer bytes than asked, so each pass resumes at done. EINTR retries from the
  // same place; any other error ends the loop through failure.
  while (failure.empty() && done < size) {
    ssize_t n = ::write(fd, data + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      failure = std::string("write failed: ") + std::strerror(errno);
    } else {
      done += static_cast<std::size_t>(n);
    }
  }
  // The data is flushed before the rename, so that a crash cannot leave the target name on a file
  // whose contents never reached the disk.
  if (failure.empty() && ::fsync(fd) != 0) failure = std::string("fsync failed: ") + std::strerror(errno);
  struct stat written {};
  // Write compares this exact text to choose its log line, so the two strings have to change
  // together.
  if (failure.empty() && ::fstat(fd, &written) == 0 && written.st_size == 0) failure = "File Size is 0";
  // The descriptor is closed on every path, but a close error is kept only when nothing failed
  // earlier, so the first cause is reported.
  if (::close(fd) != 0 && failure.empty()) failure = std::string("close failed: ") + std::strerror(errno);
  if (failure.empty() && ::rename(name.data(), target.c_str()) != 0) {
    failure = std::string("rename failed: ") + std::strerror(errno);
  }
  if (!failure.empty()) ::unlink(name.data());
  return failure;
}

}  // namespace

// ---- CXMLErrorHandler ----

void CXMLErrorHandler::warning(const SAXParseException&) {}

// Only records the failure and returns, so the parser carries on and may report further errors;
// Read checks the flag afterwards.
void CXMLErrorHandler::error(const SAXParseException& e) {
  std::string message = XmlToUtf8(e.getMessage());
  CRV_LOG(1, "<CXMLErrorHandler::error> %s at line %d", message.c_str(), static_cast<int>(e.getLineNumber()));
  m_bError = true;
}

void CXMLErrorHandler::fatalError(const SAXParseException& e) {
  std::string message = XmlToUtf8(e.getMessage());
  CRV_LOG(1, "<CXMLErrorHandler::fatalError> %s at line %d", message.c_str(), static_cast<int>(e.getLineNumber()));
  m_bFatalError = true;
}

void CXMLErrorHandler::resetErrors() {
  m_bError = false;
  m_bFatalError = false;
}

// ---- CXMLParser ----

CXMLParser::CXMLParser() : m_pErrorHandler(std::make_unique<CXMLErrorHandler>()) {
  // Xerces objects need the initialised platform. A wrapper built earlier keeps a null parser, and
  // Read makes it on demand.
  if (m_bOneTimeInitialized.load()) CreateParser();
}

// The order matters: created documents go first, then the parser, and last the security manager
// and error handler, to which the parser holds raw pointers.
CXMLParser::~CXMLParser() {
  ReleaseCreated();
  m_pParser.reset();  // frees every document it parsed
  m_pSecurityManager.reset();
  m_pErrorHandler.reset();
}

void CXMLParser::CreateParser() {
  m_pParser = std::make_unique<XercesDOMParser>(nullptr, XMLPlatformUtils::fgMemoryManager, nullptr);
  m_pParser->setErrorHandler(m_pErrorHandler.get());
  // Documents come from outside: nothing outside the document is ever read
  // (no external DTD, no external entity, no default resolution of system
  // identifiers), and entity expansions are bounded.
  m_pParser->setLoadExternalDTD(false);
  m_pParser->setDisableDefaultEntityResolution(true);
  m_pParser->setCreateEntityReferenceNodes(false);
  m_pSecurityManager = std::make_unique<SecurityManager>();
  m_pSecurityManager->setEntityExpansionLimit(kEntityExpansionLimit);
  m_pParser->setSecurityManager(m_pSecurityManager.get());
}

// A document from createDocument must be released here, while a parsed one belongs to the parser
// and would be freed twice. m_pDoc is nulled for both, so it never outlives the pool reset that
// follows in ClearLocked.
void CXMLParser::ReleaseCreated() {
  if (m_pDoc && m_bCreated) m_pDoc->release();
  for (DOMDocument* doc : m_earlierCreated) doc->release();
  m_earlierCreated.clear();
  m_pDoc = nullptr;
  m_bCreated = false;
}

std::int32_t CXMLParser::OneTimeInitialize() {
  if (m_bOneTimeInitialized.load()) return kFail;
  try {
    XMLPlatformUtils::Initialize(XMLUni::fgXercescDefaultLocale, nullptr, nullptr, XMLPlatformUtils::fgMemoryManager);
  } catch (...) {
    return kFail;
  }
  // Stored last, so a thread that sees true finds the platform ready. A repeated call returns
  // early, which keeps one Terminate matched to one Initialize.
  m_bOneTimeInitialized.store(true);
  return kOk;
}

std::int32_t CXMLParser::OneTimeTerminate() {
  if (!m_bOneTimeInitialized.load()) return kFail;
  XMLPlatformUtils::Terminate();
  m_bOneTimeInitialized.store(false);
  return kOk;
}

void CXMLParser::Clear() {
  std::lock_guard<std::mutex> lock(m_mutex);
  ClearLocked();
}

// The caller must hold m_mutex. The mutex is not recursive, so Read, which already owns it, comes
// here and not through Clear.
void CXMLParser::ClearLocked() {
  try {
    ReleaseCreated();
    if (m_pParser) m_pParser->resetDocumentPool();
    m_pErrorHandler->resetErrors();
  } catch (...) {
    CRV_LOG(1, "<CXMLParser::Clear> <exception>");
  }
}

bool CXMLParser::Create(const wchar_t* pName) {
  if (!m_bOneTimeInitialized.load()) {
    CRV_LOG(1, "<CXMLParser::Create> <m_bOneTimeInitialized is false>");
    return false;
  }
  // An empty name cannot name a root element either.
  if (pName == nullptr || *pName == L'\0') {
    CRV_LOG(1, "<CXMLParser::Create> <pName is NULL>");
    return false;
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  try {
    DOMImplementation* impl = DOMImplementationRegistry::getDOMImplementation(u"Core");
    if (impl == nullptr) {
      CRV_LOG(1, "<CXMLParser::Create> <getDOMImplementation failed>");
      return false;
    }
    CXmlString name(pName);
    // The null arguments mean no namespace and no DOCTYPE. A name that is not legal in XML, such
    // as "1a", throws a DOMException and Create returns false.
    DOMDocument* doc = impl->createDocument(nullptr, name.get(), nullptr, XMLPlatformUtils::fgMemoryManager);
    // A document made by an earlier Create stays alive (callers may still
    // hold its nodes) until the wrapper is cleared or destroyed.
    if (m_pDoc && m_bCreated) m_earlierCreated.push_back(m_pDoc);
    // A document that came from Read is simply dropped here; the parser's pool still owns it.
    m_pDoc = doc;
    m_bCreated = true;
    return true;
  } catch (const DOMException& e) {
    std::string message = XmlToUtf8(e.getMessage());
    CRV_LOG(1, "<CXMLParser::Create> <exception [%s]>", message.c_str());
  } catch (...) {
    CRV_LOG(1, "<CXMLParser::Create> <exception>");
  }
  return false;
}

bool CXMLParser::Read(const wchar_t* pPath, bool bValidate) {
  if (!m_bOneTimeInitialized.load()) {
    CRV_LOG(1, "<CXMLParser::Read> <m_bOneTimeInitialized is false>");
    return false;
  }
  if (pPath == nullptr) {
    CRV_LOG(1, "<CXMLParser::Read> <pPath is NULL>");
    return false;
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  // Clearing first leaves m_pDoc null if the parse fails, and makes the error flags below speak
  // for this file alone.
  ClearLocked();
  try {
    if (!m_pParser) CreateParser();
    if (bValidate) {
      m_pParser->setValidationScheme(XercesDOMParser::Val_Always);
      m_pParser->setDoSchema(true);
      m_pParser->setDoNamespaces(true);
    }
    std::wstring path(pPath);
    FileInputSource source(path, ToFsPath(path).string());
    m_pParser->parse(source);
    // The handler does not throw, so parse returns normally even for a malformed file. A file that
    // cannot be opened also ends here, through the fatal error that follows makeStream's null.
    if (m_pErrorHandler->HasFatalError() || m_pErrorHandler->HasError()) return false;
    m_pDoc = m_pParser->getDocument();
    return m_pDoc != nullptr;
  } catch (...) {
    CRV_LOG(1, "<CXMLParser::Read> <exception>");
  }
  m_pDoc = nullptr;
  return false;
}

bool CXMLParser::Write(const wchar_t* pPath) {
  if (!m_bOneTimeInitialized.load()) {
    CRV_LOG(1, "<CXMLParser::Write> <m_bOneTimeInitialized is false>");
    return false;
  }
  if (m_pDoc == nullptr || pPath == nullptr || *pPath == L'\0') {
    CRV_LOG(1, "<CXMLParser::Write> <Either m_pDoc or pPath is NULL>");
    return false;
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  DOMImplementation* impl = DOMImplementationRegistry::getDOMImplementation(u"LS");
  if (impl == nullptr) {
    CRV_LOG(1, "<CXMLParser::Write> <getDOMImplementation failed>");
    return false;
  }

  // The document is serialised into memory first, so nothing touches the
  // file system unless the whole text could be made.
  bool result = false;
  MemBufFormatTarget target;
  // Declared outside the try, so both are released below whether or not something threw.
  DOMLSSerializer* serializer = nullptr;
  DOMLSOutput* output = nullptr;
  try {
    serializer = impl->createLSSerializer();
    DOMConfiguration* config = serializer->getDomConfig();
    // setParameter throws for an unsupported setting, which would fail the whole write; asking
    // first makes the layout optional.
    if (config->canSetParameter(XMLUni::fgDOMWRTFormatPrettyPrint, true)) {
      config->setParameter(XMLUni::fgDOMWRTFormatPrettyPrint, true);
    }
    if (config->canSetParameter(XMLUni::fgDOMWRTXercesPrettyPrint, false)) {
      config->setParameter(XMLUni::fgDOMWRTXercesPrettyPrint, false);
    }
    output = impl->createLSOutput();
    output->setEncoding(u"UTF-8");
    output->setByteStream(&target);
    if (!serializer->write(m_pDoc, output)) {
      CRV_LOG(1, "<CXMLParser::Write> <DOMLSSerializer write failed>");
    } else {
      result = true;
    }
  } catch (...) {
    CRV_LOG(1, "<CXMLParser::Write> <exception>");
    result = false;
  }
  if (output) output->release();
  if (serializer) serializer->release();
  if (!result) return false;

  if (target.getLen() == 0) {
    CRV_LOG(1, "<CXMLParser::Write> <File Size is 0>");
    return false;
  }
  std::string path = ToFsPath(pPath).string();
  std::string failure = ReplaceFile(path, target.getRawBuffer(), target.getLen());
  if (!failure.empty()) {
    if (failure == "File Size is 0") {
      CRV_LOG(1, "<CXMLParser::Write> <File Size is 0>");
    } else {
      CRV_LOG(1, "<CXMLParser::Write> <%s: %s>", failure.c_str(), path.c_str());
    }
    return false;
  }
  return true;
}

DOMDocument* CXMLParser::GetDocument() {
  if (m_pDoc == nullptr) {
    CRV_LOG(1, "<CXMLParser::GetDocument> <m_pDoc == NULL>");
    return nullptr;
  }
  return m_pDoc;
}

DOMElement* CXMLParser::GetRootElement() {
  if (m_pDoc == nullptr) {
    CRV_LOG(1, "<CXMLParser::GetRootElement> <m_pDoc == NULL>");
    return nullptr;
  }
  return m_pDoc->getDocumentElement();
}

// ---- Text conversion ----

void MakeXMLString(XMLCh** out, const wchar_t* text) {
  if (out == nullptr) return;
  *out = nullptr;
  if (text == nullptr || *text == L'\0') return;
  std::u16string utf16 = platform::os::WideToUtf16(text);
  // The size counts UTF-16 units, not wide characters: one beyond U+FFFF takes two, so "A"
  // followed by such a character needs 3 units plus the NUL.
  auto* copy = new XMLCh[utf16.size() + 1];
  std::copy(utf16.begin(), utf16.end(), copy);
  copy[utf16.size()] = u'\0';
  *out = copy;
}

// delete[] matches the new[] in MakeXMLString. Text allocated by xerces itself comes from its
// memory manager and must not be passed here.
void ReleaseXMLString(XMLCh** p) {
  if (p == nullptr) return;
  delete[] * p;
  *p = nullptr;
}

CXmlString::CXmlString(std::wstring_view text) : m_text(platform::os::WideToUtf16(text)) {}

std::wstring XmlToWide(const XMLCh* text) {
  if (text == nullptr) return {};
  // The view finds its length by scanning for the NUL, which is why null has to be turned away
  // first.
  return platform::os::Utf16ToWide(std::u16string_view(text));
}

}  // namespace corvel
