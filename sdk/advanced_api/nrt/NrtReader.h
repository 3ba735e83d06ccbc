// Helpers shared by the sidecar loaders and the metadata queries: the
// decimal value forms of the NonRealTimeMeta document and small DOM walks.
// Internal to the nrt subsystem.
#pragma once

#include <xercesc/dom/DOMElement.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nrt_detail {

static_assert(sizeof(XMLCh) == sizeof(char16_t), "library text is UTF-16");

// Decimal value forms: an optional leading "+" or "-", then decimal digits
// only. "-" negates modulo 2^bits for the unsigned forms. Any other
// character (a blank included), no digit at all or a magnitude that does not
// fit throws std::invalid_argument.
std::uint32_t ParseUnsignedDecimal(std::wstring_view text);
std::uint16_t ParseUnsigned16Decimal(std::wstring_view text);
// Range-checked as a signed 32-bit value.
std::int32_t ParseSignedDecimal(std::wstring_view text);

// Splits at every character for which `isSeparator` holds; a run of
// separators counts as one, and a separator at the start or the end yields
// an empty first or last token.
template <class Pred>
std::vector<std::wstring> SplitCompress(std::wstring_view text, Pred isSeparator) {
  std::vector<std::wstring> tokens;
  std::wstring current;
  bool inSeparators = false;
  for (wchar_t c : text) {
    if (isSeparator(c)) {
      if (!inSeparators) {
        tokens.push_back(std::move(current));
        current.clear();
      }
      inSeparators = true;
    } else {
      current.push_back(c);
      inSeparators = false;
    }
  }
  tokens.push_back(std::move(current));
  return tokens;
}

// ASCII punctuation (the punctuation class of the C locale).
bool IsCPunct(wchar_t c);

// Exact tag-name comparison, prefix included.
bool TagIs(const xercesc::DOMElement* element, const char16_t* name);
// The attribute's value, or nothing when it is absent or empty.
std::optional<std::wstring> Attr(const xercesc::DOMElement* element, const char16_t* name);
// Child elements only; text, comments and other node kinds are passed over.
inline const xercesc::DOMElement* FirstChildElement(const xercesc::DOMElement* element) {
  return element->getFirstElementChild();
}
inline const xercesc::DOMElement* NextElement(const xercesc::DOMElement* element) {
  return element->getNextElementSibling();
}

}  // namespace nrt_detail
