/*
 * Each getter locks the model's mutex and has a display helper build its text from block 0, the
 * MXF block; the text is returned by value, so it outlives the lock.
 */
#include "readers/LensNrtMeta.h"

#include "readers/DisplayMeta.h"

#include <boost/thread/lock_guard.hpp>

namespace dm = corvel::display;

std::wstring CLensNrtMeta::GetCookeStartupCommand() {
  boost::lock_guard<boost::mutex> lock(m_mutex);
  return dm::CookeStartupCommand(m_clipInfo[0]);
}

std::wstring CLensNrtMeta::GetZeissExtendedData() {
  boost::lock_guard<boost::mutex> lock(m_mutex);
  return dm::ZeissExtendedData(m_clipInfo[0]);
}

std::wstring CLensNrtMeta::GetCookeInertialData() {
  boost::lock_guard<boost::mutex> lock(m_mutex);
  return dm::CookeInertialData(m_clipInfo[0]);
}
