// Reading the NonRealTimeMeta sidecar into block 1 of the NRT model.
#include "nrt/NrtReader.h"

#include <fendrel/Log.h>
#include "NrtMeta.h"
#include "nrt/XMLParser.h"

#include <xercesc/dom/DOM.hpp>
#include <xercesc/util/XMLString.hpp>

#include <cwctype>
#include <limits>
#include <stdexcept>

using corvel::CLIP_INFO;
using xercesc::DOMElement;
using xercesc::DOMNode;

namespace nrt_detail {

namespace {

// Magnitude and sign of an optionally signed decimal text; throws unless the
// whole text is a sign followed by at least one digit and the magnitude is at
// most `limit`.
std::uint64_t ParseMagnitude(std::wstring_view text, std::uint64_t limit, bool& negative) {
  // On success the caller gets the magnitude alone, with the sign in a separate flag, because the
  // three parsers below treat a minus differently. "-12" returns 12 with negative set to true.
  negative = false;
  std::size_t i = 0;
  if (!text.empty() && (text[0] == L'+' || text[0] == L'-')) {
    negative = text[0] == L'-';
    i = 1;
  }
  // This catches both an empty text and a lone sign, since i is 0 or 1 and equals the size in
  // those two cases.
  if (i == text.size()) throw std::invalid_argument("no digits");
  std::uint64_t value = 0;
  for (; i < text.size(); ++i) {
    const wchar_t c = text[i];
    if (c < L'0' || c > L'9') throw std::invalid_argument("not a decimal number");
    value = value * 10 + static_cast<std::uint64_t>(c - L'0');
    // Checking after each digit, not once at the end, keeps the 64-bit value from wrapping on long
    // inputs. The limits passed here fit in 32 bits, so value * 10 + 9 cannot overflow before the
    // check. Leading zeros do no harm.
    if (value > limit) throw std::invalid_argument("decimal number out of range");
  }
  return value;
}

}  // namespace

// A minus sign is accepted and wraps modulo 2^32 instead of being rejected: "-1" gives 4294967295
// and "-0" gives 0. The limit applies to the magnitude, so "4294967296" throws
// std::invalid_argument. Callers rely on their own catch blocks to turn that into a failed load.
std::uint32_t ParseUnsignedDecimal(std::wstring_view text) {
  bool negative = false;
  const auto v = static_cast<std::uint32_t>(ParseMagnitude(text, std::numeric_limits<std::uint32_t>::max(), negative));
  return negative ? static_cast<std::uint32_t>(0u - v) : v;
}

// This is the 16-bit counterpart with the same wrapping: "-1" gives 65535 and "65536" throws. For
// "-0" the subtraction yields 0x10000, which the cast brings back to 0.
std::uint16_t ParseUnsigned16Decimal(std::wstring_view text) {
  bool negative = false;
  const auto v = static_cast<std::uint16_t>(ParseMagnitude(text, std::numeric_limits<std::uint16_t>::max(), negative));
  return negative ? static_cast<std::uint16_t>(0x10000u - v) : v;
}

std::int32_t ParseSignedDecimal(std::wstring_view text) {
  bool negative = false;
  // The shared limit is one above the largest positive value so that "-2147483648" gets through.
  // The positive case is narrowed separately below, where "2147483648" throws.
  const std::uint64_t v = ParseMagnitude(text, 0x80000000ull, negative);
  // The negation is done in 64 bits because a magnitude of 2147483648 has no positive 32-bit
  // counterpart to negate.
  if (negative) return static_cast<std::int32_t>(-static_cast<std::int64_t>(v));
  if (v > 0x7FFFFFFFull) throw std::invalid_argument("decimal number out of range");
  return static_cast<std::int32_t>(v);
}

// The range covers printable ASCII without the space, so blanks, control characters and non-ASCII
// punctuation give false. The range test comes first, which means iswalnum sees ASCII values only.
bool IsCPunct(wchar_t c) { return c >= 0x21 && c <= 0x7E && !std::iswalnum(static_cast<wint_t>(c)); }

// The comparison is exact and case-sensitive on the full tag name, including a namespace prefix if
// the document uses one. The cast relies on XMLCh being a 16-bit UTF-16 unit like char16_t.
bool TagIs(const DOMElement* element, const char16_t* name) {
  return xercesc::XMLString::equals(element->getTagName(), reinterpret_cast<const XMLCh*>(name));
}

// Xerces returns an empty string for an absent attribute, so an absent attribute and one written
// as "" both come back as nullopt. Callers therefore never receive an empty text and log both
// cases as "not exists".
std::optional<std::wstring> Attr(const DOMElement* element, const char16_t* name) {
  const XMLCh* value = element->getAttribute(reinterpret_cast<const XMLCh*>(name));
  if (value == nullptr || *value == 0) return std::nullopt;
  return corvel::XmlToWide(value);
}

}  // namespace nrt_detail

using nrt_detail::Attr;
using nrt_detail::FirstChildElement;
using nrt_detail::NextElement;
using nrt_detail::TagIs;

namespace {

// Sets a time code from an eight-digit hexadecimal time address.
bool SetTimecodeFromHex(const std::wstring& hex, bool halfStep, corvel::CTimecode& tc) {
  // The conversion goes through a text form: the hex address becomes a time code string, which
  // SetString then parses into tc. If the hex step fails, tc is left untouched.
  std::wstring text;
  if (!CNrtMeta::ConvFrmHex2Timecode(hex, &text)) return false;
  return tc.SetString(text, halfStep);
}

// `count` frames after `start`, in the frame mode of `start`.
corvel::CTimecode FramesAfter(const corvel::CTimecode& start, std::uint32_t count) {
  // The count is built in the frame mode of the start before the addition, so both operands count
  // frames the same way. The start itself is not modified.
  corvel::CTimecode tc(count, start.GetFrameMode());
  tc += start;
  return tc;
}

// Reverse lookup that runs the enum through GetPixelAspect, so the spelling of each name lives in
// one place only. It needs the enum values from the first to the last bound to be consecutive; a
// value added outside those bounds would not be found until the loop is widened.
corvel::PIXEL_ASPECT PixelAspectFromText(const std::wstring& text) {
  for (std::int32_t v = corvel::PIXEL_ASPECT_1_1; v <= corvel::PIXEL_ASPECT_2_1; ++v) {
    if (CNrtMeta::GetPixelAspect(static_cast<corvel::PIXEL_ASPECT>(v)) == text) {
      return static_cast<corvel::PIXEL_ASPECT>(v);
    }
  }
  return corvel::PIXEL_ASPECT_UNKNOWN;
}

// Works like PixelAspectFromText, with GetFlipType as the source of names. A text that matches no
// name yields FLIP_TYPE_UNKNOWN, not an error.
corvel::FLIP_TYPE FlipFromText(const std::wstring& text) {
  for (std::int32_t v = corvel::FLIP_TYPE_NONE; v <= corvel::FLIP_TYPE_ROTATIONAL; ++v) {
    if (CNrtMeta::GetFlipType(static_cast<corvel::FLIP_TYPE>(v)) == text) return static_cast<corvel::FLIP_TYPE>(v);
  }
  return corvel::FLIP_TYPE_UNKNOWN;
}

}  // namespace

// Returns false when the document cannot be read, has no usable root or has a root with another
// name. The results of the Load methods are ignored on purpose of partial reading: a section that
// fails logs its reason and leaves its own present flag unset, while the other sections are still
// read. Callers should check those flags before using a section.
bool CNrtMeta::ReadFromXML(const std::wstring& path) {
  try {
    corvel::CXMLParser parser;
    if (!parser.Read(path.c_str(), false)) return false;
    const DOMElement* root = parser.GetRootElement();
    const XMLCh* rootName = root != nullptr ? root->getTagName() : nullptr;
    if (rootName == nullptr || *rootName == 0) {
      CRV_LOG(1, "<CNrtMeta::Read> <pRootName == NULL>");
      return false;
    }
    if (!TagIs(root, u"NonRealTimeMeta")) {
      CRV_LOG(1, "<CNrtMeta::Read> <NonRealTimeMeta node not exists>");
      return false;
    }

    // The frame mode has to be fixed before the loop, because the duration and the LTC values are
    // set from frame counts and strings that are interpreted in the mode their time code already
    // has.
    LoadRootAttr(root);
    LoadFrameMode(root);

    // Sections are handled in document order. KeyFrame and the MarkIn and MarkOut items add their
    // counts to ltcStart as it stands at that moment, so they depend on an LtcChangeTable placed
    // before them. Lens, Creator, Title and OriginalMaterial are recognised but not loaded, and
    // unknown elements are skipped without a log line.
    for (const DOMElement* e = FirstChildElement(root); e != nullptr; e = NextElement(e)) {
      if (TagIs(e, u"TargetMaterial")) LoadTargetMaterial(e);
      else if (TagIs(e, u"Duration")) LoadDuration(e);
      else if (TagIs(e, u"LtcChangeTable")) LoadLtcChangeTable(e);
      else if (TagIs(e, u"CreationDate")) LoadCreationDate(e);
      else if (TagIs(e, u"LastUpdate")) LoadLastUpdate(e);
      else if (TagIs(e, u"TypicalUbit")) LoadTypicalUbit(e);
      else if (TagIs(e, u"KeyFrame")) LoadKeyFrame(e);
      else if (TagIs(e, u"VideoFormat")) LoadVideoFormat(e);
      else if (TagIs(e, u"AudioFormat")) LoadAudioFormat(e);
      else if (TagIs(e, u"Device")) LoadDevice(e);
      else if (TagIs(e, u"Camera")) LoadCamera(e);
      else if (TagIs(e, u"Lens") || TagIs(e, u"Creator") || TagIs(e, u"Title")) continue;
      else if (TagIs(e, u"Description")) LoadDescription(e);
      else if (TagIs(e, u"RecordingMode")) LoadRecordingMode(e);
      else if (TagIs(e, u"AcquisitionRecord")) LoadAcquisitionRecord(e);
      else if (TagIs(e, u"OriginalMaterial")) continue;
      else if (TagIs(e, u"UserDescriptiveMetadata")) LoadUserDescriptiveMetadata(e);
      else if (TagIs(e, u"ExtendedContents")) LoadExtendedContents(e);
    }

    // The block is marked valid only once the whole loop has run. An exception that reaches the
    // handler below leaves whatever was stored so far, without setting this flag.
    m_pLoading->bValid = true;
    // This must come after the loop, since the rule combines results from VideoFormat and
    // AcquisitionRecord, which may appear in either order.
    ApplyCameraModelRule();
    return true;
  } catch (...) {
    CRV_LOG(1, "<CNrtMeta::Read> <exception>");
    return false;
  }
}

// Replaces the camera type derived from the codec text with the first word of CameraAttributes,
// for one particular camera type only. Both sections must have loaded completely; otherwise the
// type set by LoadVideoFormat stays.
void CNrtMeta::ApplyCameraModelRule() {
  CLIP_INFO& info = *m_pLoading;
  if (!info.videoFormatPresent || info.cameraType != L"PAVO-RG810" || !info.acquisitionRecordPresent) return;
  const std::wstring& attributes = info.acquisitionGroups[L"CameraUnitMetadataSet"][L"CameraAttributes"];
  if (attributes.empty()) return;
  // When there is no space, find returns npos and substr takes the whole text. For example, "ABC
  // 123" gives "ABC" and "ABC" stays "ABC".
  info.cameraType = attributes.substr(0, attributes.find(L' '));
}

bool CNrtMeta::LoadRootAttr(const DOMElement* pRoot) {
  if (pRoot == nullptr) return false;
  try {
    // This is the lastUpdate attribute of the root. It is stored apart from the LastUpdate child
    // element, which LoadLastUpdate puts into lastUpdateNode.
    const auto value = Attr(pRoot, u"lastUpdate");
    if (!value) {
      CRV_LOG(1, "<CNrtMeta::LoadRootAttr> <lastUpdate attr not exists>");
      return false;
    }
    return ConvToLocalTime(*value, &m_pLoading->lastUpdate);
  } catch (...) {
    CRV_LOG(1, "<CNrtMeta::LoadRootAttr> <exception>");
    return false;
  }
}

// Gives duration, ltcStart and ltcEnd one common frame mode, derived from the format frame rate
// and the drop-frame flag of the first LtcChange. If either cannot be determined, the mode is
// taken from block 0 and the method returns false, so the three time codes have a mode on both
// paths.
bool CNrtMeta::LoadFrameMode(const DOMElement* pRoot) {
  if (pRoot == nullptr) return false;
  CLIP_INFO& info = *m_pLoading;
  // Always returns false, which lets each failing check apply the fallback and leave the method in
  // one statement.
  auto useClipFileMode = [&]() {
    const corvel::FRAMEMODE mode = m_clipInfo[0].ltcStart.GetFrameMode();
    info.duration.SetFrameMode(mode);
    info.ltcStart.SetFrameMode(mode);
    info.ltcEnd.SetFrameMode(mode);
    return false;
  };
  try {
    const xercesc::DOMDocument* doc = pRoot->getOwnerDocument();
    const xercesc::DOMNodeList* frames = doc->getElementsByTagName(reinterpret_cast<const XMLCh*>(u"VideoFrame"));
    // The search covers the whole document, not only VideoFormat. Zero matches and several matches
    // both lead to the fallback, because only a single VideoFrame gives an unambiguous rate.
    if (frames->getLength() != 1) {
      CRV_LOG2(3, "<CNrtMeta::LoadFrameMode> <There are some VideoFrame Nodes>");
      return useClipFileMode();
    }
    const auto fps = Attr(static_cast<const DOMElement*>(frames->item(0)), u"formatFps");
    if (!fps) {
      CRV_LOG(1, "<CNrtMeta::LoadFrameMode> <formatFps attr not exists>");
      return useClipFileMode();
    }
    const xercesc::DOMNodeList* changes = doc->getElementsByTagName(reinterpret_cast<const XMLCh*>(u"LtcChange"));
    if (changes->getLength() == 0) return useClipFileMode();
    // Only the first LtcChange in document order is consulted, whatever its frameCount or status.
    // Its value text is used here for the drop-frame flag alone; LoadLtcChangeTable reads the time
    // codes later.
    const auto value = Attr(static_cast<const DOMElement*>(changes->item(0)), u"value");
    if (!value) return useClipFileMode();
    bool dropFrame = false;
    if (!SetDropFrame(*value, &dropFrame)) return useClipFileMode();

    const corvel::FRAMEMODE mode = static_cast<corvel::FRAMEMODE>(GetFrameMode(*fps, dropFrame));
    info.duration.SetFrameMode(mode);
    info.ltcStart.SetFrameMode(mode);
    info.ltcEnd.SetFrameMode(mode);
    return true;
  } catch (...) {
    CRV_LOG(1, "<CNrtMeta::LoadFrameMode> <exception>");
    return useClipFileMode();
  }
}

bool CNrtMeta::LoadTargetMaterial(const DOMElement* pElement) {
  if (pElement == nullptr) return false;
  try {
    CLIP_INFO& info = *m_pLoading;
    bool ok = true;
    // A missing umidRef does not stop the method: the status is still stored, and only the result
    // reports the gap.
    if (const auto umid = Attr(pElement, u"umidRef")) {
      info.targetMaterialUmidRef = *umid;
    } else {
      CRV_LOG(1, "<CNrtMeta::LoadTargetMaterial> <umidref attr not exists>");
      ok = false;
    }
    info.targetMaterialStatus = Attr(pElement, u"status").value_or(std::wstring());
    return ok;
  } catch (...) {
    CRV_LOG(1, "<CNrtMeta::LoadTargetMaterial> <exception>");
    return false;
  }
}

bool CNrtMeta::LoadDuration(const DOMElement* pElement) {
  if (pElement == nullptr) return false;
  try {
    const auto value = Attr(pElement, u"value");
    if (!value) {
      CRV_LOG(1, "<CNrtMeta::LoadDuration> <value attr not exists>");
      return false;
    }
    // SetFrame gets a plain frame count, so the mode chosen by LoadFrameMode must already be in
    // place. A malformed or out-of-range number throws and ends in the handler below.
    m_pLoading->duration.SetFrame(nrt_detail::ParseUnsignedDecimal(*value));
    return true;
  } catch (...) {
    CRV_LOG(1, "<CNrtMeta::LoadDuration> <exception>");
    return false;
  }
}

bool CNrtMeta::LoadLtcChangeTable(const DOMElement* pElement) {
  if (pElement == nullptr) return false;
  CLIP_INFO& info = *m_pLoading;
  bool startSet = false;
  // On every way out: a table without a start entry starts where it ends.
  auto finish = [&](bool result) {
    if (!startSet) info.ltcStart = info.ltcEnd;
    return result;
  };
  try {
    bool ok = true;
    // A missing tcFps makes the result false, but the table is still read, so the start and end
    // time codes can be filled in regardless.
    if (const auto tcFps = Attr(pElement, u"tcFps")) {
      info.tcFps = static_cast<std::uint8_t>(nrt_detail::ParseUnsignedDecimal(*tcFps));
    } else {
      CRV_LOG(1, "<CNrtMeta::LoadLtcChangeTable> <tcFps attr not exists>");
      ok = false;
    }
    const auto halfStep = Attr(pElement, u"halfStep");
    // This has to be known before the loop, because the start and end conversions both pass it on.
    // Only the exact text "true" switches it on; an absent attribute means false.
    info.halfStep = halfStep && *halfStep == L"true";

    for (const DOMElement* e = FirstChildElement(pElement); e != nullptr; e = NextElement(e)) {
      if (!TagIs(e, u"LtcChange")) {
        CRV_LOG(1, "<CNrtMeta::LoadLtcChangeTable> <unknown node exists>");
        return finish(false);
      }
      const auto frameCount = Attr(e, u"frameCount");
      if (!frameCount) {
        CRV_LOG(1, "<CNrtMeta::LoadLtcChangeTable> <frameCount attr not exists>");
        return finish(false);
      }
      // The start entry is recognised by the exact text "0", so "00" would not count. One entry
      // may be both start and end: with frameCount "0" and status "end", its value is stored in
      // ltcStart and in ltcEnd.
      if (*frameCount == L"0") {
        const auto value = Attr(e, u"value");
        if (!value) {
          CRV_LOG(1, "<CNrtMeta::LoadLtcChangeTable> <value attr not exists>");
          return finish(false);
        }
        // Set before the conversion, so that a start entry whose value cannot be converted does
        // not make finish overwrite ltcStart with ltcEnd.
        startSet = true;
        if (!SetTimecodeFromHex(*value, info.halfStep, info.ltcStart)) return finish(false);
      }
      const auto status = Attr(e, u"status");
      if (!status) {
        CRV_LOG(1, "<CNrtMeta::LoadLtcChangeTable> <status attr not exists>");
        return finish(false);
      }
      // If several entries have the status "end", the last one wins. Other statuses are only
      // logged, and the loop goes on to the next entry.
      if (*status == L"end") {
        const auto value = Attr(e, u"value");
        if (!value) {
          CRV_LOG(1, "<CNrtMeta::LoadLtcChangeTable> <value attr not exists>");
          return finish(false);
        }
        if (!SetTimecodeFromHex(*value, info.halfStep, info.ltcEnd)) return finish(false);
      } else {
        CRV_LOG2(3, "<CNrtMeta::LoadLtcChangeTable> <not supported status name exists>");
      }
    }
    return finish(ok);
  } catch (...) {
    CRV_LOG(1, "<CNrtMeta::LoadLtcChangeTable> <exception>");
    return finish(false);
  }
}

bool CNrtMeta::LoadCreationDate(const DOMElement* pElement) {
  if (pElement == nullptr) return false;
  try {
    const auto value = Attr(pElement, u"value");
    if (!value) {
      CRV_LOG(1, "<CNrtMeta::LoadCreationDate> <value attr not exists>");
      return false;
    }
    // The same text is stored twice, once through ConvToLocalTime and once through
    // ConvTimeFrmStr2CTime. If the first conversion fails, creationDateRaw keeps its previous
    // value.
    if (!ConvToLocalTime(*value, &m_pLoading->creationDate)) return false;
    return ConvTimeFrmStr2CTime(*value, &m_pLoading->creationDateRaw);
  } catch (...) {
    CRV_LOG(1, "<CNrtMeta::LoadCreationDate> <exception>");
    return false;
  }
}

bool CNrtMeta::LoadLastUpdate(const DOMElement* pElement) {
  if (pElement == nullptr) return false;
  try {
    const auto value = Attr(pElement, u"value");
    if (!value) {
      CRV_LOG(1, "<CNrtMeta::LoadLastUpdate> <value attr not exists>");
      return false;
    }
    if (!ConvToLocalTime(*value, &m_pLoading->lastUpdateNode)) return false;
    if (!ConvTimeFrmStr2CTime(*value, &m_pLoading->lastUpdateNodeRaw)) return false;
    // The flag is set only after both conversions succeed. If the second one fails, lastUpdateNode
    // has already been written, so readers must go by the flag and not by the field.
    m_pLoading->lastUpdateNodePresent = true;
    return true;
  } catch (...) {
    CRV_LOG(1, "<CNrtMeta::LoadLastUpdate> <exception>");
    return false;
  }
}

bool CNrtMeta::LoadTypicalUbit(const DOMElement* pElement) {
  if (pElement == nullptr) return false;
  try {
    const auto value = Attr(pElement, u"value");
    if (!value) {
      CRV_LOG(1, "<CNrtMeta::LoadTypicalUbit> <value attr not exists>");
      return false;
    }
    m_pLoading->typicalUbit = *value;
    m_pLoading->typicalUbitPresent = true;
    return true;
  } catch (...) {
    CRV_LOG(1, "<CNrtMeta::LoadTypicalUbit> <exception>");
    return false;
  }
}

bool CNrtMeta::LoadKeyFrame(const DOMElement* pElement) {
  if (pElement == nullptr) return false;
  try {
    const auto frameCount = Attr(pElement, u"frameCount");
    if (!frameCount) {
      CRV_LOG(1, "<CNrtMeta::LoadKeyFrame> <frameCount attr not exists>");
      return false;
    }
    // The frameCount is an offset from the start of the clip, not an absolute position: 0 gives
    // ltcStart itself. The result also takes over the frame mode of ltcStart.
    m_pLoading->keyFrame = FramesAfter(m_pLoading->ltcStart, nrt_detail::ParseUnsignedDecimal(*frameCount));
    m_pLoading->keyFramePresent = true;
    return true;
  } catch (...) {
    CRV_LOG(1, "<CNrtMeta::LoadKeyFrame> <exception>");
    return false;
  }
}

// Required attributes end the method as soon as one is missing, while optional ones fall back to
// an empty text, 0 or an unknown enum value. Fields stored before such an exit remain, and
// videoFormatPresent tells whether the element was read to its end.
bool CNrtMeta::LoadVideoFormat(const DOMElement* pElement) {
  if (pElement == nullptr) return false;
  try {
    CLIP_INFO& info = *m_pLoading;
    for (const DOMElement* e = FirstChildElement(pElement); e != nullptr; e = NextElement(e)) {
      if (TagIs(e, u"VideoRecPort")) {
        const auto port = Attr(e, u"port");
        if (!port) {
          CRV_LOG(1, "<CNrtMeta::LoadVideoFormat> <port attr not exists>");
          return false;
        }
        info.videoRecPort = *port;
      } else if (TagIs(e, u"VideoFrame")) {
        const auto codec = Attr(e, u"videoCodec");
        if (!codec) {
          CRV_LOG(1, "<CNrtMeta::LoadVideoFormat> <videoCodec attr not exists>");
          return false;
        }
        // One videoCodec text feeds three fields, each cut out by its own helper. The cameraType
        // set here is what ApplyCameraModelRule later tests and may replace.
        info.videoCodecName = GetVideoCodecType(*codec);
        info.cameraType = GetCameraType(*codec);
        info.videoCodecProfile = GetVideoOthers(*codec);
        const auto fps = Attr(e, u"formatFps");
        if (!fps) {
          CRV_LOG(1, "<CNrtMeta::LoadVideoFormat> <formatFps attr not exists>");
          return false;
        }
        info.formatFps = *fps;
        info.captureFps = Attr(e, u"captureFps").value_or(std::wstring());
        info.recFps = Attr(e, u"recFps").value_or(std::wstring());
        const auto clipBegin = Attr(e, u"clipBegin");
        info.clipBegin = clipBegin ? nrt_detail::ParseUnsignedDecimal(*clipBegin) : 0;
      } else if (TagIs(e, u"VideoLayout")) {
        const auto pixel = Attr(e, u"pixel");
        if (!pixel) {
          CRV_LOG(1, "<CNrtMeta::LoadVideoFormat> <pixel attr not exists>");
          return false;
        }
        info.pixel = nrt_detail::ParseSignedDecimal(*pixel);
        const auto lines = Attr(e, u"numOfVerticalLine");
        if (!lines) {
          CRV_LOG(1, "<CNrtMeta::LoadVideoFormat> <numOfVerticalLine attr not exists>");
          return false;
        }
        info.numOfVerticalLine = nrt_detail::ParseSignedDecimal(*lines);
        info.aspectRatio = Attr(e, u"aspectRatio").value_or(std::wstring());
        const auto pixelAspect = Attr(e, u"pixelAspect");
        info.pixelAspect = pixelAspect ? PixelAspectFromText(*pixelAspect) : corvel::PIXEL_ASPECT_UNKNOWN;
        const auto flip = Attr(e, u"flip");
        info.flip = flip ? FlipFromText(*flip) : corvel::FLIP_TYPE_UNKNOWN;
      } else {
        // An unexpected child fails the whole section, unlike an unknown element directly under
        // the root, which is passed over.
        CRV_LOG(1, "<CNrtMeta::LoadVideoFormat> <unknown node exists>");
        return false;
      }
    }
    info.videoFormatPresent = true;
    return true;
  } catch (...) {
    CRV_LOG(1, "<CNrtMeta::LoadVideoFormat> <exception>");
    return false;
  }
}

bool CNrtMeta::LoadAudioFormat(const DOMElement* pElement) {
  if (pElement == nullptr) return false;
  try {
    CLIP_INFO& info = *m_pLoading;
    bool ok = true;
    // Without numOfChannel the ports are still read into audioChannels, but audioFormatPresent
    // stays unset and the result is false. The number is stored as given and is not compared with
    // how many AudioRecPort elements follow.
    if (const auto count = Attr(pElement, u"numOfChannel")) {
      info.numOfChannel = nrt_detail::ParseUnsigned16Decimal(*count);
    } else {
      CRV_LOG(1, "<CNrtMeta::LoadAudioFormat> <numOfChannel attr not exists>");
      ok = false;
    }
    for (const DOMElement* e = FirstChildElement(pElement); e != nullptr; e = NextElement(e)) {
      if (!TagIs(e, u"AudioRecPort")) {
        CRV_LOG(1, "<CNrtMeta::LoadAudioFormat> <unknown node exists>");
        return false;
      }
      // The channel is filled locally and appended only when its required attributes have been
      // found, so the list never holds a half-read entry. Channels appended before a later port
      // fails stay in the list.
      corvel::AUDIO_CHANNEL_INFO channel;
      const auto port = Attr(e, u"port");
      if (!port) {
        CRV_LOG(1, "<CNrtMeta::LoadAudioFormat> <port attr not exists>");
        return false;
      }
      channel.port = *port;
      const auto codec = Attr(e, u"audioCodec");
      if (!codec) {
        CRV_LOG(1, "<CNrtMeta::LoadAudioFormat> <audioCodec attr not exists>");
        return false;
      }
      ParseAudioCodecType(*codec, &channel.audioCodec, &channel.bitDepth);
      const auto trackDst = Attr(e, u"trackDst");
      if (!trackDst) {
        CRV_LOG(1, "<CNrtMeta::LoadAudioFormat> <trackDst attr not exists>");
        return false;
      }
      channel.trackDst = *trackDst;
      const auto rate = Attr(e, u"samplingRate");
      // An absent rate means 48000; a rate that is present but not a number throws and fails the
      // section.
      channel.samplingRate = rate ? nrt_detail::ParseUnsignedDecimal(*rate) : 48000;
      info.audioChannels.push_back(std::move(channel));
    }
    if (ok) info.audioFormatPresent = true;
    return ok;
  } catch (...) {
    CRV_LOG(1, "<CNrtMeta::LoadAudioFormat> <exception>");
    return false;
  }
}

namespace {

// Device and Camera: serial number, model name (required) and manufacturer.
bool LoadIdentity(const DOMElement* e, std::wstring& serialNo, std::wstring& modelName, std::wstring& manufacturer,
                  const char* missingModelLine) {
  // The three fields are written only when their attribute has a value; otherwise they keep what
  // they held. All three are tried even if modelName is missing, which alone decides the result.
  if (const auto v = Attr(e, u"serialNo")) serialNo = *v;
  bool ok = true;
  if (const auto v = Attr(e, u"modelName")) {
    modelName = *v;
  } else {
    // The message comes from the caller so that the log names LoadDevice or LoadCamera. It is
    // passed as an argument to "%s" and thus not interpreted as a format string.
    CRV_LOG(1, "%s", missingModelLine);
    ok = false;
  }
  if (const auto v = Attr(e, u"manufacturer")) manufacturer = *v;
  return ok;
}

}  // namespace

bool CNrtMeta::LoadDevice(const DOMElement* pElement) {
  if (pElement == nullptr) return false;
  try {
    CLIP_INFO& info = *m_pLoading;
    if (!LoadIdentity(pElement, info.deviceSerialNo, info.deviceModelName, info.deviceManufacturer,
                      "<CNrtMeta::LoadDevice> <modelName attr not exists>")) {
      return false;
    }
    info.devicePresent = true;
    return true;
  } catch (...) {
    CRV_LOG(1, "<CNrtMeta::LoadDevice> <exception>");
    return false;
  }
}

bool CNrtMeta::LoadCamera(const DOMElement* pElement) {
  if (pElement == nullptr) return false;
  try {
    CLIP_INFO& info = *m_pLoading;
    if (!LoadIdentity(pElement, info.cameraSerialNo, info.cameraModelName, info.cameraManufacturer,
                      "<CNrtMeta::LoadCamera> <modelName attr not exists>")) {
      return false;
    }
    info.cameraPresent = true;
    return true;
  } catch (...) {
    CRV_LOG(1, "<CNrtMeta::LoadCamera> <exception>");
    return false;
  }
}

bool CNrtMeta::LoadDescription(const DOMElement* pElement) {
  if (pElement == nullptr) return false;
  try {
    CLIP_INFO& info = *m_pLoading;
    // Only the first child node is looked at. An element without children counts as a present but
    // empty description, whereas a first child of another kind, such as a comment or a nested
    // element, fails the load.
    const DOMNode* first = pElement->getFirstChild();
    if (first == nullptr) {
      info.description.clear();
    } else if (first->getNodeType() == DOMNode::TEXT_NODE) {
      info.description = corvel::XmlToWide(first->getNodeValue());
    } else {
      CRV_LOG(1, "<CNrtMeta::LoadDescription> <Description not exists>");
      return false;
    }
    info.descriptionPresent = true;
    return true;
  } catch (...) {
    CRV_LOG(1, "<CNrtMeta::LoadDescription> <exception>");
    return false;
  }
}

bool CNrtMeta::LoadRecordingMode(const DOMElement* pElement) {
  if (pElement == nullptr) return false;
  try {
    CLIP_INFO& info = *m_pLoading;
    bool ok = true;
    // Both attributes are checked before returning, so one pass logs each missing one. A value
    // found is stored even when the other is missing, but recordingModePresent needs both. Any
    // cacheRec text other than "true", including "1", is read as false.
    if (const auto cacheRec = Attr(pElement, u"cacheRec")) {
      info.cacheRec = *cacheRec == L"true";
    } else {
      CRV_LOG(1, "<CNrtMeta::LoadRecordingMode> <cacheRec attr not exists>");
      ok = false;
    }
    if (const auto type = Attr(pElement, u"type")) {
      info.recordingModeType = *type;
    } else {
      CRV_LOG(1, "<CNrtMeta::LoadRecordingMode> <type attr not exists>");
      ok = false;
    }
    if (ok) info.recordingModePresent = true;
    return ok;
  } catch (...) {
    CRV_LOG(1, "<CNrtMeta::LoadRecordingMode> <exception>");
    return false;
  }
}

bool CNrtMeta::LoadUserDescriptiveMetadata(const DOMElement* pElement) {
  if (pElement == nullptr) return false;
  try {
    CLIP_INFO& info = *m_pLoading;
    // Maps each item name to the member that receives its content, so a further plain text item
    // needs only a new row here and its field in CLIP_INFO.
    const std::pair<const wchar_t*, std::wstring CLIP_INFO::*> textItems[] = {
        {L"Circle", &CLIP_INFO::circle},
        {L"Project", &CLIP_INFO::project},
        {L"DirectorName", &CLIP_INFO::directorName},
        {L"DirectorOfPhotographyName", &CLIP_INFO::directorOfPhotographyName},
        {L"Production", &CLIP_INFO::production},
        {L"Scene", &CLIP_INFO::scene},
        {L"Cut", &CLIP_INFO::cut},
        {L"Take", &CLIP_INFO::take},
        {L"CameraIndex", &CLIP_INFO::cameraIndex},
        {L"Reel", &CLIP_INFO::reel},
        {L"Shot", &CLIP_INFO::shot},
    };
    for (const DOMElement* e = FirstChildElement(pElement); e != nullptr; e = NextElement(e)) {
      if (!TagIs(e, u"Meta")) {
        CRV_LOG(1, "<CNrtMeta::LoadUserDescriptiveMetadata> <unknown node exists>");
        return false;
      }
      const auto name = Attr(e, u"name");
      if (!name) {
        CRV_LOG(1, "<CNrtMeta::LoadUserDescriptiveMetadata> <name attr not exists>");
        return false;
      }
      // Missing content becomes an empty text, which overwrites a plain text field. When a name
      // occurs twice, the later Meta element therefore wins, even with empty content.
      const std::wstring content = Attr(e, u"content").value_or(std::wstring());
      bool known = false;
      for (const auto& [itemName, field] : textItems) {
        if (*name == itemName) {
          info.*field = content;
          known = true;
          break;
        }
      }
      if (known) continue;
      if (*name == L"MarkIn" || *name == L"MarkOut") {
        // Empty content leaves the mark as it was. Otherwise the content is a frame offset from
        // ltcStart, and text that is not a number throws, which ends the section with its present
        // flag unset.
        if (!content.empty()) {
          const corvel::CTimecode mark = FramesAfter(info.ltcStart, nrt_detail::ParseUnsignedDecimal(content));
          (*name == L"MarkIn" ? info.markIn : info.markOut) = mark;
        }
      } else {
        // An unknown name is only logged and the loop continues, while an element other than Meta,
        // or a Meta without a name, ends the section.
        CRV_LOG1(2, "<CNrtMeta::LoadUserDescriptiveMetadata> <unknown name exists>");
      }
    }
    info.userDescriptiveMetadataPresent = true;
    return true;
  } catch (...) {
    CRV_LOG(1, "<CNrtMeta::LoadUserDescriptiveMetadata> <exception>");
    return false;
  }
}
