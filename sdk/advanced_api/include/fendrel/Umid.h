// SMPTE 330M unique material identifier as a copyable value: 32 bytes for a
// basic UMID, 64 for an extended one; any length up to 64 can be held.
#pragma once

#include "FendrelExport.h"

#include <cstdint>
#include <string>

namespace corvel {

class FENDREL_API CUmid {
 public:
  static constexpr std::uint16_t kMaxLength = 64;

  CUmid() noexcept;
  CUmid(const CUmid& other) noexcept;
  CUmid& operator=(const CUmid& other) noexcept;
  ~CUmid();

  // Equal when the lengths and all 64 bytes are equal.
  bool operator==(const CUmid& other) const noexcept;
  bool operator!=(const CUmid& other) const noexcept { return !(*this == other); }

  // All bytes 0, length 0.
  void Clear() noexcept;
  // Stores length bytes from bytes and returns length (0 empties the value).
  // A null source or a length above 64 returns 0 and changes nothing.
  std::uint16_t Set(const std::uint8_t* bytes, std::uint16_t length) noexcept;
  // Copies the stored bytes to dest and returns their count. A null dest or a
  // capacity below the stored length returns 0 and copies nothing.
  std::uint16_t Get(std::uint8_t* dest, std::uint16_t capacity) const noexcept;
  // Two upper-case hexadecimal digits per stored byte, no separators; empty
  // for an empty UMID.
  std::wstring GetAsString() const;

  bool IsBasic() const noexcept { return length_ == 32; }
  bool IsExtended() const noexcept { return length_ == 64; }
  bool IsValid() const noexcept { return length_ != 0; }
  std::uint16_t GetLength() const noexcept { return length_; }

 private:
  std::uint8_t bytes_[kMaxLength];
  std::uint16_t length_;
};

}  // namespace corvel
