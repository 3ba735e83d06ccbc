// New NonRealTimeMeta sidecars (CNrtMeta::Write), the copy of a record's user
// metadata into an existing sidecar (CNrtMeta::InheritFromXML) and their
// steps.
#include "NrtMeta.h"

#include <fendrel/Log.h>
#include "metadata/AcquisitionRecord.h"
#include "metadata/NrtXmlWriter.h"
#include "nrt/XMLParser.h"
#include "mxf/MxfMeta.h"

#include "grvn/NonRealTimeMetadata.h"
#include "grvn/NrtCoder.h"

#include <platform/os/PathText.h>
#include <platform/os/Text.h>

#include <boost/thread/lock_guard.hpp>

#include <xercesc/dom/DOM.hpp>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <exception>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#if defined(__GNUC__) && !defined(__clang__)
// GCC 12 false positive: -Wrestrict inside std::string for a one-character literal + std::string.
#pragma GCC diagnostic ignored "-Wrestrict"
#endif

using corvel::CLIP_INFO;
using corvel::CXMLParser;
using xercesc::DOMDocument;
using xercesc::DOMElement;
using xercesc::DOMNode;
using xercesc::DOMNodeList;

namespace {

namespace fs = std::filesystem;

// Above this count Write logs the number and leaves model.audioChannels as constructed, but still
// renders the document. A count of exactly 64 is accepted.
constexpr std::uint32_t kMaxAudioChannels = 64;

// ---- files ----------------------------------------------------------------------------------------

// A new, exclusively created file beside `target` holding `bytes`; removed
// again by the owner. The name starts with a dot so a card scan that sees it
// for a moment does not take it for a sidecar.
class TemporaryFile {
 public:
  // A default-constructed object has an empty path_ and owns no file, so its destructor removes
  // nothing.
  TemporaryFile() = default;
  // Copying is deleted because two objects holding the same path_ would both try to remove it, the
  // first of them while the other still needs the file.
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  // The error_code overload of remove reports failure without throwing, which matters because this
  // destructor also runs while an exception unwinds Write.
  ~TemporaryFile() {
    if (!path_.empty()) {
      std::error_code ignored;
      fs::remove(path_, ignored);
    }
  }

  // False (nothing left behind) when the file cannot be made or written.
  bool Create(const fs::path& target, const std::string& bytes) {
    // A bare file name has no parent path, so "." keeps the temporary file in the same folder as
    // the target.
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    // For a target named clip.xml the pattern ends in .clip.xml.XXXXXX. mkstemp needs those six X
    // characters at the very end and overwrites them in place, hence the mutable string.
    std::string pattern = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) return false;
    // The path is recorded as soon as the file exists and before any byte is written, so a failed
    // write below still leaves the destructor something to remove. Call Create once per object: a
    // second call would overwrite path_ and lose track of the first file.
    path_ = pattern;
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    bool ok = true;
    // write may accept fewer bytes than asked, so the loop advances by what was taken. With 10
    // bytes and a first write of 6, p moves by 6 and left becomes 4. An empty document skips the
    // loop and yields an empty file.
    while (left > 0) {
      const ssize_t n = ::write(fd, p, left);
      // A signal that interrupts the call before any data is written is not an error, so the same
      // bytes are tried again.
      if (n < 0 && errno == EINTR) continue;
      // Zero counts as failure along with negative results; otherwise a write that makes no
      // progress would loop forever.
      if (n <= 0) {
        ok = false;
        break;
      }
      p += n;
      left -= static_cast<std::size_t>(n);
    }
    // close runs after a failed write too, so the descriptor is not leaked, and its own error
    // counts because some file systems report a failed write only here.
    if (::close(fd) != 0) ok = false;
    return ok;
  }

  std::wstring WidePath() const { return platform::os::Utf8ToWide(path_.string()); }

 private:
  fs::path path_;
};

// ---- DOM helpers -----------------------------------------------------------------------------------

const XMLCh* X(const char16_t* text) { return reinterpret_cast<const XMLCh*>(text); }

// Wide text as library text; never null (an empty text stays an empty value).
std::u16string U(const std::wstring& text) { return platform::os::WideToUtf16(text); }

// The DOM list is live and changes as elements are inserted, so it is copied into a vector that
// stays fixed while callers edit the tree. The search covers the whole document at any depth,
// which is why callers check the number of hits before using one as an anchor.
std::vector<DOMElement*> Elements(DOMDocument* pDoc, const char16_t* tag) {
  std::vector<DOMElement*> out;
  DOMNodeList* list = pDoc->getElementsByTagName(X(tag));
  for (XMLSize_t i = 0; i < list->getLength(); ++i) out.push_back(static_cast<DOMElement*>(list->item(i)));
  return out;
}

// The new element belongs to the document but has no place in the tree yet. It must be inserted,
// or released when no place is found.
DOMElement* Create(DOMDocument* pDoc, const char16_t* tag) { return pDoc->createElement(X(tag)); }

// Adds the attribute or replaces its present value. The converted text is held in a local because
// X only casts the pointer and the buffer must outlive the setAttribute call.
void SetAttr(DOMElement* element, const char16_t* name, const std::wstring& value) {
  const std::u16string text = U(value);
  element->setAttribute(X(name), X(text.c_str()));
}

// The anchor must already be attached to the tree, since its parent does the insertion.
void InsertBefore(DOMElement* anchor, DOMElement* element) { anchor->getParentNode()->insertBefore(element, anchor); }

// Directly after `anchor`: before the next element that follows it, or at
// the end of the root when none follows.
void InsertAfter(DOMElement* pRoot, DOMElement* anchor, DOMElement* element) {
  // Stepping by element sibling passes over whitespace and comments, so these stay between the
  // anchor and the new element. The append branch puts the element beside the anchor only when the
  // anchor is a direct child of the root.
  if (DOMElement* next = anchor->getNextElementSibling()) {
    next->getParentNode()->insertBefore(element, next);
  } else {
    pRoot->appendChild(element);
  }
}

// Offset of a time code from block 0's start, in frames; negative before it.
// Without a valid start the time code's own frame number is written.
std::wstring Position(const corvel::CTimecode& tc, const corvel::CTimecode& start) {
  // Both frame numbers are widened to signed 64 bits before the subtraction, so a position before
  // the start comes out negative instead of wrapping. With a start at frame 100, frame 150 gives
  // "50" and frame 90 gives "-10".
  const std::int64_t base = start.IsValid() ? static_cast<std::int64_t>(start.GetFrame()) : 0;
  return std::to_wstring(static_cast<std::int64_t>(tc.GetFrame()) - base);
}

// Camera and Device go directly after the single AudioFormat.
bool InheritUnit(DOMDocument* pDoc, DOMElement* pRoot, const char16_t* tag, const std::wstring& manufacturer,
                        const std::wstring& modelName, const std::wstring& serialNo, const char* countLine) {
  // Each call inserts right behind AudioFormat, so the last one made ends up closest to it.
  // InheritFromXML handles Camera before Device, which gives the order AudioFormat, Device,
  // Camera. Without exactly one anchor nothing is created.
  const auto anchors = Elements(pDoc, u"AudioFormat");
  if (anchors.size() != 1) {
    CRV_LOG(1, "%s", countLine);
    return false;
  }
  DOMElement* element = Create(pDoc, tag);
  SetAttr(element, u"manufacturer", manufacturer);
  SetAttr(element, u"modelName", modelName);
  SetAttr(element, u"serialNo", serialNo);
  InsertAfter(pRoot, anchors.front(), element);
  return true;
}

// Before the single AcquisitionRecord, else before the single
// ExtendedContents, else at the end of the root.
bool PlaceBeforeRecord(DOMDocument* pDoc, DOMElement* pRoot, DOMElement* element, const char* recordsLine,
                              const char* contentsLine) {
  // Takes over an element that is not yet in the tree: on success it is attached, on failure it is
  // released here, so the caller must not use it after a false result. Successive calls keep their
  // order, because each new element goes directly before the same anchor and therefore after the
  // earlier one.
  const auto records = Elements(pDoc, u"AcquisitionRecord");
  if (records.size() > 1) {
    CRV_LOG(1, "%s", recordsLine);
    // The element has no parent at this point, which release requires.
    element->release();
    return false;
  }
  if (records.size() == 1) {
    InsertBefore(records.front(), element);
    return true;
  }
  const auto contents = Elements(pDoc, u"ExtendedContents");
  if (contents.size() > 1) {
    CRV_LOG(1, "%s", contentsLine);
    element->release();
    return false;
  }
  if (contents.size() == 1) InsertBefore(contents.front(), element);
  else pRoot->appendChild(element);
  return true;
}

}  // namespace

// ---- CNrtMeta::Write -------------------------------------------------------------------------------

bool CNrtMeta::Write(const std::wstring& pPath, CMxfMeta* pMxfMeta, bool bUpdateLastUpdateNode) {
  // These checks come before the lock because they read only the arguments. A CMxfMeta without
  // m_metadata is refused even if it carries embedded XML.
  if (pPath.empty() || pMxfMeta == nullptr || !pMxfMeta->m_metadata) {
    CRV_LOG(1, "<CNrtMeta::Write> <pPath || pMxfMeta || pMxfMeta->m_metadata == NULL>");
    return false;
  }
  // boost::mutex is not recursive, so nothing called from here on may lock m_mutex again,
  // including the public getters of this class.
  boost::lock_guard<boost::mutex> lock(m_mutex);
  try {
    // The document: the XML the file embeds, else the kit's descriptive
    // metadata, else one generated from the file's metadata.
    std::string document = pMxfMeta->m_nrtXml;
    // Each source is asked only if the one before it gave an empty text, so embedded XML wins and
    // is written without building a model.
    if (document.empty()) document = pMxfMeta->m_metadata->getNRTDescriptiveMetadata();
    if (document.empty()) {
      NonRealTimeMetadata model(pMxfMeta->m_metadata);
      const std::uint32_t channels = pMxfMeta->m_metadata->getChannelCount();
      if (channels > kMaxAudioChannels) {
        CRV_LOG(1, "<CNrtMeta::Write> <num of channel(%d) is not correct>", static_cast<int>(channels));
      } else {
        model.audioChannels.assign(channels, NonRealTimeMetadata::kLinearPcm24Channel);
      }
      // In MXF a non-zero edit unit byte count means that all edit units have the same size. Only
      // the first index segment is looked at, and the empty test must stay in front of it because
      // front() on an empty list is undefined.
      model.indexFlag =
          pMxfMeta->m_indexSegments.empty() || pMxfMeta->m_indexSegments.front().editUnitByteCount != 0;
      // The camera metadata may be null, so each optional value is guarded by it. The same pointer
      // goes on to BuildAcquisitionRecordGroups even when null.
      const auto& camera = pMxfMeta->m_cameraMeta;
      if (camera && camera->hasCaptureFrameRate()) model.captureFrameRate = camera->getCaptureFrameRate();
      if (camera && camera->hasASCCDL()) model.ascCdl = camera->getASCCDL();
      model.acquisitionRecord = BuildAcquisitionRecordGroups(pMxfMeta->m_lensMeta, camera, pMxfMeta->m_userMeta,
                                                             acquisitionRecordLocale());

      // The stream is shared with the writer inside the filter chain, and this function keeps its
      // own pointer to collect the text once render has run.
      auto stream = std::make_shared<std::ostringstream>();
      auto filter = std::make_shared<InvalidUTF8ItemFilter>(std::make_shared<XMLWriter>(stream), nullptr);
      const std::shared_ptr<NonRealTimeMetadataHandler> coder = createNonRealTimeMetadataCoder(filter);

      // The orientation comes from this object's own block 0 and not from pMxfMeta, so block 0 has
      // to be filled before Write for it to appear. If the block, the group or the item is
      // missing, the model keeps its default.
      const CLIP_INFO& block0 = m_clipInfo[0];
      if (block0.bValid) {
        const auto group = block0.acquisitionGroups.find(L"TavrinK90CameraMetadataSet");
        if (group != block0.acquisitionGroups.end()) {
          const auto item = group->second.find(L"ImageOrientation");
          if (item != group->second.end()) model.imageOrientation = platform::os::WideToUtf8(item->second);
        }
      }
      coder->render(model);
      document = stream->str();
    }

    // The sidecar appears only once it is whole: the document goes to a
    // temporary file, is read back and stamped there, and the stamped
    // document replaces the sidecar path in one rename. A failure leaves no
    // file behind, so the clip can generate its sidecar later.
    const fs::path target = platform::os::PathFromWide(pPath);
    // Declared ahead of the parser so that it is destroyed after it, and the file is removed on
    // each way out of the block, exceptions included.
    TemporaryFile temporary;
    if (!temporary.Create(target, document)) {
      CRV_LOG(1, "<CNrtMeta::Write> <cannot open xml file>");
      return false;
    }
    CXMLParser parser;
    // From here on a failure returns before parser.Write, so an existing file at the target path
    // keeps its content.
    if (!parser.Read(temporary.WidePath().c_str())) return false;
    DOMElement* root = parser.GetRootElement();
    // FlushLastUpdate runs on each write, UpdateLastUpdate only on request and after it. Both work
    // on the parsed tree, so they have to come before parser.Write.
    if (root == nullptr || !FlushLastUpdate(root)) return false;
    if (bUpdateLastUpdateNode && !UpdateLastUpdate(root)) return false;
    // The parser receives the target path, not the temporary one; the temporary file only served
    // the read-back and is removed on success as well.
    return parser.Write(pPath.c_str());
  } catch (const std::exception& e) {
    CRV_LOG(1, "<CNrtMeta::Write> <exception %s>", e.what());
    return false;
  } catch (...) {
    CRV_LOG(1, "<CNrtMeta::Write> <exception %s>", "unknown");
    return false;
  }
}

// ---- CNrtMeta::InheritFromXML ---------------------------------------------------------------------

bool CNrtMeta::InheritFromXML(const std::wstring& pPath, const CLIP_INFO* pNrtMeta, bool bKeepLastUpdateNode,
                              bool bWithPositions) {
  if (pPath.empty() || pNrtMeta == nullptr) {
    CRV_LOG(1, "<CNrtMeta::InheritFromXML> <pPath || pNrtMeta == NULL>");
    return false;
  }
  boost::lock_guard<boost::mutex> lock(m_mutex);
  try {
    CXMLParser parser;
    // The sidecar must already exist and parse; this method edits it and does not create one.
    if (!parser.Read(pPath.c_str())) return false;
    DOMDocument* doc = parser.GetDocument();
    // A null document or root needs no check here, because InheritCreationDate, the first step,
    // returns false for it.
    DOMElement* root = parser.GetRootElement();
    const CLIP_INFO* src = pNrtMeta;
    // The steps run from left to right and the first failure ends the chain. Their order shapes
    // the file: TypicalUbit and KeyFrame are both placed directly before VideoFormat, so the
    // earlier step comes first. bKeepLastUpdateNode skips the LastUpdate step, and without
    // bWithPositions neither the key frame nor the mark positions are written.
    const bool ok = InheritCreationDate(doc, root, src) &&
                    (bKeepLastUpdateNode || InheritLastUpdateNode(doc, root, src)) &&
                    InheritTypicalUbit(doc, root, src) && (!bWithPositions || InheritKeyFrame(doc, root, src)) &&
                    InheritVideoFormat(doc, root, src) && InheritCamera(doc, root, src) &&
                    InheritDevice(doc, root, src) && InheritDescription(doc, root, src) &&
                    InheritRecordingMode(doc, root, src) &&
                    InheritUserDescriptiveMetadata(doc, root, src, bWithPositions);
    // All edits so far exist only in memory, so a failed step leaves the sidecar on disk as it
    // was, with none of the changes.
    if (!ok) return false;
    return parser.Write(pPath.c_str());
  } catch (...) {
    CRV_LOG(1, "<CNrtMeta::InheritFromXML> <exception>");
    return false;
  }
}

bool CNrtMeta::InheritCreationDate(DOMDocument* pDoc, DOMElement* pRoot, const CLIP_INFO* pSrc) {
  if (pDoc == nullptr || pRoot == nullptr || pSrc == nullptr) return false;
  try {
    // Nothing to inherit counts as success, so a source without a valid date keeps the sidecar's
    // own and the remaining steps still run. The other steps follow the same rule.
    if (!pSrc->creationDateRaw.IsValid()) return true;
    const auto anchors = Elements(pDoc, u"CreationDate");
    if (anchors.size() != 1) {
      CRV_LOG(1, "<CNrtMeta::InheritCreationDate> <The Number of CreationDate Node isn't 1>");
      return false;
    }
    SetAttr(anchors.front(), u"value", GetDateTimeXml(pSrc->creationDateRaw));
    return true;
  } catch (...) {
    CRV_LOG(1, "<CNrtMeta::InheritCreationDate> <exception>");
    return false;
  }
}

bool CNrtMeta::InheritLastUpdateNode(DOMDocument* pDoc, DOMElement* pRoot, const CLIP_INFO* pSrc) {
  if (pDoc == nullptr || pRoot == nullptr || pSrc == nullptr) return false;
  try {
    if (!pSrc->lastUpdateNodeRaw.IsValid()) return true;
    const auto anchors = Elements(pDoc, u"LastUpdate");
    // LastUpdate is optional, unlike CreationDate: with none the step succeeds and adds nothing,
    // with one its value is replaced, and with two the whole inheritance fails.
    if (anchors.empty()) return true;
    if (anchors.size() > 1) {
      CRV_LOG(1, "<CNrtMeta::InheritLastUpdateNode> <There are some LastUpdate Nodes>");
      return false;
    }
    SetAttr(anchors.front(), u"value", GetDateTimeXml(pSrc->lastUpdateNodeRaw));
    return true;
  } catch (...) {
    CRV_LOG(1, "<CNrtMeta::InheritLastUpdateNode> <exception>");
    return false;
  }
}

bool CNrtMeta::InheritTypicalUbit(DOMDocument* pDoc, DOMElement* pRoot, const CLIP_INFO* pSrc) {
  if (pDoc == nullptr || pRoot == nullptr || pSrc == nullptr) return false;
  try {
    if (!pSrc->typicalUbitPresent) return true;
    // The anchor is checked before the element is created, so a failure leaves no unattached
    // element behind.
    const auto anchors = Elements(pDoc, u"VideoFormat");
    if (anchors.size() != 1) {
      CRV_LOG(1, "<CNrtMeta::InheritTypicalUbit> <There are some VideoFormat Nodes or no Node>");
      return false;
    }
    DOMElement* element = Create(pDoc, u"TypicalUbit");
    SetAttr(element, u"value", pSrc->typicalUbit);
    InsertBefore(anchors.front(), element);
    return true;
  } catch (...) {
    CRV_LOG(1, "<CNrtMeta::InheritTypicalUbit> <exception>");
    return false;
  }
}

bool CNrtMeta::InheritKeyFrame(DOMDocument* pDoc, DOMElement* pRoot, const CLIP_INFO* pSrc) {
  if (pDoc == nullptr || pRoot == nullptr || pSrc == nullptr) return false;
  try {
    // Both the flag and a valid time code are needed; a present but invalid key frame is skipped
    // without failing the step.
    if (!pSrc->keyFramePresent || !pSrc->keyFrame.IsValid()) return true;
    const auto anchors = Elements(pDoc, u"VideoFormat");
    if (anchors.size() != 1) {
      CRV_LOG(1, "<CNrtMeta::InheritKeyFrame> <There are some VideoFormat Nodes or no Node>");
      return false;
    }
    DOMElement* element = Create(pDoc, u"KeyFrame");
    // The source's key frame is counted from the start of this object's block 0, not from a start
    // in pSrc. With block 0 starting at frame 1000, a key frame at 1250 is written as "250".
    SetAttr(element, u"frameCount", Position(pSrc->keyFrame, m_clipInfo[0].ltcStart));
    InsertBefore(anchors.front(), element);
    return true;
  } catch (...) {
    CRV_LOG(1, "<CNrtMeta::InheritKeyFrame> <exception>");
    return false;
  }
}

bool CNrtMeta::InheritVideoFormat(DOMDocument* pDoc, DOMElement* pRoot, const CLIP_INFO* pSrc) {
  if (pDoc == nullptr || pRoot == nullptr || pSrc == nullptr) return false;
  try {
    if (!pSrc->videoFormatPresent) return true;
    // Both attributes sit on VideoLayout, so that is the element which must occur exactly once.
    const auto anchors = Elements(pDoc, u"VideoLayout");
    if (anchors.size() != 1) {
      CRV_LOG(1, "<CNrtMeta::InheritVideoFormat> <There are some VideoFormat Nodes or no Node>");
      return false;
    }
    DOMElement* layout = anchors.front();
    // This overload takes the enum value and returns its text. The overload taking a pointer locks
    // m_mutex, which InheritFromXML already holds, so it must not be called here.
    const std::wstring aspect = GetPixelAspect(pSrc->pixelAspect);
    // An empty text means there is no value to write. The attribute is then removed so that the
    // sidecar does not keep an older value that contradicts the source; removing a missing
    // attribute has no effect.
    if (aspect.empty()) layout->removeAttribute(X(u"pixelAspect"));
    else SetAttr(layout, u"pixelAspect", aspect);
    const std::wstring flip = GetFlipType(pSrc->flip);
    if (flip.empty()) layout->removeAttribute(X(u"flip"));
    else SetAttr(layout, u"flip", flip);
    return true;
  } catch (...) {
    CRV_LOG(1, "<CNrtMeta::InheritVideoFormat> <exception>");
    return false;
  }
}

bool CNrtMeta::InheritCamera(DOMDocument* pDoc, DOMElement* pRoot, const CLIP_INFO* pSrc) {
  if (pDoc == nullptr || pRoot == nullptr || pSrc == nullptr) return false;
  try {
    if (!pSrc->cameraPresent) return true;
    return InheritUnit(pDoc, pRoot, u"Camera", pSrc->cameraManufacturer, pSrc->cameraModelName,
                       pSrc->cameraSerialNo, "<CNrtMeta::InheritCamera> <The Number of AudioFormat Node isn't 1>");
  } catch (...) {
    CRV_LOG(1, "<CNrtMeta::InheritCamera> <exception>");
    return false;
  }
}

bool CNrtMeta::InheritDevice(DOMDocument* pDoc, DOMElement* pRoot, const CLIP_INFO* pSrc) {
  if (pDoc == nullptr || pRoot == nullptr || pSrc == nullptr) return false;
  try {
    if (!pSrc->devicePresent) return true;
    return InheritUnit(pDoc, pRoot, u"Device", pSrc->deviceManufacturer, pSrc->deviceModelName,
                       pSrc->deviceSerialNo, "<CNrtMeta::InheritDevice> <The Number of AudioFormat Node isn't 1>");
  } catch (...) {
    CRV_LOG(1, "<CNrtMeta::InheritDevice> <exception>");
    return false;
  }
}

bool CNrtMeta::InheritDescription(DOMDocument* pDoc, DOMElement* pRoot, const CLIP_INFO* pSrc) {
  if (pDoc == nullptr || pRoot == nullptr || pSrc == nullptr) return false;
  try {
    if (!pSrc->descriptionPresent) return true;
    DOMElement* element = Create(pDoc, u"Description");
    const std::u16string text = U(pSrc->description);
    // The text is set before placement because PlaceBeforeRecord may release the element.
    element->setTextContent(X(text.c_str()));
    return PlaceBeforeRecord(pDoc, pRoot, element, "<CNrtMeta::InheritDescription> <There are some AcquisitionRecord Nodes>",
                             "<CNrtMeta::InheritDescription> <There are some ExtendedContents Nodes>");
  } catch (...) {
    CRV_LOG(1, "<CNrtMeta::InheritDescription> <exception>");
    return false;
  }
}

bool CNrtMeta::InheritRecordingMode(DOMDocument* pDoc, DOMElement* pRoot, const CLIP_INFO* pSrc) {
  if (pDoc == nullptr || pRoot == nullptr || pSrc == nullptr) return false;
  try {
    if (!pSrc->recordingModePresent) return true;
    DOMElement* element = Create(pDoc, u"RecordingMode");
    SetAttr(element, u"type", pSrc->recordingModeType);
    // Both attributes are written whenever the mode is present, so cacheRec is stated as "false"
    // and not left out.
    SetAttr(element, u"cacheRec", pSrc->cacheRec ? L"true" : L"false");
    return PlaceBeforeRecord(pDoc, pRoot, element,
                             "<CNrtMeta::InheritRecordingMode> <There are some AcquisitionRecord Nodes>",
                             "<CNrtMeta::InheritRecordingMode> <There are some ExtendedContents Nodes>");
  } catch (...) {
    CRV_LOG(1, "<CNrtMeta::InheritRecordingMode> <exception>");
    return false;
  }
}

bool CNrtMeta::InheritUserDescriptiveMetadata(DOMDocument* pDoc, DOMElement* pRoot, const CLIP_INFO* pSrc,
                                              bool bWithPositions) {
  if (pDoc == nullptr || pRoot == nullptr || pSrc == nullptr) return false;
  try {
    if (!pSrc->userDescriptiveMetadataPresent) return true;
    // Makes sure there is a container for the Meta entries: an existing one is reused, otherwise
    // one goes before the single ExtendedContents or at the end of the root.
    if (Elements(pDoc, u"UserDescriptiveMetadata").empty()) {
      const auto contents = Elements(pDoc, u"ExtendedContents");
      if (contents.size() > 1) {
        CRV_LOG(1, "<CNrtMeta::InheritUserDescriptiveMetadata> <There are some ExtendedContents Nodes>");
      } else {
        DOMElement* created = Create(pDoc, u"UserDescriptiveMetadata");
        if (contents.size() == 1) InsertBefore(contents.front(), created);
        else pRoot->appendChild(created);
      }
    }
    // The lookup is repeated because the earlier result does not include a container created
    // above. It also catches the case of several ExtendedContents, where none was created and the
    // count is still zero.
    const auto metadata = Elements(pDoc, u"UserDescriptiveMetadata");
    if (metadata.size() != 1) {
      CRV_LOG(1, "<CNrtMeta::InheritUserDescriptiveMetadata> <The Number of UserDescriptiveMetadata Node isn't 1>");
      return false;
    }
    DOMElement* parent = metadata.front();
    auto append = [&](const wchar_t* name, const std::wstring& content) {
      DOMElement* meta = Create(pDoc, u"Meta");
      SetAttr(meta, u"name", name);
      SetAttr(meta, u"content", content);
      parent->appendChild(meta);
    };
    // The table holds pointers into pSrc, so no text is copied. Its order is the order of the Meta
    // entries in the file.
    const std::pair<const wchar_t*, const std::wstring*> texts[] = {
        {L"Circle", &pSrc->circle},
        {L"Project", &pSrc->project},
        {L"DirectorName", &pSrc->directorName},
        {L"DirectorOfPhotographyName", &pSrc->directorOfPhotographyName},
        {L"Production", &pSrc->production},
        {L"CameraIndex", &pSrc->cameraIndex},
        {L"Reel", &pSrc->reel},
        {L"Scene", &pSrc->scene},
        {L"Cut", &pSrc->cut},
        {L"Take", &pSrc->take},
        {L"Shot", &pSrc->shot},
    };
    for (const auto& [name, text] : texts) {
      // An empty text produces no entry at all instead of one with empty content.
      if (!text->empty()) append(name, *text);
    }
    if (bWithPositions) {
      const corvel::CTimecode& start = m_clipInfo[0].ltcStart;
      // The marks are tested separately, so one can be written without the other. With a start at
      // frame 500, a mark at 480 is written as "-20".
      if (pSrc->markIn.IsValid()) append(L"MarkIn", Position(pSrc->markIn, start));
      if (pSrc->markOut.IsValid()) append(L"MarkOut", Position(pSrc->markOut, start));
    }
    return true;
  } catch (...) {
    CRV_LOG(1, "<CNrtMeta::InheritUserDescriptiveMetadata> <exception>");
    return false;
  }
}
