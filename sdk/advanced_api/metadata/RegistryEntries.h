// Registry entries of acquisition metadata: one item of a metadata set reached
// through text. An entry holds four operations on a set object (store from
// text, give as text, presence test, removal) and owns copies of everything
// it binds. The builders here bind typed members of the kit's set classes and
// dark properties of user-defined sets (raw bytes under the key of a 16-bit
// item tag).
//
// Entries catch nothing: what a converter, a typed dark-property read or the
// kit throws reaches the caller unchanged. set parses before it stores, so a
// text that does not parse leaves the item as it was.
#pragma once

#include "metadata/DarkPropertyValues.h"
#include "metadata/KLVKeys.h"
#include "metadata/ValueText.h"

#include "grvn/MetadataRoot.h"
#include "grvn/UserDefinedAcquisitionMetadata.h"

#include <cstdint>
#include <functional>
#include <locale>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace AcquisitionMetadataMappings {

template <class S>
struct PropertyMapping {
  // Parses the text and stores the value in the set object.
  std::function<void(const std::shared_ptr<S>&, const std::string&, const std::locale&)> set;
  // Reads the value and formats it.
  std::function<std::string(const std::shared_ptr<S>&, const std::locale&)> get;
  // Whether the set object holds the item.
  std::function<bool(const std::shared_ptr<S>&)> has;
  // Removes the item from the set object.
  std::function<void(const std::shared_ptr<S>&)> remove;
};

// Lookup registry: item name to entry; names compared byte by byte as
// unsigned characters (std::char_traits<char>), found without allocating.
template <class S>
using PropertyMappingTable = std::map<std::string, PropertyMapping<S>, std::less<>>;

// Ordered registry: (item name, entry) in writing order; a name may repeat.
template <class S>
using PropertyMappingList = std::vector<std::pair<std::string, PropertyMapping<S>>>;

// The entry of `name`, or nullptr when the registry has none.
template <class S>
const PropertyMapping<S>* findMapping(const PropertyMappingTable<S>& table, std::string_view name) {
  const auto it = table.find(name);
  return it == table.end() ? nullptr : &it->second;
}

// ---- Typed members ----

// Entry of a typed item from the set class's members and a converter pair.
// The converter's value type need only convert to and from the member's type
// (a signed 16-bit member may be bound through unsigned 16-bit converters).
template <class S, class M, class Parse, class Format>
PropertyMapping<S> makePropertyMapping(void (S::*setter)(const M&), const M& (S::*getter)() const,
                                       bool (S::*hasMember)() const, void (S::*removeMember)(), Parse parse,
                                       Format format) {
  PropertyMapping<S> m;
  m.set = [setter, parse](const std::shared_ptr<S>& p, const std::string& text, const std::locale& loc) {
    const M value = static_cast<M>(parse(text, loc));
    ((*p).*setter)(value);
  };
  m.get = [getter, format](const std::shared_ptr<S>& p, const std::locale& loc) -> std::string {
    return format(((*p).*getter)(), loc);
  };
  m.has = [hasMember](const std::shared_ptr<S>& p) { return ((*p).*hasMember)(); };
  m.remove = [removeMember](const std::shared_ptr<S>& p) { ((*p).*removeMember)(); };
  return m;
}

// The same with the default converters of the member's type.
template <class S, class M>
PropertyMapping<S> makePropertyMapping(void (S::*setter)(const M&), const M& (S::*getter)() const,
                                       bool (S::*hasMember)() const, void (S::*removeMember)()) {
  return makePropertyMapping(setter, getter, hasMember, removeMember, &fromString<M>, &toString<M>);
}

// ---- Dark properties ----

using UserDefinedMapping = PropertyMapping<UserDefinedAcquisitionMetadata>;

// Key of the dark property with item tag `tag`: 9C EF 38 E7 D8 04 25 C1 C3 D1,
// the tag most significant byte first, 9C AD 11 E0.
constexpr KLVKey darkPropertyKey(std::uint16_t tag) {
  return KLVKey(KLVKeyBytes{0x9C, 0xEF, 0x38, 0xE7, 0xD8, 0x04, 0x25, 0xC1, 0xC3, 0xD1,
                            static_cast<std::uint8_t>(tag >> 8), static_cast<std::uint8_t>(tag & 0xFF), 0x9C,
                            0xAD, 0x11, 0xE0});
}

// The four key-bound operations of a dark property of value type T.
template <class T>
struct DarkPropertyBindings {
  std::function<void(MetadataRoot&, const T&)> write;
  std::function<T(const MetadataRoot&)> read;
  std::function<bool(const MetadataRoot&)> has;
  std::function<void(MetadataRoot&)> remove;
};

// Front step: the bindings of the dark property under darkPropertyKey(tag).
template <class T>
DarkPropertyBindings<T> makeDarkPropertyBindings(std::uint16_t tag) {
  const KLVKey key = darkPropertyKey(tag);
  DarkPropertyBindings<T> b;
  b.write = [key](MetadataRoot& root, const T& value) { setDarkPropertyValue<T>(root, key, value); };
  b.read = [key](const MetadataRoot& root) { return getDarkPropertyValue<T>(root, key); };
  b.has = [key](const MetadataRoot& root) { return root.hasDarkProperty(key); };
  b.remove = [key](MetadataRoot& root) { root.removeDarkProperty(key); };
  return b;
}

// Back step: the entry from the four bindings and a converter pair.
template <class T, class Write, class Read, class Has, class Remove, class Parse, class Format>
UserDefinedMapping bindDarkPropertyMapping(Write write, Read read, Has hasBinding, Remove removeBinding, Parse parse,
                                           Format format) {
  using S = UserDefinedAcquisitionMetadata;
  UserDefinedMapping m;
  m.set = [write, parse](const std::shared_ptr<S>& p, const std::string& text, const std::locale& loc) {
    const T value = static_cast<T>(parse(text, loc));
    write(static_cast<MetadataRoot&>(*p), value);
  };
  m.get = [read, format](const std::shared_ptr<S>& p, const std::locale& loc) -> std::string {
    return format(read(static_cast<const MetadataRoot&>(*p)), loc);
  };
  m.has = [hasBinding](const std::shared_ptr<S>& p) { return hasBinding(static_cast<const MetadataRoot&>(*p)); };
  m.remove = [removeBinding](const std::shared_ptr<S>& p) { removeBinding(static_cast<MetadataRoot&>(*p)); };
  return m;
}

// Entry of the dark property with item tag `tag` and value type T (any type
// decodeDarkPropertyValue knows), with the given converters.
template <class T, class Parse, class Format>
UserDefinedMapping makeDarkPropertyMapping(std::uint16_t tag, Parse parse, Format format) {
  auto b = makeDarkPropertyBindings<T>(tag);
  return bindDarkPropertyMapping<T>(std::move(b.write), std::move(b.read), std::move(b.has), std::move(b.remove),
                                    std::move(parse), std::move(format));
}

// The same with the default converters of T.
template <class T>
UserDefinedMapping makeDarkPropertyMapping(std::uint16_t tag) {
  return makeDarkPropertyMapping<T>(tag, &fromString<T>, &toString<T>);
}

// ---- Required items ----

// The set identifier of a user-defined set is always there: has answers true,
// remove refuses with "cannot remove required property" and changes nothing.
bool hasRequiredProperty(const std::shared_ptr<UserDefinedAcquisitionMetadata>& set);
[[noreturn]] void removeRequiredProperty(const std::shared_ptr<UserDefinedAcquisitionMetadata>& set);

}  // namespace AcquisitionMetadataMappings
