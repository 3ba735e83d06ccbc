// The ASC CDL grade of the sidecar: ExtendedContents >
// cdl:ColorCorrectionCollection > cdl:ColorCorrection > cdl:SOPNode /
// cdl:SatNode. Values are rounded to three decimals as they are read.
#include <fendrel/Log.h>
#include "NrtMeta.h"
#include "nrt/AcquisitionValueText.h"
#include "nrt/NrtReader.h"
#include "nrt/XMLParser.h"

#include <xercesc/dom/DOMNode.hpp>

#include <cfloat>
#include <cwctype>

using corvel::CLIP_INFO;
using corvel::nrt::RoundDecimalText;
using nrt_detail::FirstChildElement;
using nrt_detail::NextElement;
using nrt_detail::TagIs;
using xercesc::DOMElement;
using xercesc::DOMNode;

namespace {

// The cast gives iswspace the wint_t it takes. Which characters count as blank follows the C
// locale in force.
bool IsSpace(wchar_t c) { return std::iswspace(static_cast<wint_t>(c)) != 0; }

// The blank-separated tokens of a value text; blanks and line breaks around
// the values and between them do not make empty tokens.
std::vector<std::wstring> SplitValues(const std::wstring& text) {
  std::vector<std::wstring> tokens;
  std::size_t i = 0;
  // Each pass skips blanks and then takes the characters up to the next blank. A text of 1.0, 0.9
  // and 1.1 with spaces and line breaks around them gives three tokens, and a text of blanks alone
  // gives none.
  while (i < text.size()) {
    while (i < text.size() && IsSpace(text[i])) ++i;
    const std::size_t start = i;
    while (i < text.size() && !IsSpace(text[i])) ++i;
    // After trailing blanks both indexes stand at the end of the text. Without this test they
    // would add an empty token, and a padded triple would count as four values.
    if (i > start) tokens.emplace_back(text, start, i - start);
  }
  return tokens;
}

// FLT_MIN marks a component that has no value yet, so a single one makes the grade incomplete.
// Zero counts as set. Values read here are rounded to thousandths and so cannot land on the
// marker, which is about 1.2e-38.
bool AllSet(const corvel::ColorCorrection& cdl) {
  for (float v : cdl.slope) {
    if (v == FLT_MIN) return false;
  }
  for (float v : cdl.offset) {
    if (v == FLT_MIN) return false;
  }
  for (float v : cdl.power) {
    if (v == FLT_MIN) return false;
  }
  return cdl.saturation != FLT_MIN;
}

}  // namespace

// Each level below returns false to its caller, so one malformed triple ends the whole load.
// Numbers stored in m_pLoading->ascCdl before the failure stay there, but ascCdlPresent is not
// touched, since it is set only after the loop has finished.
bool CNrtMeta::LoadExtendedContents(const DOMElement* pElement) {
  if (pElement == nullptr) return false;
  try {
    for (const DOMElement* e = FirstChildElement(pElement); e != nullptr; e = NextElement(e)) {
      // This level is strict: any other child element fails the load, while the levels below pass
      // over elements they do not know.
      if (!TagIs(e, u"cdl:ColorCorrectionCollection")) {
        CRV_LOG(1, "<CNrtMeta::LoadExtendedContents> <unknown node exists>");
        return false;
      }
      if (!LoadColorCorrectionCollection(e)) return false;
    }
    // All ten numbers decide together: three each of slope, offset and power, and the saturation.
    // If the saturation still holds FLT_MIN because no cdl:SatNode was read, the load returns true
    // but the grade is reported as not present.
    m_pLoading->ascCdlPresent = AllSet(m_pLoading->ascCdl);
    return true;
  } catch (...) {
    CRV_LOG(1, "<CNrtMeta::LoadExtendedContents> <exception>");
    return false;
  }
}

// Every cdl:ColorCorrection writes into the same ascCdl, so with several of them the later values
// replace the earlier ones.
bool CNrtMeta::LoadColorCorrectionCollection(const DOMElement* pElement) {
  if (pElement == nullptr) return false;
  try {
    for (const DOMElement* e = FirstChildElement(pElement); e != nullptr; e = NextElement(e)) {
      if (TagIs(e, u"cdl:ColorCorrection") && !LoadColorCorrection(e)) return false;
    }
    return true;
  } catch (...) {
    CRV_LOG(1, "<CNrtMeta::LoadColorCorrectionCollection> <exception>");
    return false;
  }
}

// The two nodes may come in either order, and a missing one is no error here; AllSet finds the gap
// once the walk is over.
bool CNrtMeta::LoadColorCorrection(const DOMElement* pElement) {
  if (pElement == nullptr) return false;
  try {
    for (const DOMElement* e = FirstChildElement(pElement); e != nullptr; e = NextElement(e)) {
      if (TagIs(e, u"cdl:SOPNode")) {
        if (!LoadSOPNode(e)) return false;
      } else if (TagIs(e, u"cdl:SatNode")) {
        if (!LoadSatNode(e)) return false;
      }
    }
    return true;
  } catch (...) {
    CRV_LOG(1, "<CNrtMeta::LoadColorCorrection> <exception>");
    return false;
  }
}

bool CNrtMeta::LoadSOPNode(const DOMElement* pElement) {
  if (pElement == nullptr) return false;
  try {
    for (const DOMElement* e = FirstChildElement(pElement); e != nullptr; e = NextElement(e)) {
      // The tag becomes the plain name by which LoadSOP picks its array, and nullptr stands for a
      // tag that is skipped.
      const wchar_t* name = TagIs(e, u"cdl:Slope")    ? L"Slope"
                            : TagIs(e, u"cdl:Offset") ? L"Offset"
                            : TagIs(e, u"cdl:Power")  ? L"Power"
                                                      : nullptr;
      if (name == nullptr) {
        CRV_LOG(3, "<CNrtMeta::LoadSOPNode> <unknown node exists>");
        continue;
      }
      if (!LoadSOP(e, name)) return false;
    }
    return true;
  } catch (...) {
    CRV_LOG(1, "<CNrtMeta::LoadSOPNode> <exception>");
    return false;
  }
}

bool CNrtMeta::LoadSOP(const DOMElement* pElement, const wchar_t* pName) {
  if (pElement == nullptr || pName == nullptr) return false;
  try {
    const DOMNode* child = pElement->getFirstChild();
    if (child == nullptr) {
      CRV_LOG(1, "<CNrtMeta::LoadSOP> <pChildNode == NULL>");
      return false;
    }
    // Only the first child node is looked at. An element that opens with a comment or a nested
    // element is refused even if the numbers follow it.
    if (child->getNodeType() != DOMNode::TEXT_NODE) return false;
    const auto tokens = SplitValues(corvel::XmlToWide(child->getNodeValue()));
    // The count is checked before anything is stored, so a text with two or four values leaves the
    // triple as it was.
    if (tokens.size() != 3) {
      CRV_LOG(1, "<CNrtMeta::LoadSOP> <Value Num isn't 3>");
      return false;
    }
    const std::wstring_view name(pName);
    corvel::ColorCorrection& cdl = m_pLoading->ascCdl;
    // Every name but Slope and Offset selects power. That holds because LoadSOPNode passes just
    // three names; a further name would need its own branch here.
    float* target = name == L"Slope" ? cdl.slope : name == L"Offset" ? cdl.offset : cdl.power;
    for (int i = 0; i < 3; ++i) target[i] = RoundDecimalText(tokens[i], 3);
    return true;
  } catch (...) {
    CRV_LOG(1, "<CNrtMeta::LoadSOP> <exception>");
    return false;
  }
}

bool CNrtMeta::LoadSatNode(const DOMElement* pElement) {
  if (pElement == nullptr) return false;
  try {
    for (const DOMElement* e = FirstChildElement(pElement); e != nullptr; e = NextElement(e)) {
      if (!TagIs(e, u"cdl:Saturation")) {
        CRV_LOG(3, "<CNrtMeta::LoadSatNode> <unknown node exists>");
        continue;
      }
      if (!LoadSaturation(e)) return false;
    }
    return true;
  } catch (...) {
    CRV_LOG(1, "<CNrtMeta::LoadSatNode> <exception>");
    return false;
  }
}

bool CNrtMeta::LoadSaturation(const DOMElement* pElement) {
  if (pElement == nullptr) return false;
  try {
    const DOMNode* child = pElement->getFirstChild();
    if (child == nullptr) {
      CRV_LOG(1, "<CNrtMeta::LoadSaturation> <pChildNode == NULL>");
      return false;
    }
    if (child->getNodeType() != DOMNode::TEXT_NODE) {
      CRV_LOG(1, "<CNrtMeta::LoadSaturation> <Saturation not exists>");
      return false;
    }
    const auto tokens = SplitValues(corvel::XmlToWide(child->getNodeValue()));
    // Blanks around the value are accepted like those around the triples.
    const std::wstring text = tokens.size() == 1 ? tokens[0] : corvel::XmlToWide(child->getNodeValue());
    // A single token is parsed without its blanks. With no token or several, the raw text goes to
    // RoundDecimalText unchanged.
    m_pLoading->ascCdl.saturation = RoundDecimalText(text, 3);
    return true;
  } catch (...) {
    CRV_LOG(1, "<CNrtMeta::LoadSaturation> <exception>");
    return false;
  }
}
