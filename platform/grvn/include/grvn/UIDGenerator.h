// Instance UIDs for the sets, tracks and packages the kit writes.
#pragma once

#include "grvn/MetadataRoot.h"

#include <cstdint>
#include <functional>
#include <memory>

class MXFUIDGenerator {
 public:
  virtual ~MXFUIDGenerator() = default;
  // Fills one 16-byte UID.
  virtual void generate(InstanceUID& uid) = 0;
  void generateUID(InstanceUID& uid) { generate(uid); }
  InstanceUID next() {
    InstanceUID uid{};
    generate(uid);
    return uid;
  }
};

// UIDs drawn from a byte source: one byte is drawn, then for each of the 16
// bytes the drawn byte XOR the base byte is stored and the next byte drawn
// (17 draws per UID, the last one unused); finally the version (4) and
// variant (RFC 4122) bits are set. A repeatable byte source gives repeatable
// UIDs.
class GRVNRandomUIDGeneratorBase : public MXFUIDGenerator {
 public:
  GRVNRandomUIDGeneratorBase(const InstanceUID& base, std::function<std::uint8_t()> drawByte);
  void generate(InstanceUID& uid) override;

 private:
  InstanceUID base_;
  std::function<std::uint8_t()> drawByte_;
};

// Random version-4 UUIDs from the system's random source.
std::shared_ptr<MXFUIDGenerator> createGRVNRandomUIDGenerator();
