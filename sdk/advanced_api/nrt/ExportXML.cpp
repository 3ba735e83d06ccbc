// ASC CDL documents (.cdl / .ccc): reading into and writing from a
// corvel::ColorCorrection through the XML document wrapper.
#include "nrt/ExportXML.h"

#include <fendrel/ClipInfo.h>
#include <fendrel/Log.h>
#include "nrt/AcquisitionValueText.h"
#include "nrt/NrtReader.h"
#include "nrt/XMLParser.h"

#include <xercesc/dom/DOM.hpp>

#include <array>
#include <charconv>
#include <cmath>
#include <locale>
#include <stdexcept>

using corvel::ColorCorrection;
using nrt_detail::FirstChildElement;
using nrt_detail::NextElement;
using nrt_detail::TagIs;
using xercesc::DOMDocument;
using xercesc::DOMElement;
using xercesc::DOMNode;

namespace {

// Unknown covers a missing extension as well as one that is not recognised; ReadAscCdl and
// WriteAscCdl both turn it into a logged failure.
enum class CdlKind { Unknown, Cdl, Ccc };

std::wstring_view FileNameOf(std::wstring_view path) {
  const std::size_t slash = path.rfind(L'/');
  return slash == std::wstring_view::npos ? path : path.substr(slash + 1);
}

// The document kind by the file name's extension (from its last "." on),
// compared without regard to ASCII case; a name without "." has none.
CdlKind KindOf(std::wstring_view path) {
  // Searching the file name alone keeps a dot in a directory from counting: "/looks.ccc/shot" has
  // no kind, while "/looks/a.b.Cdl" yields ".Cdl", is raised to ".CDL" and gives Cdl.
  const std::wstring_view name = FileNameOf(path);
  const std::size_t dot = name.rfind(L'.');
  if (dot == std::wstring_view::npos) return CdlKind::Unknown;
  std::wstring ext(name.substr(dot));
  for (wchar_t& c : ext) {
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
  }
  if (ext == L".CDL") return CdlKind::Cdl;
  if (ext == L".CCC") return CdlKind::Ccc;
  return CdlKind::Unknown;
}

// The file name without its last extension.
std::wstring StemOf(std::wstring_view path) {
  const std::wstring_view name = FileNameOf(path);
  // Without a dot, rfind gives npos and substr keeps the whole name. For ".cdl" the dot is at 0
  // and the stem is empty, a case StoreColorCorrection has to expect.
  return std::wstring(name.substr(0, name.rfind(L'.')));
}

// The classic locale is named explicitly so that the global locale of the process cannot change
// where values are split.
bool IsCdlSpace(wchar_t c) {
  const std::locale& classic = std::locale::classic();
  return std::isspace(c, classic) || std::isblank(c, classic);
}

// One value of a document, rounded to three decimals. A value that is not a
// number, or not a finite one, throws.
float ReadCdlValue(const std::wstring& text) {
  const float value = corvel::nrt::RoundDecimalText(text, 3);
  // The throw ends in the catch of LoadSOP or LoadSaturation, which turns it into a failed read.
  if (!std::isfinite(value)) throw std::invalid_argument("CDL value is not finite");
  return value;
}

// A single NaN or infinity among the ten numbers is enough for false.
bool AllFinite(const ColorCorrection& cc) {
  for (int i = 0; i < 3; ++i) {
    if (!std::isfinite(cc.slope[i]) || !std::isfinite(cc.offset[i]) || !std::isfinite(cc.power[i])) return false;
  }
  return std::isfinite(cc.saturation);
}

}  // namespace

namespace corvel::nrt {

std::wstring FormatCdlNumber(float value) {
  // Wide enough for the largest float in fixed notation.
  std::array<char, 64> buffer{};
  // to_chars ignores the locale, so the decimal separator is a point everywhere. The largest float
  // has 39 digits before the point; with a sign, the point and three decimals that makes 44
  // characters, which fit in 64. 0.8f, held as about 0.80000001, comes out as "0.800".
  const auto [end, ec] =
      std::to_chars(buffer.data(), buffer.data() + buffer.size(), static_cast<double>(value), std::chars_format::fixed, 3);
  if (ec != std::errc()) return L"";
  // to_chars writes no terminating null, so the string is built from the range up to end, each
  // char widened to wchar_t.
  return std::wstring(buffer.data(), end);
}

std::wstring FormatCdlTriple(float a, float b, float c) {
  return FormatCdlNumber(a) + L" " + FormatCdlNumber(b) + L" " + FormatCdlNumber(c);
}

std::vector<std::wstring> SplitCdlValues(std::wstring_view text) {
  std::vector<std::wstring> pieces;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && IsCdlSpace(text[i])) ++i;
    const std::size_t start = i;
    while (i < text.size() && !IsCdlSpace(text[i])) ++i;
    // Trailing white space leaves start and i both at the end of the text; this test keeps that
    // empty last piece out.
    if (i > start) pieces.emplace_back(text.substr(start, i - start));
  }
  return pieces;
}

corvel::RESULT ReadAscCdlFile(const wchar_t* pPath, corvel::ColorCorrection* pCC) {
  if (pPath == nullptr || pCC == nullptr) return rc::INVALID_ARG;
  CExportXML document;
  // The bool carries no reason, so a wrong root, an unknown extension and a bad value all become
  // the same rc::FAIL.
  return document.ReadAscCdl(pPath, pCC) ? rc::OK : rc::FAIL;
}

corvel::RESULT WriteAscCdlFile(const wchar_t* pPath, const corvel::ColorCorrection* pCC) {
  if (pPath == nullptr || pCC == nullptr) return rc::INVALID_ARG;
  CExportXML document;
  return document.WriteAscCdl(pPath, pCC) ? rc::OK : rc::FILE_OPERATION;
}

}  // namespace corvel::nrt

bool CExportXML::ReadAscCdl(const wchar_t* pPath, ColorCorrection* pCC) {
  if (pPath == nullptr || pCC == nullptr) {
    CRV_LOG(1, "<CExportXML::ReadAscCdl> <pPath || pCC == NULL>");
    return false;
  }
  // Held for the whole read because the loaders share m_pCC. The mutex is not recursive, so
  // nothing called from here may take it again.
  std::lock_guard<std::mutex> lock(m_mutex);
  // The loaders fill a copy: a read that fails part-way leaves the caller's
  // record as it was, and values the document does not give keep theirs.
  ColorCorrection working = *pCC;
  m_pCC = &working;

  // Being a lambda, it lets each early return below reach the common tail that resets m_pCC.
  // Returning straight from the method would leave the member pointing at the dead local record.
  const auto readDocument = [&]() -> bool {
    corvel::CXMLParser parser;
    if (!parser.Read(pPath, false)) return false;
    const DOMElement* root = parser.GetRootElement();
    if (root == nullptr || root->getTagName() == nullptr) {
      CRV_LOG(1, "<CExportXML::ReadAscCdl> <pRootName == NULL>");
      return false;
    }
    const DOMElement* searched = nullptr;
    // The extension chooses the layout and the root must then match it: a
    // ColorCorrectionCollection saved as ".cdl" is refused.
    switch (KindOf(pPath)) {
      case CdlKind::Cdl:
        if (!TagIs(root, u"ColorDecisionList")) {
          CRV_LOG(1, "<CExportXML::ReadAscCdl> <ColorDecisionList node not exists>");
          return false;
        }
        // The first ColorDecision: descriptions and input or viewing
        // descriptions may come before it.
        for (const DOMElement* e = FirstChildElement(root); e != nullptr; e = NextElement(e)) {
          if (TagIs(e, u"ColorDecision")) {
            searched = e;
            break;
          }
        }
        if (searched == nullptr) {
          CRV_LOG(1, "<CExportXML::ReadAscCdl> <ColorDecision node not exists>");
          return false;
        }
        break;
      case CdlKind::Ccc:
        if (!TagIs(root, u"ColorCorrectionCollection")) {
          CRV_LOG(1, "<CExportXML::ReadAscCdl> <ColorCorrectionCollection node not exists>");
          return false;
        }
        searched = root;
        break;
      case CdlKind::Unknown:
        CRV_LOG(1, "<CExportXML::ReadAscCdl> <unknown extension>");
        return false;
    }
    // Both kinds arrive here with the parent of the ColorCorrection elements. Each one is loaded
    // into the same record, so where two of them give a Slope the later one stays; with none at
    // all the read succeeds and changes nothing.
    for (const DOMElement* e = FirstChildElement(searched); e != nullptr; e = NextElement(e)) {
      if (TagIs(e, u"ColorCorrection") && !LoadColorCorrection(e)) return false;
    }
    return true;
  };

  bool ok = false;
  try {
    ok = readDocument();
  } catch (...) {
    CRV_LOG(1, "<CExportXML::ReadAscCdl> <exception>");
    ok = false;
  }
  m_pCC = nullptr;
  if (ok) *pCC = working;
  return ok;
}

// Walks the direct children of one ColorCorrection and stops at the first node that fails to load.
// Other elements are passed over without a log entry. Both spellings of the saturation node are
// accepted, though StoreColorCorrection writes only SatNode.
bool CExportXML::LoadColorCorrection(const DOMElement* pElement) {
  try {
    for (const DOMElement* e = FirstChildElement(pElement); e != nullptr; e = NextElement(e)) {
      if (TagIs(e, u"SOPNode")) {
        if (!LoadSOPNode(e)) return false;
      } else if (TagIs(e, u"SatNode") || TagIs(e, u"SATNode")) {
        if (!LoadSatNode(e)) return false;
      }
    }
    return true;
  } catch (...) {
    CRV_LOG(1, "<CExportXML::LoadColorCorrection> <exception>");
    return false;
  }
}

// Loads whichever of Slope, Offset and Power are there: none is required, and a repeated one
// overwrites the earlier. Values already stored when a later child fails do no harm, since
// ReadAscCdl then drops the working copy.
bool CExportXML::LoadSOPNode(const DOMElement* pElement) {
  try {
    for (const DOMElement* e = FirstChildElement(pElement); e != nullptr; e = NextElement(e)) {
      // The tag is mapped to one of three fixed names because LoadSOP takes whatever is neither
      // Slope nor Offset for Power. An unmapped name must therefore not get through to it.
      const wchar_t* name = TagIs(e, u"Slope")    ? L"Slope"
                            : TagIs(e, u"Offset") ? L"Offset"
                            : TagIs(e, u"Power")  ? L"Power"
                                                  : nullptr;
      if (name == nullptr) {
        CRV_LOG(3, "<CExportXML::LoadSOPNode> <unknown node exists>");
        continue;
      }
      if (!LoadSOP(e, name)) return false;
    }
    return true;
  } catch (...) {
    CRV_LOG(1, "<CExportXML::LoadSOPNode> <exception>");
    return false;
  }
}

bool CExportXML::LoadSOP(const DOMElement* pElement, const wchar_t* pName) {
  try {
    const DOMNode* child = pElement->getFirstChild();
    if (child == nullptr) {
      CRV_LOG(1, "<CExportXML::LoadSOP> <pChildNode == NULL>");
      return false;
    }
    // Only the first child is looked at, so an element whose first child is a comment node fails
    // even if numbers follow.
    if (child->getNodeType() != DOMNode::TEXT_NODE) return false;
    const std::vector<std::wstring> pieces = corvel::nrt::SplitCdlValues(corvel::XmlToWide(child->getNodeValue()));
    if (pieces.size() != 3) {
      CRV_LOG(1, "<CExportXML::LoadSOP> <Value Num isn't 3>");
      return false;
    }
    if (m_pCC == nullptr) {
      CRV_LOG(1, "<CExportXML::LoadSOP> <m_pCC == NULL>");
      return false;
    }
    // All three are converted before the first is stored. If the third one throws, the target
    // array still holds its old values.
    const float values[3] = {ReadCdlValue(pieces[0]), ReadCdlValue(pieces[1]), ReadCdlValue(pieces[2])};
    const std::wstring_view name(pName);
    float* target = name == L"Slope" ? m_pCC->slope : name == L"Offset" ? m_pCC->offset : m_pCC->power;
    for (int i = 0; i < 3; ++i) target[i] = values[i];
    return true;
  } catch (...) {
    CRV_LOG(1, "<CExportXML::LoadSOP> <exception>");
    return false;
  }
}

// The same walk as LoadSOPNode with Saturation as the one known child. A SatNode without it
// succeeds and leaves the saturation as it was.
bool CExportXML::LoadSatNode(const DOMElement* pElement) {
  try {
    for (const DOMElement* e = FirstChildElement(pElement); e != nullptr; e = NextElement(e)) {
      if (!TagIs(e, u"Saturation")) {
        CRV_LOG(3, "<CExportXML::LoadSatNode> <unknown node exists>");
        continue;
      }
      if (!LoadSaturation(e)) return false;
    }
    return true;
  } catch (...) {
    CRV_LOG(1, "<CExportXML::LoadSatNode> <exception>");
    return false;
  }
}

bool CExportXML::LoadSaturation(const DOMElement* pElement) {
  try {
    const DOMNode* child = pElement->getFirstChild();
    if (child == nullptr) {
      CRV_LOG(1, "<CExportXML::LoadSaturation> <pChildNode == NULL>");
      return false;
    }
    if (child->getNodeType() != DOMNode::TEXT_NODE) {
      CRV_LOG(1, "<CExportXML::LoadSaturation> <Saturation not exists>");
      return false;
    }
    if (m_pCC == nullptr) {
      CRV_LOG(1, "<CExportXML::LoadSaturation> <m_pCC == NULL>");
      return false;
    }
    // White space around the one value is accepted as around a triple.
    const std::wstring text = corvel::XmlToWide(child->getNodeValue());
    const std::vector<std::wstring> pieces = corvel::nrt::SplitCdlValues(text);
    // A single piece is read without the blanks around it, so "\n 0.8 " is read as "0.8". With no
    // piece or several, the whole text goes to ReadCdlValue, which throws when that is not a
    // number.
    m_pCC->saturation = ReadCdlValue(pieces.size() == 1 ? pieces[0] : text);
    return true;
  } catch (...) {
    CRV_LOG(1, "<CExportXML::LoadSaturation> <exception>");
    return false;
  }
}

// Builds the tree in memory through StoreColorCorrection and hands it to the wrapper only when it
// is complete, so a failure before the last call has not touched the file.
bool CExportXML::WriteAscCdl(const wchar_t* pPath, const ColorCorrection* pCC) {
  if (pPath == nullptr || pCC == nullptr) {
    CRV_LOG(1, "<CExportXML::WriteAscCdl> <pPath || pCC == NULL>");
    return false;
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  try {
    const CdlKind kind = KindOf(pPath);
    if (kind == CdlKind::Unknown) {
      CRV_LOG(1, "<CExportXML::WriteAscCdl> <unknown extension>");
      return false;
    }
    corvel::CXMLParser parser;
    if (!parser.Create(kind == CdlKind::Cdl ? L"ColorDecisionList" : L"ColorCorrectionCollection")) return false;
    DOMDocument* doc = parser.GetDocument();
    DOMElement* root = parser.GetRootElement();
    if (doc == nullptr || root == nullptr) return false;
    // A plain attribute: the elements themselves carry no namespace.
    root->setAttribute(u"xmlns", u"urn:ASC:CDL:v1.01");
    // A ".cdl" has one level more: root, ColorDecision, ColorCorrection. In a ".ccc" the
    // ColorCorrection hangs directly under the root. ReadAscCdl expects the same two shapes.
    DOMElement* parent = root;
    if (kind == CdlKind::Cdl) {
      parent = doc->createElement(u"ColorDecision");
      root->appendChild(parent);
    }
    if (!StoreColorCorrection(doc, StemOf(pPath), parent, pCC)) return false;
    // The wrapper writes beside the target and renames over it.
    return parser.Write(pPath);
  } catch (...) {
    CRV_LOG(1, "<CExportXML::WriteAscCdl> <exception>");
    return false;
  }
}

// Runs under the lock taken by WriteAscCdl and works from the record passed in, not from m_pCC,
// which is null during a write. Nodes created by pDoc belong to it, so an early exit needs no
// clean-up.
bool CExportXML::StoreColorCorrection(DOMDocument* pDoc, const std::wstring& id, DOMElement* pParent,
                                      const ColorCorrection* pCC) {
  try {
    // "nan" or "inf" would make a document no reader (ours included) accepts.
    if (!AllFinite(*pCC)) {
      CRV_LOG(1, "<CExportXML::StoreColorCorrection> <value is not finite>");
      return false;
    }
    const auto textElement = [pDoc](const char16_t* name, const std::wstring& text) {
      DOMElement* element = pDoc->createElement(name);
      // This object owns the converted text and has to live until createTextNode has copied it. A
      // null from get() becomes an empty text node.
      const corvel::CXmlString value(text);
      element->appendChild(pDoc->createTextNode(value.get() ? value.get() : u""));
      return element;
    };
    DOMElement* correction = pDoc->createElement(u"ColorCorrection");
    // A file named only by its extension has no stem: the optional id is
    // left out rather than written empty.
    if (!id.empty()) correction->setAttribute(u"id", corvel::CXmlString(id));
    DOMElement* sop = pDoc->createElement(u"SOPNode");
    correction->appendChild(sop);
    sop->appendChild(textElement(u"Slope", corvel::nrt::FormatCdlTriple(pCC->slope[0], pCC->slope[1], pCC->slope[2])));
    sop->appendChild(
        textElement(u"Offset", corvel::nrt::FormatCdlTriple(pCC->offset[0], pCC->offset[1], pCC->offset[2])));
    sop->appendChild(textElement(u"Power", corvel::nrt::FormatCdlTriple(pCC->power[0], pCC->power[1], pCC->power[2])));
    DOMElement* sat = pDoc->createElement(u"SatNode");
    correction->appendChild(sat);
    sat->appendChild(textElement(u"Saturation", corvel::nrt::FormatCdlNumber(pCC->saturation)));
    // Attached last, so that a throw during the build leaves pParent without a half-filled
    // ColorCorrection.
    pParent->appendChild(correction);
    return true;
  } catch (...) {
    CRV_LOG(1, "<CExportXML::StoreColorCorrection> <exception>");
    return false;
  }
}
