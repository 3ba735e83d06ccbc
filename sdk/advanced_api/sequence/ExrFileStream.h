// An OpenEXR input stream over bytes in memory (a whole OpenEXR file read in
// one call), so that decoding needs no second file access.
#pragma once

#include <OpenEXR/ImfIO.h>

#include <cstdint>

class CExrFileStream : public Imf::IStream {
 public:
  CExrFileStream(const std::uint8_t* data, std::int64_t size);
  ~CExrFileStream() override;

  bool isMemoryMapped() const override { return false; }
  // Copies the next n bytes and advances; true while bytes remain. Throws
  // Iex::InputExc without data, at the end, or when n bytes pass the end.
  bool read(char c[], int n) override;
  std::uint64_t tellg() override { return m_position; }
  void seekg(std::uint64_t position) override { m_position = position; }
  void clear() override {}

 private:
  const std::uint8_t* m_data;
  std::int64_t m_size;
  std::uint64_t m_position = 0;
};
