/*
 * Range-checks access to a group's places, so a bad index gives null or false instead of reaching
 * past the array.
 */
#include "GroupData.h"

GroupData::GroupData() : QObject(nullptr) { registerGammaModelTypes(); }

GroupData::~GroupData() = default;

BaseGammaData* GroupData::gamma(int place) const {
  if (place < 0 || place >= kPlaces) return nullptr;
  return m_places[static_cast<std::size_t>(place)].data();
}

// The same gamma may stand in several places.
bool GroupData::setGamma(int place, BaseGammaData* gamma) {
  if (place < 0 || place >= kPlaces) return false;
  m_places[static_cast<std::size_t>(place)] = gamma;
  return true;
}
