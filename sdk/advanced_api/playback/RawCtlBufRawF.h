// The file buffer of the RAW read stage: the compressed picture read from a
// clip file, placed at an offset inside a reusable byte array.
#pragma once

#include "base/RawCtlBuf.h"

#include <cstdint>
#include <memory>

class CRawCtlBufRawF final : public CRawCtlBuf {
 public:
  CRawCtlBufRawF() { m_number = 1; }
  ~CRawCtlBufRawF() override = default;

  // The data array with room for length bytes: the present one when it is
  // large enough, else a new one (a buffer that must grow is cleaned first).
  // Null when length is 0 after a clean, or when memory runs out.
  std::uint8_t* Allocate(std::uint32_t length);
  // The picture is size bytes at offset; false, changing nothing, when that
  // does not fit the capacity. SetData(0, 0) marks the buffer empty.
  bool SetData(std::uint32_t size, std::uint32_t offset);

  void* GetData() override { return m_data ? m_data.get() + m_offset : nullptr; }
  std::uint32_t GetDataSize() override { return m_size; }
  // Frees the data and resets the header (buffer number 1); the clip index
  // and the frame within the clip stay.
  void Clean() override;

  std::uint32_t GetCapacity() const { return m_capacity; }
  std::uint32_t GetDataOffset() const { return m_offset; }

 private:
  std::unique_ptr<std::uint8_t[]> m_data;
  std::uint32_t m_capacity = 0;
  std::uint32_t m_size = 0;
  std::uint32_t m_offset = 0;
};
