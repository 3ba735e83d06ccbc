/*
 * Reads the text conversion settings that a locale carries as a ConvertFacet, and builds locales
 * with changed settings. The readers go through getConvertSettings and fall back to a default when
 * the facet is absent. A change runs from copyConversionSettings through setSeparator to
 * withConvertFacet, so the facet in the given locale is not modified.
 */
#include "metadata/ConvertFacet.h"

// The facet belongs to the locale, so the pointer is valid only while a locale holding it exists.
const ConvertFacet* getConvertSettings(const std::locale& loc) {
  if (!std::has_facet<ConvertFacet>(loc)) {
    return nullptr;
  }
  return &std::use_facet<ConvertFacet>(loc);
}

char separatorFor(const std::locale& loc, std::string_view key, char fallback) {
  const ConvertFacet* settings = getConvertSettings(loc);
  if (settings == nullptr) {
    return fallback;
  }
  // A facet without an entry for key gives the fallback too.
  const auto it = settings->separators.find(key);
  return it == settings->separators.end() ? fallback : it->second;
}

bool escapeTextEnabled(const std::locale& loc) {
  const ConvertFacet* settings = getConvertSettings(loc);
  return settings == nullptr || settings->escapeText;
}

bool blankAfterSeparatorEnabled(const std::locale& loc) {
  const ConvertFacet* settings = getConvertSettings(loc);
  return settings == nullptr || settings->blankAfterSeparator;
}

// Facets cannot be copied as objects, so the settings are copied one by one; a setting added to
// ConvertFacet must be added here or derived locales lose it.
std::unique_ptr<ConvertFacet> copyConversionSettings(const std::locale& loc) {
  auto facet = std::make_unique<ConvertFacet>();
  if (const ConvertFacet* settings = getConvertSettings(loc)) {
    facet->separators = settings->separators;
    facet->escapeText = settings->escapeText;
    facet->blankAfterSeparator = settings->blankAfterSeparator;
  }
  return facet;
}

ConvertFacet& setSeparator(ConvertFacet& facet, std::string_view key, char separator) {
  facet.separators.insert_or_assign(std::string(key), separator);
  return facet;
}

std::locale withConvertFacet(const std::locale& loc, std::unique_ptr<ConvertFacet> facet) {
  // The locale takes ownership (the facet was created with refs = 0).
  return std::locale(loc, facet.release());
}

std::locale withSeparator(const std::locale& loc, std::string_view key, char separator) {
  auto facet = copyConversionSettings(loc);
  setSeparator(*facet, key, separator);
  return withConvertFacet(loc, std::move(facet));
}
