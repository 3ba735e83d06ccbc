/*
 * Stores an identifier as a fixed byte array plus the number of bytes in use. Setting and clearing
 * zero the whole array first, so the tail past the length stays zero. Equality relies on that: it
 * compares the full array, not just the used part.
 */
#include <fendrel/Umid.h>

#include <cstring>

namespace corvel {

CUmid::CUmid() noexcept : bytes_{}, length_(0) {}

CUmid::CUmid(const CUmid& other) noexcept : length_(other.length_) {
  std::memcpy(bytes_, other.bytes_, sizeof bytes_);
}

CUmid& CUmid::operator=(const CUmid& other) noexcept {
  std::memmove(bytes_, other.bytes_, sizeof bytes_);
  length_ = other.length_;
  return *this;
}

CUmid::~CUmid() = default;

bool CUmid::operator==(const CUmid& other) const noexcept {
  return length_ == other.length_ && std::memcmp(bytes_, other.bytes_, sizeof bytes_) == 0;
}

void CUmid::Clear() noexcept {
  std::memset(bytes_, 0, sizeof bytes_);
  length_ = 0;
}

std::uint16_t CUmid::Set(const std::uint8_t* bytes, std::uint16_t length) noexcept {
  // A rejected call keeps the previous value; an accepted length of 0 also returns 0, but empties
  // it.
  if (bytes == nullptr || length > kMaxLength) return 0;
  std::memset(bytes_, 0, sizeof bytes_);
  std::memcpy(bytes_, bytes, length);
  length_ = length;
  return length;
}

std::uint16_t CUmid::Get(std::uint8_t* dest, std::uint16_t capacity) const noexcept {
  if (dest == nullptr || capacity < length_) return 0;
  std::memcpy(dest, bytes_, length_);
  return length_;
}

std::wstring CUmid::GetAsString() const {
  static constexpr wchar_t kHex[] = L"0123456789ABCDEF";
  std::wstring text;
  text.reserve(2u * length_);
  for (std::uint16_t i = 0; i < length_; ++i) {
    // High nibble first: 0x5A gives "5A".
    text.push_back(kHex[bytes_[i] >> 4]);
    text.push_back(kHex[bytes_[i] & 0x0f]);
  }
  return text;
}

}  // namespace corvel
