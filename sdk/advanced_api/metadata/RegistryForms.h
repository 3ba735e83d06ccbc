// Converter callables that the registries bind: the text forms that need a
// table or an argument besides the text and the locale. Each returns a small
// function object that owns copies of what it needs.
#pragma once

#include "metadata/CompositeText.h"
#include "metadata/ItemCodecs.h"
#include "metadata/LabelTables.h"

#include <cstdint>
#include <locale>
#include <string>

namespace AcquisitionMetadataMappings::forms {

inline auto enumParse(const EnumTable& table, std::string typeName, bool strict) {
  return [t = &table, name = std::move(typeName), strict](const std::string& text, const std::locale& loc) {
    return itemcodec::readEnumItem(text, *t, name, strict, loc);
  };
}

inline auto enumFormat(const EnumTable& table) {
  return [t = &table](std::uint8_t code, const std::locale& loc) { return itemcodec::writeEnumItem(code, *t, loc); };
}

inline auto labelParse(const LabelTable& table) {
  return [t = &table](const std::string& text, const std::locale& loc) {
    return itemcodec::readLabelItem(text, *t, loc);
  };
}

inline auto labelFormat(const LabelTable& table) {
  return [t = &table](const KLVKey& label, const std::locale& loc) {
    return itemcodec::writeLabelItem(label, *t, loc);
  };
}

// GPS decimals written with up to `decimals` decimals.
inline auto gpsDecimalFormat(int decimals) {
  return [decimals](const TavrinRational<std::uint32_t>& value, const std::locale& loc) {
    return itemcodec::formatGPSRational(value, decimals, loc);
  };
}

inline auto setIdentifierParse(const itemcodec::SetIdentifierFamily& family) {
  return [f = &family](const std::string& text, const std::locale& loc) {
    return itemcodec::parseSetIdentifier(text, *f, loc);
  };
}

inline auto setIdentifierFormat(const itemcodec::SetIdentifierFamily& family) {
  return [f = &family](const KLVKey& key, const std::locale& loc) {
    return itemcodec::formatSetIdentifier(key, *f, loc);
  };
}

inline auto frameLineFormat() {
  return [](std::uint64_t value, const std::locale&) { return itemcodec::formatFrameLine(value); };
}

}  // namespace AcquisitionMetadataMappings::forms
