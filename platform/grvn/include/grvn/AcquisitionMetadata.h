// Acquisition metadata sets of the MXF kit (camera unit, lens unit, Exif GPS,
// user-defined): the common base class and the set keys of their coded form.
#pragma once

#include "grvn/KLVKey.h"
#include "grvn/MetadataRoot.h"
#include "grvn/ValueTypes.h"

#include <memory>
#include <optional>
#include <string>

// Base of every acquisition metadata set. A set read under a key the kit does
// not know is kept as a plain AcquisitionMetadataObject: its key, its
// instance UID and every item as a dark property, so it codes back unchanged.
class AcquisitionMetadataObject : public MetadataRoot {
 public:
  ~AcquisitionMetadataObject() override;

  static std::shared_ptr<AcquisitionMetadataObject> create(const KLVKey& setKey);

  // Public so that create() can use std::make_shared; prefer create().
  explicit AcquisitionMetadataObject(const KLVKey& setKey) : MetadataRoot(setKey) {}
};

namespace grvn {

// Set keys of the coded acquisition metadata sets (SMPTE RDD 18).
inline constexpr KLVKey kLensUnitMetadataSetKey{std::array<std::uint8_t, 16>{
    0x06, 0x0E, 0x2B, 0x34, 0x02, 0x53, 0x01, 0x01, 0x0C, 0x02, 0x01, 0x01, 0x01, 0x01, 0x00, 0x00}};
inline constexpr KLVKey kCameraUnitMetadataSetKey{std::array<std::uint8_t, 16>{
    0x06, 0x0E, 0x2B, 0x34, 0x02, 0x53, 0x01, 0x01, 0x0C, 0x02, 0x01, 0x01, 0x02, 0x01, 0x00, 0x00}};
inline constexpr KLVKey kUserDefinedAcquisitionMetadataSetKey{std::array<std::uint8_t, 16>{
    0x06, 0x0E, 0x2B, 0x34, 0x02, 0x53, 0x01, 0x01, 0x0C, 0x02, 0x01, 0x01, 0x7F, 0x01, 0x00, 0x00}};

// Local tags shared by all coded sets.
inline constexpr std::uint16_t kInstanceUIDTag = 0x3C0A;
inline constexpr std::uint16_t kUDAMSetIdentifierTag = 0xE000;
inline constexpr std::uint16_t kUDAMSetVersionTag = 0xE0FF;

// The value of an optional item, or util::assertion_failure "has <name>".
template <class T>
const T& requireAcquisitionItem(const std::optional<T>& value, const char* name) {
  if (!value) throw util::assertion_failure(std::string("has ") + name);
  return *value;
}

}  // namespace grvn

// Declares the four accessors of one typed item (setX, getX, hasX, removeX)
// and its storage. Used inside the set classes; leaves the access private.
#define GRVN_ACQUISITION_ITEM(tag, Type, Name)                                      \
 public:                                                                           \
  bool has##Name() const { return Name##_.has_value(); }                           \
  const Type& get##Name() const { return ::grvn::requireAcquisitionItem(Name##_, #Name); } \
  void set##Name(const Type& value) { Name##_ = value; }                           \
  void remove##Name() { Name##_.reset(); }                                         \
                                                                                   \
 private:                                                                          \
  std::optional<Type> Name##_;
