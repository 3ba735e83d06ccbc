// Helpers of the registry tests: the record writers' locale, hexadecimal
// bytes, failure texts, and per-item tables that set each item of an ordered
// registry from text and check the stored value and the text written back.
#pragma once

#include "metadata/AcquisitionRecord.h"
#include "FailureOf.h"
#include "metadata/AcquisitionRegistries.h"
#include "metadata/UserDefinedRegistries.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace regtest {

inline const std::locale& writerLocale() {
  static const std::locale loc = acquisitionRecordLocale();
  return loc;
}

inline std::string hex(const std::vector<std::uint8_t>& bytes) {
  std::string out;
  char buf[3];
  for (auto b : bytes) {
    std::snprintf(buf, sizeof buf, "%02X", b);
    out += buf;
  }
  return out;
}

inline std::string hexKey(const KLVKey& k) { return hex(std::vector<std::uint8_t>(k.bytes.begin(), k.bytes.end())); }

// What `f` fails with (FailureOf.h): the condition of the assertion failure.

// One item of an ordered registry.
//   name:    XML item name, in registry order.
//   key:     where the stored value is read: the canonical name in the set's
//            lookup registry (default text form), "#TTTT" for the bytes of the
//            dark property with tag TTTT (hexadecimal), "@version" or
//            "@identifier" for the user-defined set's own members (hex).
//   text:    text set through the ordered registry; nullptr for an item
//            without a text-to-value direction, which is set through the
//            lookup registry from `stored` instead.
//   stored:  the value the set then holds, in the form of `key`.
//   written: what the ordered registry's get gives back.
struct ItemRow {
  const char* name;
  const char* key;
  const char* text;
  const char* stored;
  const char* written;
};

template <class S>
std::string storedValue(const std::shared_ptr<S>& set, const AcquisitionMetadataMappings::PropertyMappingTable<S>* table,
                        const std::string& key) {
  if (key.rfind('#', 0) == 0) {
    const auto tag = static_cast<std::uint16_t>(std::stoul(key.substr(1), nullptr, 16));
    return hex(set->getDarkProperty(AcquisitionMetadataMappings::darkPropertyKey(tag)));
  }
  if constexpr (std::is_same_v<S, UserDefinedAcquisitionMetadata>) {
    if (key == "@version") {
      const std::uint16_t v = set->getUDAMSetVersion();
      return hex({static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v & 0xFF)});
    }
    if (key == "@identifier") {
      return hexKey(set->getUDAMSetIdentifier());
    }
  }
  const auto* m = table ? AcquisitionMetadataMappings::findMapping(*table, key) : nullptr;
  if (m == nullptr) {
    ADD_FAILURE() << "no lookup entry " << key;
    return "";
  }
  return m->get(set, std::locale::classic());
}

template <class S>
std::vector<std::string> namesOf(const AcquisitionMetadataMappings::PropertyMappingList<S>& list) {
  std::vector<std::string> names;
  for (const auto& [name, mapping] : list) {
    names.push_back(name);
  }
  return names;
}

// Sets every row in order, checks the stored value and the written text,
// then walks the fully populated set: the walk gives every row, in order,
// duplicates included. Returns the populated set.
template <class S>
std::shared_ptr<S> populateAndCheck(const AcquisitionMetadataMappings::PropertyMappingList<S>& list,
                                    const AcquisitionMetadataMappings::PropertyMappingTable<S>* table,
                                    const std::vector<ItemRow>& rows) {
  const std::locale& loc = writerLocale();
  std::vector<std::string> expectedNames;
  for (const auto& r : rows) {
    expectedNames.emplace_back(r.name);
  }
  EXPECT_EQ(namesOf(list), expectedNames);
  EXPECT_EQ(list.size(), rows.size());

  auto set = std::make_shared<S>();
  if (list.size() != rows.size()) {
    return set;
  }
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const ItemRow& r = rows[i];
    const auto& mapping = list[i].second;
    if (r.text != nullptr) {
      mapping.set(set, r.text, loc);
    } else {
      AcquisitionMetadataMappings::findMapping(*table, r.key)->set(set, r.stored, std::locale::classic());
    }
    EXPECT_TRUE(mapping.has(set)) << r.name;
    EXPECT_EQ(storedValue(set, table, r.key), r.stored) << r.name << " from " << (r.text ? r.text : "(lookup)");
    EXPECT_EQ(mapping.get(set, loc), r.written) << r.name;
  }
  const auto group = BuildAcquisitionRecordGroup("group", set, list, loc);
  std::vector<AcquisitionRecordItem> expected;
  for (const auto& r : rows) {
    expected.push_back({r.name, r.written});
  }
  EXPECT_EQ(group.items, expected);
  return set;
}

// The entry at `index` of an ordered registry, checked to carry `name`.
template <class S>
const AcquisitionMetadataMappings::PropertyMapping<S>& entry(
    const AcquisitionMetadataMappings::PropertyMappingList<S>& list, std::size_t index, const std::string& name) {
  EXPECT_LT(index, list.size());
  EXPECT_EQ(list.at(index).first, name);
  return list.at(index).second;
}

}  // namespace regtest
