/*
 * Looks up writer constants at run time: a colour setting indexes a fixed array, while a format id
 * is searched in a map filled from the format table.
 */
#include "metadata/WriterTables.h"

#include <stdexcept>

const ColourLabelTriple& colourLabelTriple(std::int32_t colourSetting) {
  if (colourSetting < 0 || colourSetting >= static_cast<std::int32_t>(colourLabelTriples.size())) {
    return colourLabelTriples[0];
  }
  return colourLabelTriples[static_cast<std::size_t>(colourSetting)];
}

VespFormatMap::VespFormatMap(const std::array<VespFormatEntry, 30>& table) {
  for (const auto& e : table) {
    // A repeated id keeps its first entry.
    formats_.emplace(e.formatId, VespFormat{e.bitDepth, e.bitRate, e.picture});
  }
}

const VespFormat& VespFormatMap::at(std::uint32_t formatId) const {
  const auto it = formats_.find(formatId);
  if (it == formats_.end()) {
    throw std::out_of_range("invalid map<K, T> key");
  }
  return it->second;
}

const VespFormatMap& vespFormatMap() {
  // Initialised once, on the first call, even when several threads make that call together.
  static const VespFormatMap map(vespFormatTable);
  return map;
}
