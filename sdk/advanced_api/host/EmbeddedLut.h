// The LUT registry entry of a clip's embedded look LUT. The one owner of that
// entry: it registers the LUT under the clip's display name and the LUT's
// name as block 0 of the clip's metadata gives them, remembers both, and
// removes exactly that entry again (at the latest when it goes away).
#pragma once

#include <fendrel/ClipInfo.h>

#include <optional>
#include <string>
#include <utility>

class CEmbeddedLut {
 public:
  CEmbeddedLut() = default;
  ~CEmbeddedLut();
  CEmbeddedLut(const CEmbeddedLut&) = delete;
  CEmbeddedLut& operator=(const CEmbeddedLut&) = delete;

  // Registers the LUT of `block` when it has one. An entry this object holds
  // under other names is removed first; the same names are kept as they are.
  // Nothing is held when the registry refuses the LUT (a malformed block, or
  // the names already registered by someone else).
  void Register(const corvel::CLIP_INFO& block);
  // Removes the entry this object registered; nothing when it holds none.
  void Remove();
  // The clip name and LUT name of the entry held, if any.
  const std::optional<std::pair<std::wstring, std::wstring>>& Held() const { return m_held; }

 private:
  std::optional<std::pair<std::wstring, std::wstring>> m_held;
};
