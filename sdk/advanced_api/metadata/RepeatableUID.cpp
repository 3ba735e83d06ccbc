/*
 * Builds identifiers from bytes: instance UIDs from a reseedable engine list, and new UMIDs around
 * a random UUID. makeRepeatableUIDGenerator hashes a UMID into two seeds, so equal UMID bytes lead
 * to the same draws. The generator's base class pulls its bytes through a callable that shares the
 * engine list with the object.
 */
#include "metadata/RepeatableUID.h"

#include "metadata/Lookup3.h"

#include "grvn/ValueTypes.h"

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid.hpp>

#include <algorithm>

const InstanceUID RepeatableUIDGenerator::kMask = {0x3A, 0xC5, 0x71, 0x0E, 0x9D, 0x24, 0xB8, 0x5F,
                                                   0x62, 0x17, 0xE9, 0x40, 0xAB, 0x8C, 0x36, 0xD1};

RepeatableUIDGenerator::RepeatableUIDGenerator() : RepeatableUIDGenerator(Engines{std::make_shared<util::rng_vector>()}) {}

RepeatableUIDGenerator::RepeatableUIDGenerator(const std::vector<std::uint32_t>& seeds)
    : RepeatableUIDGenerator(Engines{std::make_shared<util::rng_vector>(seeds)}) {}

// The base is initialised before engines_, so the lambda copies the pointer before the move
// empties it. Both then hold one list, which is how reseed reaches the byte source.
RepeatableUIDGenerator::RepeatableUIDGenerator(Engines engines)
    : GRVNRandomUIDGeneratorBase(kMask, [list = engines.list] { return list->draw(); }),
      engines_(std::move(engines.list)) {}

std::shared_ptr<RepeatableUIDGenerator> makeRepeatableUIDGenerator(const UMID& umid) {
  const std::size_t n = umid.kind == 1 ? 64 : 32;
  if (umid.bytes.size() < n) throw util::assertion_failure("UMID bytes for repeatable UIDs");
  std::uint32_t c = 0, b = 0;
  hashlittle2(umid.bytes.data(), n, &c, &b);
  auto generator = std::make_shared<RepeatableUIDGenerator>();
  generator->reseed({c, b});
  return generator;
}

namespace UMIDBytes {

void generate(UMID& umid, std::uint8_t materialType) {
  // umid.kind must be set by now, as byte 12 depends on it; bytes past the first 32 stay as they
  // were.
  if (umid.bytes.size() < 32) throw util::assertion_failure("UMID with 32 bytes");
  boost::uuids::uuid uuid;
  try {
    uuid = boost::uuids::random_generator()();
  } catch (const std::exception&) {
    throw util::assertion_failure("UuidCreate succeeded");
  }
  static constexpr std::uint8_t kLabel[10] = {0x06, 0x0A, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x05, 0x01, 0x01};
  std::copy(std::begin(kLabel), std::end(kLabel), umid.bytes.begin());
  umid.bytes[10] = materialType;
  umid.bytes[11] = 0x23;
  umid.bytes[12] = umid.kind == 1 ? 0x33 : 0x13;
  umid.bytes[13] = umid.bytes[14] = umid.bytes[15] = 0;
  // boost's bytes are the UUID in network order: Data1, Data2 and Data3
  // big-endian, then Data4.
  std::copy(uuid.begin(), uuid.end(), umid.bytes.begin() + 16);
}

}  // namespace UMIDBytes
