// A RAW clip as the K90 RAW frame reader sees it: one file, no chunk list.
#pragma once

#include "mxf/K90RawReader.h"

#include <cstdint>
#include <string>
#include <vector>

class KitClipSource : public IK90ClipSource {
 public:
  std::wstring path;
  std::uint32_t frames = 0;
  std::uint32_t start = 0;
  std::int32_t GetClipState(std::int32_t* s) override { return *s = 1, 0; }
  std::int32_t GetClipName(std::wstring* p) override { return *p = path, 0; }
  std::int32_t GetChunkList(std::vector<Chunk>* c) override { return c->clear(), 0; }
  const MxfPosInf* GetPosInf() override { return nullptr; }
  std::uint32_t GetDurationFrames() override { return frames; }
  std::uint32_t GetStartFrame() override { return start; }
};
