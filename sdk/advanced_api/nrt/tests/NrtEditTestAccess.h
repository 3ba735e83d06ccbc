// Reaches the edit queue, the store counter and the flush steps of a model,
// for the edit and flush suites.
#pragma once

#include "nrt/NrtMeta.h"

#include <boost/any.hpp>

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

class CNrtEditTestAccess {
 public:
  static corvel::CLIP_INFO& Block(CNrtMeta& meta, int i) { return meta.m_clipInfo[i]; }
  static std::deque<corvel::NRT_EDIT>& Edits(CNrtMeta& meta) { return meta.m_edits; }
  static std::map<std::int32_t, corvel::CLIP_INFO>& Stored(CNrtMeta& meta) { return meta.m_storedClipInfo; }
  static void SetNextStoreId(CNrtMeta& meta, std::int32_t id) { meta.m_nextStoreId = id; }
  static bool UpdateLastUpdate(CNrtMeta& meta, xercesc::DOMElement* root) { return meta.UpdateLastUpdate(root); }

  // The queue as (name, text) pairs; values that are not texts show as "<other>".
  static std::vector<std::pair<std::wstring, std::wstring>> Queue(CNrtMeta& meta) {
    std::vector<std::pair<std::wstring, std::wstring>> out;
    for (const auto& e : meta.m_edits) {
      const std::wstring* text = boost::any_cast<std::wstring>(&e.value);
      out.emplace_back(e.name, text ? *text : L"<other>");
    }
    return out;
  }
};
