// Identifiers of the MXF files the engine writes:
//  - RepeatableUIDGenerator: the UID generator the writers (and the trim) give
//    the MXF kit. Seeded from a UMID, it always draws the same UIDs in the
//    same order, so a file written again for the same material package
//    carries the same instance UIDs.
//  - UMIDBytes::generate: a new basic UMID with a random UUID material number.
#pragma once

#include "grvn/HeaderMetadataTypes.h"
#include "grvn/MetadataRoot.h"
#include "grvn/RngVector.h"
#include "grvn/UIDGenerator.h"

#include <cstdint>
#include <memory>
#include <vector>

// GRVNRandomUIDGeneratorBase over a util::rng_vector: each UID takes 17
// draws (the byte drawn before each of its 16 bytes is XORed with the mask,
// the seventeenth is unused), then carries the UUID version 4 and RFC 4122
// variant bits.
class RepeatableUIDGenerator : public GRVNRandomUIDGeneratorBase {
 public:
  // The mask, the same in every generator.
  static const InstanceUID kMask;

  // One engine of state 1.
  RepeatableUIDGenerator();
  // One engine per seed, in order (util::rng_vector's seeding).
  explicit RepeatableUIDGenerator(const std::vector<std::uint32_t>& seeds);

  // Replaces the engines by one per seed; the first draws next.
  void reseed(const std::vector<std::uint32_t>& seeds) { engines_->reseed(seeds); }
  const util::rng_vector& engines() const { return *engines_; }

 private:
  struct Engines {
    std::shared_ptr<util::rng_vector> list;
  };
  explicit RepeatableUIDGenerator(Engines engines);

  std::shared_ptr<util::rng_vector> engines_;  // shared with the byte source
};

// A generator seeded from the UMID: the two results of lookup3 hashlittle2
// (both initial values 0) over its 64 bytes (kind 1, extended) or its first
// 32 (any other kind), primary first. A UMID with fewer bytes throws
// util::assertion_failure "UMID bytes for repeatable UIDs".
std::shared_ptr<RepeatableUIDGenerator> makeRepeatableUIDGenerator(const UMID& umid);

namespace UMIDBytes {

// Writes a new UMID into the first 32 bytes of umid.bytes (SMPTE 330M basic
// layout): 06 0A 2B 34 01 01 01 05 01 01, the material type, 0x23, 0x33 for an
// extended UMID (kind 1) or 0x13, a zero instance number, then a new random
// UUID (Data1 to Data3 big-endian, then Data4). Fewer than 32 bytes throw
// util::assertion_failure "UMID with 32 bytes"; a failing random source
// throws "UuidCreate succeeded".
void generate(UMID& umid, std::uint8_t materialType);

}  // namespace UMIDBytes
