/*
 * Turns a run of KLV-coded acquisition metadata sets into objects and back. One table per typed
 * set links each local tag to the functions that test, encode and decode its property, so parser
 * and coder share the same rows. The parser cuts the input into key, length and value, picks a
 * class by the key, then offers each item to the instance UID, the typed properties and last the
 * dark properties. The coder writes the parts in that same order and refuses dark tags that clash
 * with typed ones. Malformed data or sets that cannot be coded end in an assertion_failure.
 */
#include "grvn/AcquisitionMetadataModel.h"

#include "grvn/BER.h"
#include "grvn/KLV.h"
#include "grvn/KLVWriter.h"

#include <algorithm>
#include <string>

namespace {

using Bytes = std::vector<std::uint8_t>;
using util::assertion_failure;

// --- big-endian value codecs ------------------------------------------------

void putU16(Bytes& out, std::uint16_t v) { grvn::ByteWriter(out).u16(v); }
void putU32(Bytes& out, std::uint32_t v) { grvn::ByteWriter(out).u32(v); }
// Neither reader checks bounds; callers have to test the length before they pass a pointer.
std::uint16_t getU16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] << 8 | p[1]); }
std::uint32_t getU32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

// Codec<T>::put appends the value; Codec<T>::get decodes exactly n bytes and
// answers false when n does not fit the type.
template <class T>
struct Codec;

template <>
struct Codec<std::uint8_t> {
  static void put(Bytes& out, std::uint8_t v) { out.push_back(v); }
  static bool get(const std::uint8_t* p, std::size_t n, std::uint8_t& v) {
    if (n != 1) return false;
    v = p[0];
    return true;
  }
};
template <>
struct Codec<bool> {
  static void put(Bytes& out, bool v) { out.push_back(v ? 1 : 0); }
  static bool get(const std::uint8_t* p, std::size_t n, bool& v) {
    if (n != 1) return false;
    // Any non-zero byte reads as true, but put writes 1, so a value such as 0xFF does not come
    // back byte for byte.
    v = p[0] != 0;
    return true;
  }
};
template <>
struct Codec<std::uint16_t> {
  static void put(Bytes& out, std::uint16_t v) { putU16(out, v); }
  static bool get(const std::uint8_t* p, std::size_t n, std::uint16_t& v) {
    if (n != 2) return false;
    v = getU16(p);
    return true;
  }
};
template <>
struct Codec<std::int16_t> {
  static void put(Bytes& out, std::int16_t v) { putU16(out, static_cast<std::uint16_t>(v)); }
  static bool get(const std::uint8_t* p, std::size_t n, std::int16_t& v) {
    if (n != 2) return false;
    // The cast brings back the sign: 0xFFFE becomes -2.
    v = static_cast<std::int16_t>(getU16(p));
    return true;
  }
};
template <>
struct Codec<std::uint32_t> {
  static void put(Bytes& out, std::uint32_t v) { putU32(out, v); }
  static bool get(const std::uint8_t* p, std::size_t n, std::uint32_t& v) {
    if (n != 4) return false;
    v = getU32(p);
    return true;
  }
};
template <>
struct Codec<KLVKey> {
  static void put(Bytes& out, const KLVKey& v) { grvn::ByteWriter(out).key(v); }
  static bool get(const std::uint8_t* p, std::size_t n, KLVKey& v) {
    if (n != 16) return false;
    std::copy(p, p + 16, v.bytes.begin());
    return true;
  }
};
template <>
struct Codec<MXFRational> {
  static void put(Bytes& out, const MXFRational& v) { grvn::ByteWriter(out).rational(v); }
  static bool get(const std::uint8_t* p, std::size_t n, MXFRational& v) {
    if (n != 8) return false;
    v.numerator = static_cast<std::int32_t>(getU32(p));
    v.denominator = static_cast<std::int32_t>(getU32(p + 4));
    return true;
  }
};
template <>
struct Codec<TavrinRational<std::uint32_t>> {
  static void put(Bytes& out, const TavrinRational<std::uint32_t>& v) {
    putU32(out, v.numerator);
    putU32(out, v.denominator);
  }
  static bool get(const std::uint8_t* p, std::size_t n, TavrinRational<std::uint32_t>& v) {
    if (n != 8) return false;
    v.numerator = getU32(p);
    v.denominator = getU32(p + 4);
    return true;
  }
};
template <>
struct Codec<TavrinTriple> {
  static void put(Bytes& out, const TavrinTriple& v) {
    for (const auto& r : v.values) Codec<TavrinRational<std::uint32_t>>::put(out, r);
  }
  static bool get(const std::uint8_t* p, std::size_t n, TavrinTriple& v) {
    if (n != 24) return false;
    // The results can be ignored, since 24 bytes split into exactly three values of 8.
    for (std::size_t i = 0; i < 3; ++i) Codec<TavrinRational<std::uint32_t>>::get(p + 8 * i, 8, v.values[i]);
    return true;
  }
};
// Exponent in the top four bits (two's complement), mantissa in the low twelve.
template <>
struct Codec<Decimal16> {
  static void put(Bytes& out, const Decimal16& v) {
    // The masks keep four bits of exponent and twelve of mantissa, so only -8..7 and 0..4095
    // survive a round trip. Exponent -2 with mantissa 28 gives 0xE << 12 | 0x01C = 0xE01C.
    putU16(out, static_cast<std::uint16_t>((static_cast<unsigned>(v.exponent) & 0xFu) << 12 | (v.mantissa & 0xFFFu)));
  }
  static bool get(const std::uint8_t* p, std::size_t n, Decimal16& v) {
    if (n != 2) return false;
    const std::uint16_t word = getU16(p);
    const int exponent = (word >> 12) & 0xF;
    // Undoes the two's complement of the four-bit field: for 0xE01C the field is 14, and 14 - 16 =
    // -2.
    v.exponent = static_cast<std::int8_t>(exponent >= 8 ? exponent - 16 : exponent);
    v.mantissa = static_cast<std::uint16_t>(word & 0xFFF);
    return true;
  }
};
template <>
struct Codec<std::string> {
  static void put(Bytes& out, const std::string& v) { out.insert(out.end(), v.begin(), v.end()); }
  static bool get(const std::uint8_t* p, std::size_t n, std::string& v) {
    // Takes any length, zero included, and neither adds nor strips a terminator.
    v.assign(reinterpret_cast<const char*>(p), n);
    return true;
  }
};
template <>
struct Codec<Binary16> {
  static void put(Bytes& out, const Binary16& v) { putU16(out, v.packed()); }
  static bool get(const std::uint8_t* p, std::size_t n, Binary16& v) {
    if (n != 2) return false;
    const std::uint16_t word = getU16(p);
    // One sign bit, five exponent bits and ten mantissa bits: 0x3C00 splits into 0, 15 and 0.
    v.sign = static_cast<std::uint8_t>(word >> 15);
    v.exponent = static_cast<std::uint8_t>((word >> 10) & 0x1F);
    v.mantissa = static_cast<std::uint16_t>(word & 0x3FF);
    return true;
  }
};
// Arrays: element count and element size (32-bit each), then the elements.
template <class E, std::size_t ElementSize>
struct ArrayCodec {
  static void put(Bytes& out, const std::vector<E>& v) {
    if (v.size() > 0xFFFFFFFFu) throw assertion_failure("valid array element count");
    putU32(out, static_cast<std::uint32_t>(v.size()));
    putU32(out, ElementSize);
    for (const auto& e : v) Codec<E>::put(out, e);
  }
  static bool get(const std::uint8_t* p, std::size_t n, std::vector<E>& v) {
    if (n < 8) return false;
    const std::uint64_t count = getU32(p);
    const std::uint64_t size = getU32(p + 4);
    // Both factors come from 32-bit fields, so the 64-bit product cannot wrap. Three Binary16
    // values need count 3, size 2 and n = 14; an empty array is the 8 header bytes alone and must
    // still name the right element size. Passing this check also bounds the reserve below by the
    // bytes really present.
    if (size != ElementSize || count * size != n - 8) return false;
    v.clear();
    v.reserve(static_cast<std::size_t>(count));
    for (std::uint64_t i = 0; i < count; ++i) {
      E e{};
      Codec<E>::get(p + 8 + i * ElementSize, ElementSize, e);
      v.push_back(e);
    }
    return true;
  }
};
template <>
struct Codec<std::vector<MXFRational>> : ArrayCodec<MXFRational, 8> {};
template <>
struct Codec<std::vector<Binary16>> : ArrayCodec<Binary16, 2> {};

// --- item tables of the typed sets -------------------------------------------

template <class S>
struct ItemRow {
  std::uint16_t tag;
  const char* name;
  // Plain function pointers hide the property's type, so one loop can handle rows whose values
  // differ in type.
  bool (*has)(const S&);
  void (*encode)(const S&, Bytes&);
  bool (*decode)(S&, const std::uint8_t*, std::size_t);
};

// The accessors are template arguments rather than function arguments, so the lambdas capture
// nothing and can convert to the plain function pointers of ItemRow.
template <class S, class T, bool (S::*Has)() const, const T& (S::*Get)() const, void (S::*Set)(const T&)>
constexpr ItemRow<S> makeRow(std::uint16_t tag, const char* name) {
  return ItemRow<S>{
      tag, name, [](const S& s) { return (s.*Has)(); },
      [](const S& s, Bytes& out) { Codec<T>::put(out, (s.*Get)()); },
      [](S& s, const std::uint8_t* p, std::size_t n) {
        T value{};
        // Leaves before the setter runs, so a value of the wrong length does not touch the set.
        if (!Codec<T>::get(p, n, value)) return false;
        (s.*Set)(value);
        return true;
      }};
}

// Pastes has, get and set onto Name to find the accessors, and uses Name as the text for error
// messages. GRVN_ROW_CLASS is looked up where the row is expanded, so it must be defined around
// each table.
#define GRVN_ROW(tag, Type, Name) \
  makeRow<GRVN_ROW_CLASS, Type, &GRVN_ROW_CLASS::has##Name, &GRVN_ROW_CLASS::get##Name, &GRVN_ROW_CLASS::set##Name>(tag, #Name),

#define GRVN_ROW_CLASS CameraUnitMetadata
// The order of the rows is the order in which the coder writes the items.
const ItemRow<CameraUnitMetadata> kCameraUnitRows[] = {GRVN_CAMERA_UNIT_ITEMS(GRVN_ROW)};
#undef GRVN_ROW_CLASS
#define GRVN_ROW_CLASS LensUnitMetadata
const ItemRow<LensUnitMetadata> kLensUnitRows[] = {GRVN_LENS_UNIT_ITEMS(GRVN_ROW)};
#undef GRVN_ROW_CLASS
#define GRVN_ROW_CLASS UserDefinedAcquisitionMetadata
// UDAMSetIdentifier has no row here, so parser and coder each treat it separately.
const ItemRow<UserDefinedAcquisitionMetadata> kUserDefinedRows[] = {
    GRVN_ROW(grvn::kUDAMSetVersionTag, std::uint16_t, UDAMSetVersion)};
#undef GRVN_ROW_CLASS
#undef GRVN_ROW

// Returns a pointer into the static table, or null for a tag that has no row; the callers take
// null to mean a dark property.
template <class S, std::size_t N>
const ItemRow<S>* findRow(const ItemRow<S> (&rows)[N], std::uint16_t tag) {
  for (const auto& row : rows)
    if (row.tag == tag) return &row;
  return nullptr;
}

template <class S, std::size_t N>
bool isTypedTag(const ItemRow<S> (&rows)[N], std::uint16_t tag) {
  return findRow(rows, tag) != nullptr;
}


// --- parser --------------------------------------------------------------------

// BER length at data[pos]; advances pos. A length beyond the bytes that
// follow is refused.
std::uint64_t readSetLength(const std::uint8_t* data, std::size_t size, std::size_t& pos) {
  const grvn::BERLength ber = grvn::decodeBER(data + pos, size - pos);
  pos += ber.size;
  // Compares with the bytes left instead of adding the length to pos, because a huge 64-bit length
  // could wrap the sum and slip through.
  if (ber.value > size - pos) throw assertion_failure("valid acquisition metadata set length");
  return ber.value;
}

// Items of one set: applies each to the set through `apply`.
template <class Apply>
void forEachItem(const std::uint8_t* p, std::size_t size, Apply apply) {
  std::size_t pos = 0;
  while (pos < size) {
    // An item starts with a two-byte tag and a two-byte length, so one to three leftover bytes are
    // an error and not padding. A set of size 0 has no items and is accepted.
    if (size - pos < 4) throw assertion_failure("complete acquisition metadata item");
    const std::uint16_t tag = getU16(p + pos);
    const std::size_t length = getU16(p + pos + 2);
    pos += 4;
    if (length > size - pos) throw assertion_failure("valid acquisition metadata item length");
    apply(tag, p + pos, length);
    pos += length;
  }
}

// Instance UID, then the typed rows, then dark properties.
template <class S, std::size_t N>
void decodeTypedItem(S& set, const ItemRow<S> (&rows)[N], std::uint16_t tag, const std::uint8_t* p,
                     std::size_t n) {
  if (const ItemRow<S>* row = findRow(rows, tag)) {
    // A known tag with a bad length is refused rather than kept as a dark property, where the
    // coder would reject it for clashing with this row.
    if (!row->decode(set, p, n)) throw assertion_failure(std::string("valid length of ") + row->name);
    return;
  }
  set.setDarkProperty(grvn::darkPropertyKeyForTag(tag), Bytes(p, p + n));
}

// Answers true when the item was the instance UID and is dealt with; false tells the caller to try
// the next kind of item.
bool decodeInstanceUID(MetadataRoot& set, std::uint16_t tag, const std::uint8_t* p, std::size_t n) {
  if (tag != grvn::kInstanceUIDTag) return false;
  if (n != 16) throw assertion_failure("valid length of InstanceUID");
  InstanceUID uid{};
  std::copy(p, p + 16, uid.begin());
  set.setInstanceUID(uid);
  return true;
}

class ModelParser final : public MXFAcquisitionMetadataModelParser {
 public:
  using MXFAcquisitionMetadataModelParser::parse;

  // Gives the sets in the order of the bytes, or throws without a partial list. Size 0 gives an
  // empty list even when data is null.
  AcquisitionMetadataObjectList parse(const std::uint8_t* data, std::size_t size) const override {
    AcquisitionMetadataObjectList sets;
    if (size != 0 && data == nullptr) throw assertion_failure("valid acquisition metadata bytes");
    std::size_t pos = 0;
    while (pos < size) {
      if (size - pos < 16) throw assertion_failure("complete acquisition metadata set key");
      KLVKey key;
      std::copy(data + pos, data + pos + 16, key.bytes.begin());
      pos += 16;
      const std::size_t length = static_cast<std::size_t>(readSetLength(data, size, pos));
      const std::uint8_t* value = data + pos;
      // Steps past the value before the key is judged, so a skipped fill item still leaves pos at
      // the next set.
      pos += length;
      if (grvn::sameLabel(key, grvn::kFillKey)) continue;
      sets.push_back(decodeSet(key, value, length));
    }
    return sets;
  }

 private:
  static std::shared_ptr<AcquisitionMetadataObject> decodeSet(const KLVKey& key, const std::uint8_t* p,
                                                              std::size_t n) {
    if (grvn::sameLabel(key, grvn::kCameraUnitMetadataSetKey)) return decodeTyped<CameraUnitMetadata>(kCameraUnitRows, p, n);
    if (grvn::sameLabel(key, grvn::kLensUnitMetadataSetKey)) return decodeTyped<LensUnitMetadata>(kLensUnitRows, p, n);
    if (grvn::sameLabel(key, grvn::kUserDefinedAcquisitionMetadataSetKey)) {
      auto set = UserDefinedAcquisitionMetadata::create();
      forEachItem(p, n, [&](std::uint16_t tag, const std::uint8_t* v, std::size_t len) {
        if (decodeInstanceUID(*set, tag, v, len)) return;
        // Has to come before the table lookup: without a row, the identifier would otherwise end
        // up among the dark properties.
        if (tag == grvn::kUDAMSetIdentifierTag) {
          KLVKey identifier;
          if (!Codec<KLVKey>::get(v, len, identifier)) throw assertion_failure("valid length of UDAMSetIdentifier");
          set->setUDAMSetIdentifier(identifier);
          return;
        }
        decodeTypedItem(*set, kUserDefinedRows, tag, v, len);
      });
      return set;
    }
    // A set with an unknown key is kept under that key, and its items other than the instance UID
    // become dark properties, so it can be coded again.
    auto set = AcquisitionMetadataObject::create(key);
    forEachItem(p, n, [&](std::uint16_t tag, const std::uint8_t* v, std::size_t len) {
      if (decodeInstanceUID(*set, tag, v, len)) return;
      set->setDarkProperty(grvn::darkPropertyKeyForTag(tag), Bytes(v, v + len));
    });
    return set;
  }

  template <class S, std::size_t N>
  static std::shared_ptr<S> decodeTyped(const ItemRow<S> (&rows)[N], const std::uint8_t* p, std::size_t n) {
    auto set = S::create();
    forEachItem(p, n, [&](std::uint16_t tag, const std::uint8_t* v, std::size_t len) {
      if (decodeInstanceUID(*set, tag, v, len)) return;
      decodeTypedItem(*set, rows, tag, v, len);
    });
    return set;
  }
};

// --- coder ---------------------------------------------------------------------

void putItem(Bytes& out, std::uint16_t tag, const Bytes& value) {
  // The length field has 16 bits, so the cast below would cut off a larger size and the items
  // after it would be misread.
  if (value.size() > 0xFFFF) throw assertion_failure("valid acquisition metadata item length");
  putU16(out, tag);
  putU16(out, static_cast<std::uint16_t>(value.size()));
  out.insert(out.end(), value.begin(), value.end());
}

template <class S, std::size_t N>
void encodeRows(const S& set, const ItemRow<S> (&rows)[N], Bytes& items) {
  for (const auto& row : rows) {
    // A property that is not set is left out altogether, so it is still unset after parsing.
    if (!row.has(set)) continue;
    Bytes value;
    row.encode(set, value);
    putItem(items, row.tag, value);
  }
}

class ModelCoder final : public MXFAcquisitionMetadataModelCoder {
 public:
  void encodeSets(std::vector<Bytes>& out, const std::vector<std::shared_ptr<MetadataRoot>>& sets) const override {
    // Collects into a local list and swaps at the end, so out keeps its old content if any set
    // throws; on success that content is replaced, not added to.
    std::vector<Bytes> coded;
    coded.reserve(sets.size());
    for (const auto& set : sets) {
      if (!set) throw assertion_failure("acquisition metadata set");
      coded.push_back(encodeSet(*set));
    }
    out.swap(coded);
  }

 private:
  static Bytes encodeSet(const MetadataRoot& set) {
    Bytes items;
    if (set.hasInstanceUID()) {
      const InstanceUID& uid = set.getInstanceUID();
      putItem(items, grvn::kInstanceUIDTag, Bytes(uid.begin(), uid.end()));
    }
    // Tells which tags the typed part has taken. It stays null for a general set, where only the
    // instance UID tag is barred.
    bool (*reserved)(std::uint16_t) = nullptr;
    if (const auto* camera = dynamic_cast<const CameraUnitMetadata*>(&set)) {
      encodeRows(*camera, kCameraUnitRows, items);
      reserved = [](std::uint16_t tag) { return isTypedTag(kCameraUnitRows, tag); };
    } else if (const auto* lens = dynamic_cast<const LensUnitMetadata*>(&set)) {
      encodeRows(*lens, kLensUnitRows, items);
      reserved = [](std::uint16_t tag) { return isTypedTag(kLensUnitRows, tag); };
    } else if (const auto* udam = dynamic_cast<const UserDefinedAcquisitionMetadata*>(&set)) {
      const KLVKey& identifier = udam->getUDAMSetIdentifier();
      // Written without a has check, unlike the table rows, so a user-defined set carries this
      // item each time.
      putItem(items, grvn::kUDAMSetIdentifierTag, Bytes(identifier.bytes.begin(), identifier.bytes.end()));
      encodeRows(*udam, kUserDefinedRows, items);
      reserved = [](std::uint16_t tag) {
        return tag == grvn::kUDAMSetIdentifierTag || isTypedTag(kUserDefinedRows, tag);
      };
    } else if (dynamic_cast<const ExifGPSMetadata*>(&set) != nullptr) {
      // ExifGPSMetadata is itself an AcquisitionMetadataObject, so it must be caught before the
      // general check below, which would let it through.
      throw assertion_failure("codable acquisition metadata set");
    } else if (dynamic_cast<const AcquisitionMetadataObject*>(&set) == nullptr) {
      throw assertion_failure("acquisition metadata set");
    }
    for (const KLVKey& key : set.getDarkPropertyKeys()) {
      const auto tag = grvn::darkPropertyTagOfKey(key);
      if (!tag) throw assertion_failure("dark property key with a local tag");
      // A clash would put two items with one tag into the set, and the parser would decode the
      // dark bytes as the typed property, replacing its value.
      if (*tag == grvn::kInstanceUIDTag || (reserved != nullptr && reserved(*tag)))
        throw assertion_failure("dark property tag distinct from the set's items");
      putItem(items, *tag, set.getDarkProperty(key));
    }
    if (items.size() > 0xFFFFFF) throw assertion_failure("valid acquisition metadata set length");
    // Within 0xFFFFFF the header is the key and a 4-byte length (0x83 ...).
    Bytes bytes;
    // 16 key bytes and 4 length bytes make the 20, so the buffer is allocated once.
    bytes.reserve(20 + items.size());
    grvn::appendKLVHeader(bytes, set.getSetKey(), items.size());
    bytes.insert(bytes.end(), items.begin(), items.end());
    return bytes;
  }
};

}  // namespace

// ModelParser has no data members and its parse is const, so one instance can serve any number of
// calls.
std::shared_ptr<MXFAcquisitionMetadataModelParser> createMXFAcquisitionMetadataModelParser() {
  return std::make_shared<ModelParser>();
}

std::shared_ptr<MXFAcquisitionMetadataModelCoder> createMXFAcquisitionMetadataModelCoder() {
  return std::make_shared<ModelCoder>();
}
