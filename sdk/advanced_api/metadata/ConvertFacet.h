// Conversion settings of metadata value texts, carried inside a std::locale:
// separator characters by key, escaping of texts, and a blank after list
// separators. A locale without these settings behaves as one holding the
// defaults.
#pragma once

#include <locale>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace util {

template <class CharT>
class string_convert_facet : public std::locale::facet {
 public:
  static std::locale::id id;

  explicit string_convert_facet(std::size_t refs = 0) : std::locale::facet(refs) {}

  // Separator character per key; a key missing here takes its default.
  std::map<std::string, CharT, std::less<>> separators;
  // Texts (text items, elements of text lists) are escaped on output and
  // unescaped on input.
  bool escapeText = true;
  // List and pair writers put one blank after each separator.
  bool blankAfterSeparator = true;
};

template <class CharT>
std::locale::id string_convert_facet<CharT>::id;

}  // namespace util

using ConvertFacet = util::string_convert_facet<char>;

// Separator keys and their defaults.
inline constexpr std::string_view kVectorSeparatorKey = "std::vector";  // ','
inline constexpr std::string_view kPairSeparatorKey = "std::pair";      // ','
inline constexpr std::string_view kMapSeparatorKey = "std::map";
inline constexpr std::string_view kMapValueSeparatorKey = "std::map::value";
inline constexpr std::string_view kRationalSeparatorKey = "MXFRational";  // '/'

// The settings a locale carries, or nullptr.
const ConvertFacet* getConvertSettings(const std::locale& loc);
inline bool hasConvertSettings(const std::locale& loc) { return getConvertSettings(loc) != nullptr; }

// The separator for `key`: the locale's setting when it has one for the key,
// else `fallback`.
char separatorFor(const std::locale& loc, std::string_view key, char fallback);
// Escaping is on unless the locale carries settings that turn it off.
bool escapeTextEnabled(const std::locale& loc);
// A blank follows list separators unless the locale's settings turn it off.
bool blankAfterSeparatorEnabled(const std::locale& loc);

// A new settings object copying the separators and both flags of the locale's
// settings, or an empty map and both flags on when it has none. The locale it
// is then added to owns it (see withConvertFacet).
std::unique_ptr<ConvertFacet> copyConversionSettings(const std::locale& loc);
inline std::unique_ptr<ConvertFacet> makeConvertFacet(const std::locale& loc) { return copyConversionSettings(loc); }

// Sets the separator of `key`, inserting the key when it is new.
ConvertFacet& setSeparator(ConvertFacet& facet, std::string_view key, char separator);

// A copy of `loc` that carries `facet` (the copy owns it; its name is "*").
std::locale withConvertFacet(const std::locale& loc, std::unique_ptr<ConvertFacet> facet);

// A copy of `loc` whose settings map `key` to `separator`, everything else
// copied from `loc`'s settings.
std::locale withSeparator(const std::locale& loc, std::string_view key, char separator);
