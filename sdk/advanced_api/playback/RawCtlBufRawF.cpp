#include "playback/RawCtlBufRawF.h"

#include <new>

std::uint8_t* CRawCtlBufRawF::Allocate(std::uint32_t length) {
  if (m_data && m_capacity >= length) return m_data.get();
  if (m_data) Clean();
  if (length == 0) return m_data.get();
  m_data.reset(new (std::nothrow) std::uint8_t[length]);
  if (m_data) m_capacity = length;
  return m_data.get();
}

bool CRawCtlBufRawF::SetData(std::uint32_t size, std::uint32_t offset) {
  // The sum in 64 bits: a 32-bit sum could wrap past a capacity near 4 GB.
  if (std::uint64_t{size} + offset > m_capacity) return false;
  m_size = size;
  m_offset = offset;
  return true;
}

void CRawCtlBufRawF::Clean() {
  m_data.reset();
  m_capacity = 0;
  m_size = 0;
  m_offset = 0;
  ResetHeader(1);
}
