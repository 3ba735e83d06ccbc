// Flushing the queued edits into the clip's sidecar: read the document, apply
// each edit to the DOM, stamp lastUpdate, write the document back (through a
// temporary file renamed over the sidecar), then apply the edits to block 1.
#include "nrt/NrtFlush.h"

#include <fendrel/Log.h>
#include "NrtMeta.h"
#include <fendrel/UtilityHelper.h>
#include "nrt/AcquisitionValueText.h"
#include "nrt/ExportXML.h"
#include "nrt/NrtReader.h"
#include "nrt/XMLParser.h"
#include "platform/os/Text.h"

#include <boost/thread/lock_guard.hpp>

#include <xercesc/dom/DOM.hpp>

#include <array>
#include <cstdint>
#include <ctime>
#include <initializer_list>
#include <string>
#include <utility>

using corvel::CLIP_INFO;
using corvel::CTimecode;
using corvel::CXmlString;
using corvel::NRT_EDIT;
using corvel::RESULT;
using xercesc::DOMDocument;
using xercesc::DOMElement;
using xercesc::DOMNode;
using xercesc::DOMNodeList;
namespace rc = corvel::rc;

namespace corvel::nrt {

// Builds the stamp in UTC first and lets ConvToLocalTime move it to local time, so the zone offset
// in the text is the one that function finds for this very instant. An empty result makes
// FlushLastUpdate fail, and with it the whole flush before anything is written.
std::wstring LastUpdateTextAt(std::int64_t utcSeconds) {
  std::tm utc{};
  if (Common::CUtilityHelper::_gmtime(&utc, utcSeconds) == nullptr) return {};
  const int year = utc.tm_year + 1900;
  // tm_year counts from 1900, so 124 becomes 2024. The check comes before the cast to 16 bits,
  // which would otherwise wrap a year such as 65537 to 1 without notice.
  if (year < 0 || year > 0xFFFF) return {};
  MXFTimestamp stamp;
  stamp.year = static_cast<std::uint16_t>(year);
  stamp.month = static_cast<std::uint8_t>(utc.tm_mon + 1);
  stamp.day = static_cast<std::uint8_t>(utc.tm_mday);
  stamp.hour = static_cast<std::uint8_t>(utc.tm_hour);
  stamp.minute = static_cast<std::uint8_t>(utc.tm_min);
  stamp.second = static_cast<std::uint8_t>(utc.tm_sec);
  stamp.quarterMilliseconds = 0;
  CTime local;
  if (!ConvToLocalTime(FormatTimestamp(stamp), &local)) return {};
  return GetDateTimeXml(local);
}

}  // namespace corvel::nrt

namespace {

using Lock = boost::lock_guard<boost::mutex>;

// Only reinterprets the pointer and copies nothing, so the text must outlive its use. The string
// literals passed here do.
const XMLCh* X(const char16_t* text) { return reinterpret_cast<const XMLCh*>(text); }

// The root's descendants of that tag name, in document order.
DOMNodeList* Find(DOMElement* pRoot, const char16_t* tag) { return pRoot->getElementsByTagName(X(tag)); }

// The one descendant of that tag name, or null when there are none or several.
DOMElement* FindOne(DOMElement* pRoot, const char16_t* tag) {
  // The search covers the whole subtree, so an element of the same name nested deeper counts too.
  // Callers treat null as "cannot edit", because with several matches there is no telling which
  // one is meant.
  DOMNodeList* list = Find(pRoot, tag);
  return list->getLength() == 1 ? static_cast<DOMElement*>(list->item(0)) : nullptr;
}

// The first of `tags` that occurs exactly once.
DOMElement* FirstSingle(DOMElement* pRoot, std::initializer_list<const char16_t*> tags) {
  // A tag that occurs twice is passed over just like one that is missing. With {TypicalUbit,
  // LastUpdate}, two TypicalUbit elements and one LastUpdate give LastUpdate.
  for (const char16_t* tag : tags) {
    if (DOMElement* e = FindOne(pRoot, tag)) return e;
  }
  // Null leaves the decision to the caller: FlushKeyFrame gives up, while FlushDescription appends
  // at the end of the root.
  return nullptr;
}

// Takes `child` out of the root and frees it; a node that is not a child of
// the root raises the DOM's not-found error.
void RemoveFromRoot(DOMElement* pRoot, DOMNode* child) { pRoot->removeChild(child)->release(); }

// A new element that did not find its place in the document.
void Discard(DOMElement* element) { element->release(); }

// Gives a reference into the edit, valid only as long as the edit lives. An edit whose value is
// not a std::wstring throws bad_any_cast, which the flush methods catch and report as failure.
const std::wstring& TextValue(const NRT_EDIT& edit) { return boost::any_cast<const std::wstring&>(edit.value); }

// True when every character may stand in an XML 1.0 document. The serialiser
// refuses a document that holds any other (a control character typed into a
// description, say), and would refuse it at every later flush as well: such
// a text fails its edit step instead.
bool IsXmlText(const std::wstring& text) {
  for (wchar_t wc : text) {
    // Compared as unsigned 32-bit numbers, so a negative wchar_t turns into a huge value and is
    // refused instead of slipping under the lower bounds.
    const auto c = static_cast<std::uint32_t>(wc);
    // Below 0x20 only tab, line feed and carriage return pass: 0x7 is refused, 0x9 is accepted.
    // The gap from 0xD800 to 0xDFFF is the surrogate range, and 0xFFFE and 0xFFFF are excluded as
    // well.
    const bool ok = c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
                    (c >= 0x10000 && c <= 0x10FFFF);
    if (!ok) return false;
  }
  return true;
}

// The edit's text when XML can carry it; otherwise logs "<method> <...>" and
// gives null.
const std::wstring* XmlTextValue(const NRT_EDIT& edit, const char* method) {
  const std::wstring& text = TextValue(edit);
  // The pointer leads into edit.value, so it must not be kept longer than the edit. The steps take
  // their edit by value and use the text only inside the call.
  if (IsXmlText(text)) return &text;
  CRV_LOG(1, "<%s> <character not allowed in XML>", method);
  return nullptr;
}

// `text` as the point `offset` frames after `start`, in start's frame mode
// (wrapping within one day); the empty text gives an invalid time code.
CTimecode PointAfter(const CTimecode& start, const std::wstring& text) {
  // An empty text means the mark was taken away, which is why it becomes an invalid time code and
  // not the start itself, as "0" would.
  if (text.empty()) return CTimecode();
  // The point begins at frame 0 in start's mode, is moved by the signed offset, and then has start
  // added. With text "48" the result lies 48 frames after start, with "-1" one frame before it.
  CTimecode point(0, start.GetFrameMode());
  point.Offset(nrt_detail::ParseSignedDecimal(text));
  point += start;
  return point;
}

// The user-descriptive items and their fields of CLIP_INFO.
struct UserItem {
  // Matched both against the edit's name and, in the document, against the name attribute of a
  // Meta element. In each row exactly one of the two member pointers below is set, and
  // FlushToMemory relies on that to choose between text and time code.
  const wchar_t* name;
  std::wstring CLIP_INFO::*text;      // for the eleven text items
  CTimecode CLIP_INFO::*point;        // for MarkIn and MarkOut
};

// Both FlushToDOM and FlushToMemory look names up here, so a new item needs just one row. Keep the
// array size equal to the number of rows: a spare row would have a null name, which FindUserItem
// would then compare with a string.
constexpr std::array<UserItem, 13> kUserItems{{
    {L"Circle", &CLIP_INFO::circle, nullptr},
    {L"Project", &CLIP_INFO::project, nullptr},
    {L"DirectorName", &CLIP_INFO::directorName, nullptr},
    {L"DirectorOfPhotographyName", &CLIP_INFO::directorOfPhotographyName, nullptr},
    {L"Production", &CLIP_INFO::production, nullptr},
    {L"Scene", &CLIP_INFO::scene, nullptr},
    {L"Cut", &CLIP_INFO::cut, nullptr},
    {L"Take", &CLIP_INFO::take, nullptr},
    {L"CameraIndex", &CLIP_INFO::cameraIndex, nullptr},
    {L"Reel", &CLIP_INFO::reel, nullptr},
    {L"Shot", &CLIP_INFO::shot, nullptr},
    {L"MarkIn", nullptr, &CLIP_INFO::markIn},
    {L"MarkOut", nullptr, &CLIP_INFO::markOut},
}};

// The comparison is exact, upper and lower case included. The pointer returned leads into the
// constant table and stays valid for the life of the program.
const UserItem* FindUserItem(const std::wstring& name) {
  for (const UserItem& item : kUserItems) {
    if (name == item.name) return &item;
  }
  return nullptr;
}

}  // namespace

// ---- Flush ----

RESULT CNrtMeta::Flush(const std::wstring& path) {
  // Held from reading the sidecar to updating block 1, so the edits applied in memory are the ones
  // just written. The methods called below do not take the mutex themselves.
  Lock lock(m_mutex);
  if (path.empty()) {
    CRV_LOG(1, "<CNrtMeta::Flush> <pPath is empty>");
    return rc::FAIL;
  }
  // An empty queue is reported as FAIL and the sidecar is not even opened, so a caller cannot read
  // FAIL as proof that an edit was refused.
  if (m_edits.empty()) {
    CRV_LOG(1, "<CNrtMeta::Flush> <Modified Attr not exists>");
    return rc::FAIL;
  }
  try {
    corvel::CXMLParser parser;
    // The sidecar could not be read: nothing was changed, every edit stays
    // queued.
    if (!parser.Read(path.c_str(), false)) return rc::FILE_OPERATION;
    // An edit the document cannot take has been dropped; the file is not
    // written and the other edits stay queued.
    if (!FlushToDOM(parser.GetDocument(), parser.GetRootElement())) return rc::FAIL;
    // The writer replaces the sidecar only by a complete new file: on failure
    // the old one is still there, byte for byte, and every edit stays queued.
    if (!parser.Write(path.c_str())) return rc::FILE_OPERATION;
    // The new sidecar is already in place here. FlushToMemory empties the queue on every path, so
    // a FAIL from this line means the edits are in the file and will not be tried again.
    if (!FlushToMemory()) return rc::FAIL;
    return rc::OK;
  } catch (...) {
    CRV_LOG(1, "<CNrtMeta::Flush> <exception>");
    return rc::FAIL;
  }
}

// Applies the queue in order and stops at the first edit that fails. With edits A, B and C and a
// failing B, A is in the DOM, B is erased and C is not tried. Flush then skips the write, so A's
// change is lost with this DOM, and the next flush applies A again followed by C.
bool CNrtMeta::FlushToDOM(DOMDocument* pDoc, DOMElement* pRoot) {
  if (pDoc == nullptr || pRoot == nullptr) return false;
  using Step = bool (CNrtMeta::*)(DOMDocument*, DOMElement*, NRT_EDIT);
  try {
    bool result = true;
    // The iterator moves on only at the end of a successful pass; the other two branches take the
    // next position from erase.
    for (auto it = m_edits.begin(); it != m_edits.end();) {
      // Reached with a false result only when edits follow the failed one. A failed last edit ends
      // the loop by itself.
      if (!result) {
        CRV_LOG(1, "<CNrtMeta::FlushToDOM> <flush error>");
        break;
      }
      // Refers into the queued edit, so it must not be used once that edit is erased. The log line
      // below reads it before the erase for that reason.
      const std::wstring& name = it->name;
      Step step = nullptr;
      if (name == L"KeyFrame") step = &CNrtMeta::FlushKeyFrame;
      else if (name == L"pixelAspect") step = &CNrtMeta::FlushPixelAspect;
      else if (name == L"aspectRatio") step = &CNrtMeta::FlushAspectRatio;
      else if (name == L"flip") step = &CNrtMeta::FlushFlipType;
      else if (name == L"Description") step = &CNrtMeta::FlushDescription;
      else if (FindUserItem(name) != nullptr) step = &CNrtMeta::FlushUserDescriptiveMetadata;
      else if (name == L"cdl:ColorCorrection") step = &CNrtMeta::FlushExtendedContents;

      // An unknown name is dropped without counting as a failure, so it cannot block the edits
      // behind it.
      if (step == nullptr) {
        CRV_LOG1(2, "<CNrtMeta::FlushToDOM> <unknown attr exists>");
        it = m_edits.erase(it);
        continue;
      }
      // The edit is passed as a copy. The steps catch their own exceptions, so a value of the
      // wrong type also arrives here as false and costs the edit its place in the queue.
      result = (this->*step)(pDoc, pRoot, *it);
      if (!result) {
        // This document will never take the edit (its layout does not allow
        // it): kept, it would fail every later flush of the clip as well.
        CRV_LOG(1, "<CNrtMeta::FlushToDOM> <edit dropped: %s>", platform::os::WideToUtf8(name).c_str());
        it = m_edits.erase(it);
        continue;
      }
      ++it;
    }
    // Stamps only if something was applied. When the queue held nothing but unknown names it is
    // empty by now, and the document keeps its old lastUpdate.
    if (result && !m_edits.empty()) return FlushLastUpdate(pRoot);
    return result;
  } catch (...) {
    CRV_LOG(1, "<CNrtMeta::FlushToDOM> <exception>");
    return false;
  }
}

// ---- Item steps ----

bool CNrtMeta::FlushKeyFrame(DOMDocument* pDoc, DOMElement* pRoot, NRT_EDIT edit) {
  if (pDoc == nullptr || pRoot == nullptr) return false;
  try {
    // A missing element is created even when the new text is empty; the removal at the end takes
    // it out again, so the document ends up as it began.
    if (Find(pRoot, u"KeyFrame")->getLength() == 0) {
      DOMElement* created = pDoc->createElement(X(u"KeyFrame"));
      // Tries the closest predecessor first: KeyFrame goes behind TypicalUbit if there is one,
      // otherwise behind LastUpdate, otherwise behind CreationDate. When the anchor is the last
      // element, insertBefore gets null and appends.
      DOMElement* anchor = FirstSingle(pRoot, {u"TypicalUbit", u"LastUpdate", u"CreationDate"});
      if (anchor == nullptr) {
        CRV_LOG(1, "<CNrtMeta::FlushKeyFrame> <can't find Before Node of KeyFrame>");
        Discard(created);
      } else {
        // After the anchor: before the next element, text in between stays
        // with the anchor.
        pRoot->insertBefore(created, anchor->getNextElementSibling());
      }
    }
    // Searches again so that one check covers all cases: an element found, one just inserted, none
    // because the new one was discarded, or several.
    DOMElement* keyFrame = FindOne(pRoot, u"KeyFrame");
    if (keyFrame == nullptr) {
      CRV_LOG(1, "<CNrtMeta::FlushKeyFrame> <The Number of KeyFrame Node isn't 1>");
      return false;
    }
    // Refused text may leave a freshly inserted, empty KeyFrame in the DOM. That does no harm to
    // the file, because a failed step keeps Flush from writing.
    const std::wstring* text = XmlTextValue(edit, "CNrtMeta::FlushKeyFrame");
    if (text == nullptr) return false;
    const std::wstring& value = *text;
    // Empty text means removal. Any other text is stored unchanged as the frame offset that
    // PointAfter later adds to ltcStart.
    if (!value.empty()) {
      keyFrame->setAttribute(X(u"frameCount"), CXmlString(value));
    } else {
      RemoveFromRoot(pRoot, keyFrame);
    }
    return true;
  } catch (...) {
    CRV_LOG(1, "<CNrtMeta::FlushKeyFrame> <exception>");
    return false;
  }
}

bool CNrtMeta::FlushDescription(DOMDocument* pDoc, DOMElement* pRoot, NRT_EDIT edit) {
  if (pDoc == nullptr || pRoot == nullptr) return false;
  try {
    if (Find(pRoot, u"Description")->getLength() == 0) {
      DOMElement* created = pDoc->createElement(X(u"Description"));
      // These are the elements that may follow Description, in document order. The first single
      // one marks the place: with PlanningMetadataRef and ExtendedContents present, Description
      // goes before PlanningMetadataRef.
      DOMElement* anchor =
          FirstSingle(pRoot, {u"RecordingMode", u"AcquisitionRecord", u"Stereoscopic3D", u"OriginalMaterial",
                              u"PlanningMetadataRef", u"UserDescriptiveMetadata", u"ExtendedContents"});
      // Unlike KeyFrame, a missing anchor is no error here: with nothing to stay in front of, the
      // end of the root is the right place.
      if (anchor != nullptr) {
        pRoot->insertBefore(created, anchor);
      } else {
        pRoot->appendChild(created);
      }
    }
    DOMElement* description = FindOne(pRoot, u"Description");
    if (description == nullptr) {
      CRV_LOG(1, "<CNrtMeta::FlushDescription> <The Number of Description Node isn't 1>");
      return false;
    }
    const std::wstring* text = XmlTextValue(edit, "CNrtMeta::FlushDescription");
    if (text == nullptr) return false;
    const std::wstring& value = *text;
    if (!value.empty()) {
      // setTextContent replaces all children of the element, so no part of the old description
      // remains beside the new one.
      description->setTextContent(CXmlString(value));
    } else {
      RemoveFromRoot(pRoot, description);
    }
    return true;
  } catch (...) {
    CRV_LOG(1, "<CNrtMeta::FlushDescription> <exception>");
    return false;
  }
}

namespace {

// One attribute of the single VideoLayout element: set to `text`, or removed
// when it is empty. False (with `countLine` logged) unless exactly one
// VideoLayout exists.
bool SetVideoLayoutAttribute(DOMElement* pRoot, const char16_t* attribute, const std::wstring& text,
                             const char* countLine) {
  // VideoLayout is not created when missing, unlike the elements of the other steps, so such a
  // document refuses the aspect and flip edits.
  DOMElement* layout = FindOne(pRoot, u"VideoLayout");
  if (layout == nullptr) {
    // Passed through "%s" so that the caller's line is never interpreted as a format string.
    CRV_LOG(1, "%s", countLine);
    return false;
  }
  if (!text.empty()) {
    layout->setAttribute(X(attribute), CXmlString(text));
  } else {
    // An attribute that is already absent stays absent without an error, so clearing it twice also
    // succeeds.
    layout->removeAttribute(X(attribute));
  }
  return true;
}

}  // namespace

bool CNrtMeta::FlushAspectRatio(DOMDocument* pDoc, DOMElement* pRoot, NRT_EDIT edit) {
  if (pDoc == nullptr || pRoot == nullptr) return false;
  try {
    const std::wstring* text = XmlTextValue(edit, "CNrtMeta::FlushAspectRatio");
    if (text == nullptr) return false;
    return SetVideoLayoutAttribute(pRoot, u"aspectRatio", *text,
                                   "<CNrtMeta::FlushAspectRatio> <The Number of VideoLayout Node isn't 1>");
  } catch (...) {
    CRV_LOG(1, "<CNrtMeta::FlushAspectRatio> <exception>");
    return false;
  }
}

bool CNrtMeta::FlushPixelAspect(DOMDocument* pDoc, DOMElement* pRoot, NRT_EDIT edit) {
  if (pDoc == nullptr || pRoot == nullptr) return false;
  try {
    // The cast needs the exact enum type and throws otherwise, which ends in the catch below. The
    // text is made by GetPixelAspect and not typed in, so it skips the XML character check.
    const auto value = boost::any_cast<corvel::PIXEL_ASPECT>(edit.value);
    return SetVideoLayoutAttribute(pRoot, u"pixelAspect", GetPixelAspect(value),
                                   "<CNrtMeta::FlushPixelAspect> <The Number of VideoLayout Node isn't 1>");
  } catch (...) {
    CRV_LOG(1, "<CNrtMeta::FlushPixelAspect> <exception>");
    return false;
  }
}

bool CNrtMeta::FlushFlipType(DOMDocument* pDoc, DOMElement* pRoot, NRT_EDIT edit) {
  if (pDoc == nullptr || pRoot == nullptr) return false;
  try {
    const auto value = boost::any_cast<corvel::FLIP_TYPE>(edit.value);
    // An empty text from GetFlipType removes the attribute instead of writing an empty one.
    return SetVideoLayoutAttribute(pRoot, u"flip", GetFlipType(value),
                                   "<CNrtMeta::FlushFlipType> <The Number of VideoLayout Node isn't 1>");
  } catch (...) {
    CRV_LOG(1, "<CNrtMeta::FlushFlipType> <exception>");
    return false;
  }
}

bool CNrtMeta::FlushUserDescriptiveMetadata(DOMDocument* pDoc, DOMElement* pRoot, NRT_EDIT edit) {
  if (pDoc == nullptr || pRoot == nullptr) return false;
  try {
    if (Find(pRoot, u"UserDescriptiveMetadata")->getLength() == 0) {
      DOMElement* created = pDoc->createElement(X(u"UserDescriptiveMetadata"));
      // UserDescriptiveMetadata belongs directly before ExtendedContents. One such element gives
      // the place, none means the end of the root, and with several the place is ambiguous, so the
      // new element is discarded and the step fails below.
      DOMNodeList* extended = Find(pRoot, u"ExtendedContents");
      if (extended->getLength() == 1) {
        pRoot->insertBefore(created, extended->item(0));
      } else if (extended->getLength() == 0) {
        pRoot->appendChild(created);
      } else {
        CRV_LOG(1, "<CNrtMeta::FlushUserDescriptiveMetadata> <There are some ExtendedContents Nodes>");
        Discard(created);
      }
    }
    DOMElement* user = FindOne(pRoot, u"UserDescriptiveMetadata");
    if (user == nullptr) {
      CRV_LOG(1, "<CNrtMeta::FlushUserDescriptiveMetadata> <The Number of UserDescriptiveMetadata Node isn't 1>");
      return false;
    }

    const std::wstring* text = XmlTextValue(edit, "CNrtMeta::FlushUserDescriptiveMetadata");
    if (text == nullptr) return false;
    const std::wstring& value = *text;
    const CXmlString itemName(edit.name);
    DOMElement* match = nullptr;
    for (DOMElement* e = user->getFirstElementChild(); e != nullptr; e = e->getNextElementSibling()) {
      if (!nrt_detail::TagIs(e, u"Meta")) {
        CRV_LOG(1, "<CNrtMeta::FlushUserDescriptiveMetadata> <unknown node exists>");
        break;
      }
      // A Meta without a name attribute yields an empty string here and so matches none of the
      // item names. The first match wins.
      if (xercesc::XMLString::equals(e->getAttribute(X(u"name")), itemName.get())) {
        match = e;
        break;
      }
    }

    // Four cases follow: a match with text is overwritten, a match without text is removed, text
    // without a match adds a new Meta at the end, and neither leaves the items as they are.
    if (match != nullptr) {
      if (!value.empty()) {
        match->setAttribute(X(u"content"), CXmlString(value));
      } else {
        user->removeChild(match)->release();
      }
    } else if (!value.empty()) {
      DOMElement* meta = pDoc->createElement(X(u"Meta"));
      meta->setAttribute(X(u"name"), itemName.get());
      meta->setAttribute(X(u"content"), CXmlString(value));
      user->appendChild(meta);
    } else {
      CRV_LOG(2, "<CNrtMeta::FlushUserDescriptiveMetadata> <There are no characters>");
    }

    // Removes a container left without elements, whether its last item was just deleted or it was
    // created above for an edit with empty text.
    if (user->getFirstElementChild() == nullptr) RemoveFromRoot(pRoot, user);
    return true;
  } catch (...) {
    CRV_LOG(1, "<CNrtMeta::FlushUserDescriptiveMetadata> <exception>");
    return false;
  }
}

namespace {

// ExtendedContents > cdl:ColorCorrectionCollection (xmlns:cdl) >
// cdl:ColorCorrection > cdl:SOPNode (Slope, Offset, Power) and cdl:SatNode
// (Saturation), each leaf holding one empty text node.
DOMElement* BuildExtendedContents(DOMDocument* pDoc) {
  // createElement treats the prefix as part of a plain tag name. FlushExtendedContents therefore
  // finds the leaves under their full names, such as "cdl:Slope".
  auto element = [&](const char16_t* tag) { return pDoc->createElement(X(tag)); };
  auto leaf = [&](const char16_t* tag) {
    DOMElement* e = element(tag);
    e->appendChild(pDoc->createTextNode(X(u"")));
    return e;
  };
  DOMElement* extended = element(u"ExtendedContents");
  DOMElement* collection = element(u"cdl:ColorCorrectionCollection");
  // The elements are made without a namespace, so the declaration has to be written as an ordinary
  // attribute. Without it the cdl prefix would be unbound for a namespace-aware reader of the
  // saved file.
  collection->setAttribute(X(u"xmlns:cdl"), X(u"urn:ASC:CDL:v1.01"));
  DOMElement* correction = element(u"cdl:ColorCorrection");
  DOMElement* sop = element(u"cdl:SOPNode");
  sop->appendChild(leaf(u"cdl:Slope"));
  sop->appendChild(leaf(u"cdl:Offset"));
  sop->appendChild(leaf(u"cdl:Power"));
  DOMElement* sat = element(u"cdl:SatNode");
  sat->appendChild(leaf(u"cdl:Saturation"));
  correction->appendChild(sop);
  correction->appendChild(sat);
  collection->appendChild(correction);
  extended->appendChild(collection);
  // The tree belongs to the document but hangs nowhere yet; the caller has to attach it.
  return extended;
}

}  // namespace

bool CNrtMeta::FlushExtendedContents(DOMDocument* pDoc, DOMElement* pRoot, NRT_EDIT edit) {
  if (pDoc == nullptr || pRoot == nullptr) return false;
  try {
    // Appended last in the root, which agrees with the steps that place Description and
    // UserDescriptiveMetadata in front of it.
    if (Find(pRoot, u"ExtendedContents")->getLength() == 0) pRoot->appendChild(BuildExtendedContents(pDoc));
    DOMElement* extended = FindOne(pRoot, u"ExtendedContents");
    if (extended == nullptr) {
      CRV_LOG(1, "<CNrtMeta::FlushExtendedContents> <The Number of ExtendedContents Node isn't 1>");
      return false;
    }
    const auto cc = boost::any_cast<corvel::ColorCorrection>(edit.value);
    using corvel::nrt::FormatCdlNumber;
    using corvel::nrt::FormatCdlTriple;
    const std::pair<const char16_t*, std::wstring> texts[] = {
        {u"cdl:Slope", FormatCdlTriple(cc.slope[0], cc.slope[1], cc.slope[2])},
        {u"cdl:Offset", FormatCdlTriple(cc.offset[0], cc.offset[1], cc.offset[2])},
        {u"cdl:Power", FormatCdlTriple(cc.power[0], cc.power[1], cc.power[2])},
        {u"cdl:Saturation", FormatCdlNumber(cc.saturation)},
    };
    for (const auto& [tag, text] : texts) {
      DOMNodeList* list = extended->getElementsByTagName(X(tag));
      // Each leaf must occur exactly once inside ExtendedContents, also in a document that brought
      // its own. Leaves already set stay changed in the DOM only, since the failure prevents the
      // write.
      if (list->getLength() != 1) return false;
      list->item(0)->setTextContent(CXmlString(text));
    }
    return true;
  } catch (...) {
    CRV_LOG(1, "<CNrtMeta::FlushExtendedContents> <exception>");
    return false;
  }
}

// ---- Last-update stamps ----

bool CNrtMeta::FlushLastUpdate(DOMElement* pRoot) {
  if (pRoot == nullptr) return false;
  try {
    const std::wstring text = corvel::nrt::LastUpdateTextAt(static_cast<std::int64_t>(std::time(nullptr)));
    if (text.empty()) return false;
    // Kept so that FlushToMemory derives block 1's lastUpdate from the same text as the file.
    // Reading the clock a second time could give a different second.
    m_lastUpdateText = text;
    pRoot->setAttribute(X(u"lastUpdate"), CXmlString(text));
    return true;
  } catch (...) {
    CRV_LOG(1, "<CNrtMeta::FlushLastUpdate> <exception>");
    return false;
  }
}

// Rewrites the value of the LastUpdate element in local time. This is a different item from the
// lastUpdate attribute of the root, which FlushLastUpdate sets to the current time.
bool CNrtMeta::UpdateLastUpdate(DOMElement* pRoot) {
  if (pRoot == nullptr) return false;
  try {
    DOMElement* lastUpdate = FindOne(pRoot, u"LastUpdate");
    // No LastUpdate element, or several, counts as nothing to do and not as an error. An element
    // without a value attribute does fail.
    if (lastUpdate == nullptr) return true;
    const auto value = nrt_detail::Attr(lastUpdate, u"value");
    if (!value) {
      CRV_LOG(1, "<CNrtMeta::UpdateLastUpdate> <value attr not exists>");
      return false;
    }
    corvel::CTime local;
    // Converted before anything is set, so a value that cannot be parsed stays in the document as
    // it was.
    if (!ConvToLocalTime(*value, &local)) return false;
    lastUpdate->setAttribute(X(u"value"), CXmlString(GetDateTimeXml(local)));
    return true;
  } catch (...) {
    CRV_LOG(1, "<CNrtMeta::UpdateLastUpdate> <exception>");
    return false;
  }
}

// ---- Block 1 ----

bool CNrtMeta::FlushToMemory() {
  // Runs after the sidecar is written, so block 1 does not run ahead of the file. The names tested
  // below must match those FlushToDOM knows; a name missing here would reach the file but not the
  // model.
  CLIP_INFO& info = m_clipInfo[1];
  try {
    for (auto it = m_edits.begin(); it != m_edits.end();) {
      const std::wstring& name = it->name;
      if (name == L"KeyFrame") {
        // Marked present even for an empty text, with an invalid time code as its value. The
        // offset counts from block 1's own ltcStart, not from block 0's.
        info.keyFramePresent = true;
        info.keyFrame = PointAfter(info.ltcStart, TextValue(*it));
      } else if (name == L"pixelAspect") {
        info.pixelAspect = boost::any_cast<corvel::PIXEL_ASPECT>(it->value);
      } else if (name == L"aspectRatio") {
        info.aspectRatio = TextValue(*it);
      } else if (name == L"flip") {
        info.flip = boost::any_cast<corvel::FLIP_TYPE>(it->value);
      } else if (name == L"Description") {
        info.descriptionPresent = true;
        info.description = TextValue(*it);
      } else if (const UserItem* item = FindUserItem(name)) {
        info.userDescriptiveMetadataPresent = true;
        // A null text pointer marks the MarkIn and MarkOut rows, whose text is a frame offset and
        // not the value itself.
        if (item->text != nullptr) {
          info.*(item->text) = TextValue(*it);
        } else {
          info.*(item->point) = PointAfter(info.ltcStart, TextValue(*it));
        }
      } else if (name == L"cdl:ColorCorrection") {
        info.ascCdlPresent = true;
        info.ascCdl = boost::any_cast<corvel::ColorCorrection>(it->value);
      } else {
        CRV_LOG1(2, "<CNrtMeta::FlushToMemory> <unknown attr exists>");
        it = m_edits.erase(it);
        continue;
      }
      ++it;
    }
    bool result = true;
    // With an empty queue FlushLastUpdate was not called in this flush, so the stored text does
    // not belong to it and lastUpdate is left alone.
    if (!m_edits.empty()) result = ConvToLocalTime(m_lastUpdateText, &info.lastUpdate);
    m_edits.clear();
    return result;
  } catch (...) {
    CRV_LOG(1, "<CNrtMeta::FlushToMemory> <exception>");
    // Cleared on failure too: the edits are already in the sidecar, and keeping them would apply
    // them again at the next flush.
    m_edits.clear();
    return false;
  }
}
