/*
 * Keeps one process-wide table of the functions that make kind players and maps codec types to
 * kinds; a reader gets a copy made under the table's lock, so the factory itself runs without that
 * lock.
 */
#include "playback/PlayerFactory.h"

#include <array>
#include <mutex>
#include <utility>

namespace {

struct FactoryTable {
  std::mutex mutex;
  std::array<PlayerFactory, 3> entries{PlayerFactory(&CreateRawPlayer), PlayerFactory(&CreateQuarroPlayer),
                                           PlayerFactory(&CreateSeqPlayer)};
};

FactoryTable& Table() {
  static FactoryTable table;
  return table;
}

// A negative kind wraps to a huge index here, which at() in the callers rejects with
// std::out_of_range.
std::size_t Index(PlayerKind kind) { return static_cast<std::size_t>(kind); }

}  // namespace

PlayerFactory GetPlayerFactory(PlayerKind kind) {
  FactoryTable& t = Table();
  std::lock_guard guard(t.mutex);
  return t.entries.at(Index(kind));
}

PlayerFactory SetPlayerFactory(PlayerKind kind, PlayerFactory factory) {
  FactoryTable& t = Table();
  std::lock_guard guard(t.mutex);
  return std::exchange(t.entries.at(Index(kind)), std::move(factory));
}

std::optional<PlayerKind> PlayerKindOfCodec(std::int32_t codec) {
  if ((codec >= 5 && codec <= 8) || (codec >= 11 && codec <= 17)) return PlayerKind::Raw;
  if (codec == 9 || codec == 10 || codec == 18) return PlayerKind::Quarro;
  if (codec >= 20 && codec <= 22) return PlayerKind::Seq;
  return std::nullopt;
}
