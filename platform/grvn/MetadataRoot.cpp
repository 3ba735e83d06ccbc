/*
 * Keeps an object's instance UID and its dark properties, which are raw byte values stored under a
 * 16-byte key. Each new property gets a rising order number, so the keys can be listed in order of
 * insertion whatever order the map uses. Two free functions turn a local tag into such a key and
 * back.
 */
#include "grvn/MetadataRoot.h"

#include "grvn/ValueTypes.h"

#include <algorithm>
#include <utility>

namespace {

constexpr std::array<std::uint8_t, 16> kDarkPropertyKeyBase = {
    0x9C, 0xEF, 0x38, 0xE7, 0xD8, 0x04, 0x25, 0xC1, 0xC3, 0xD1, 0x00, 0x00, 0x9C, 0xAD, 0x11, 0xE0};

// The static vector lets getDarkProperty return a valid reference for a missing key. Use
// hasDarkProperty to tell missing from empty.
const std::vector<std::uint8_t>& emptyBytes() {
  static const std::vector<std::uint8_t> empty;
  return empty;
}

}  // namespace

MetadataRoot::~MetadataRoot() = default;

const InstanceUID& MetadataRoot::getInstanceUID() const {
  if (!instanceUID_) throw util::assertion_failure("has InstanceUID");
  return *instanceUID_;
}

bool MetadataRoot::hasDarkProperty(const KLVKey& key) const { return dark_.count(key) != 0; }

const std::vector<std::uint8_t>& MetadataRoot::getDarkProperty(const KLVKey& key) const {
  auto it = dark_.find(key);
  return it == dark_.end() ? emptyBytes() : it->second.bytes;
}

// Overwriting keeps the original order number. A property that was removed and set again gets a
// new one and moves to the end.
void MetadataRoot::setDarkProperty(const KLVKey& key, const std::vector<std::uint8_t>& bytes) {
  auto it = dark_.find(key);
  if (it != dark_.end()) {
    it->second.bytes = bytes;
    return;
  }
  dark_.emplace(key, DarkValue{nextOrder_++, bytes});
}

void MetadataRoot::removeDarkProperty(const KLVKey& key) { dark_.erase(key); }

std::vector<KLVKey> MetadataRoot::getDarkPropertyKeys() const {
  std::vector<std::pair<std::uint64_t, KLVKey>> ordered;
  ordered.reserve(dark_.size());
  for (const auto& [key, value] : dark_) ordered.emplace_back(value.order, key);
  std::sort(ordered.begin(), ordered.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<KLVKey> keys;
  keys.reserve(ordered.size());
  for (const auto& entry : ordered) keys.push_back(entry.second);
  return keys;
}

namespace grvn {

// The tag fills bytes 10 and 11, high byte first: 0x8001 puts 80 in byte 10 and 01 in byte 11.
KLVKey darkPropertyKeyForTag(std::uint16_t tag) {
  KLVKey key(kDarkPropertyKeyBase);
  key[10] = static_cast<std::uint8_t>(tag >> 8);
  key[11] = static_cast<std::uint8_t>(tag & 0xFF);
  return key;
}

std::optional<std::uint16_t> darkPropertyTagOfKey(const KLVKey& key) {
  for (std::size_t i = 0; i < 16; ++i) {
    // These two bytes carry the tag, so they may differ; the other fourteen must match the base.
    if (i == 10 || i == 11) continue;
    if (key[i] != kDarkPropertyKeyBase[i]) return std::nullopt;
  }
  return static_cast<std::uint16_t>(key[10] << 8 | key[11]);
}

}  // namespace grvn
