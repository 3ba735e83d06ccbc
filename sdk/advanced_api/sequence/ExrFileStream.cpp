/*
 * Serves OpenEXR's reads from a byte range the caller owns and must keep alive, tracking only a
 * position.
 */
#include "sequence/ExrFileStream.h"

#include <Iex.h>

#include <cstring>

CExrFileStream::CExrFileStream(const std::uint8_t* data, std::int64_t size)
    : Imf::IStream("memory"), m_data(data), m_size(size < 0 ? 0 : size) {}

CExrFileStream::~CExrFileStream() = default;

bool CExrFileStream::read(char c[], int n) {
  if (m_data == nullptr) throw Iex::InputExc("No buffer assigned.");
  const auto size = static_cast<std::uint64_t>(m_size);
  if (m_position >= size) throw Iex::InputExc("Unexpected end of file.");
  // Comparing n with the bytes left avoids an overflowing sum; the check above keeps the
  // subtraction from wrapping.
  if (n < 0 || static_cast<std::uint64_t>(n) > size - m_position) throw Iex::InputExc("Reading past end of file.");
  if (n > 0) std::memcpy(c, m_data + m_position, static_cast<std::size_t>(n));
  m_position += static_cast<std::uint64_t>(n);
  return m_position < size;
}
