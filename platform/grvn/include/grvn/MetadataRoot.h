// Common base of every metadata set of the MXF kit: header metadata sets and
// acquisition metadata sets alike. A set has a 16-byte set key, an optional
// instance UID and any number of dark properties: items the kit does not
// interpret, kept as raw bytes under a 16-byte key.
#pragma once

#include "grvn/KLVKey.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

// A 16-byte instance identifier (UUID form), in file order.
using InstanceUID = std::array<std::uint8_t, 16>;

class MetadataRoot {
 public:
  virtual ~MetadataRoot();

  MetadataRoot(const MetadataRoot&) = default;
  MetadataRoot& operator=(const MetadataRoot&) = default;

  // The key under which the set is coded (exact bytes, byte 7 included).
  const KLVKey& getSetKey() const { return setKey_; }

  bool hasInstanceUID() const { return instanceUID_.has_value(); }
  // Throws util::assertion_failure "has InstanceUID" when none is set.
  const InstanceUID& getInstanceUID() const;
  void setInstanceUID(const InstanceUID& uid) { instanceUID_ = uid; }
  void removeInstanceUID() { instanceUID_.reset(); }

  // Dark properties. Keys are compared on all 16 bytes. A property may hold
  // any number of bytes, none included.
  bool hasDarkProperty(const KLVKey& key) const;
  // The stored bytes; an empty vector when the key is not present (the typed
  // readers then report the missing bytes as a short value).
  const std::vector<std::uint8_t>& getDarkProperty(const KLVKey& key) const;
  // Stores a copy of the bytes, replacing an earlier value under the key (the
  // property keeps its place in the order of getDarkPropertyKeys).
  void setDarkProperty(const KLVKey& key, const std::vector<std::uint8_t>& bytes);
  void removeDarkProperty(const KLVKey& key);
  // Keys of the stored dark properties in the order they were first set.
  std::vector<KLVKey> getDarkPropertyKeys() const;
  std::size_t getDarkPropertyCount() const { return dark_.size(); }

 protected:
  explicit MetadataRoot(const KLVKey& setKey) : setKey_(setKey) {}

 private:
  struct ExactKeyLess {
    bool operator()(const KLVKey& a, const KLVKey& b) const { return a.bytes < b.bytes; }
  };
  struct DarkValue {
    std::uint64_t order = 0;
    std::vector<std::uint8_t> bytes;
  };

  KLVKey setKey_;
  std::optional<InstanceUID> instanceUID_;
  std::map<KLVKey, DarkValue, ExactKeyLess> dark_;
  std::uint64_t nextOrder_ = 0;
};

namespace grvn {

// Key of a dark property of an acquisition metadata set from its 16-bit local
// tag: 9C EF 38 E7 D8 04 25 C1 C3 D1, tag high byte, tag low byte, 9C AD 11 E0.
KLVKey darkPropertyKeyForTag(std::uint16_t tag);

// The local tag of a key of that form (every byte but 10 and 11 compared,
// byte 7 included); nullopt for any other key.
std::optional<std::uint16_t> darkPropertyTagOfKey(const KLVKey& key);

}  // namespace grvn
