/*
 * Holds two installed function pointers in atomics and calls through them. Each call loads its
 * pointer once, so the null test and the call use the same value even if a setter runs in between.
 */
#include "playback/PlayerClipQuery.h"

#include "nrt/NrtMeta.h"

#include <atomic>
#include <utility>

namespace {
std::atomic<PlayerClipQuery> g_query{nullptr};
std::atomic<PlayerMetaClipMaker> g_maker{nullptr};
}  // namespace

void SetPlayerClipQuery(PlayerClipQuery query) { g_query.store(query); }

void SetPlayerMetaClipMaker(PlayerMetaClipMaker maker) { g_maker.store(maker); }

bool QueryPlayerClip(corvel::IClip* clip, PlayerClipFacts* facts) {
  const PlayerClipQuery query = g_query.load();
  return query != nullptr && clip != nullptr && facts != nullptr && query(clip, facts);
}

boost::shared_ptr<corvel::IClipMeta> MakePlayerMetaClip(std::unique_ptr<CNrtMeta> meta) {
  const PlayerMetaClipMaker maker = g_maker.load();
  // The metadata passed in is destroyed here, because meta owns it.
  if (maker == nullptr) return {};
  return maker(std::move(meta));
}
