// Shared set-up steps of the decoder and the adjuster.
#pragma once

#include <memory>
#include <string>

#include "Develop.h"

namespace tolvane_dev::detail {

// Fills the plane part of an attribute record for a picture of format/size.
// Fails when a plane would not fit a 32-bit byte count.
int32_t describeOutput(uint32_t format, Size size, RawDevAttribute2* a, std::string* why);

// Checks an output size.
int32_t checkOutputSize(Size s, std::string* why);

// Geometry of a source picture (display aspect from `shape` and the squeeze)
// in the output, with flips and markers.
Geometry makeGeometry(Size source, Size shape, double squeeze, Size output, uint32_t origin,
                      const RawDevControlResizer& rs, float lineLevel, float maskLevel);

// Keeps one pool per object; replaced when the thread count changes.
void ensurePool(std::unique_ptr<ThreadPool>& pool, uint32_t threads);

// The colour side both engines (the decoder and the adjuster) keep: the
// resizer and colour records of the last initialisation, the encoder and
// colour pipeline compiled from the colour record, the worker pool, the
// developer, the output origin and the marker levels.
struct ColourEngine {
  ErrorState err;
  bool initialized = false;
  RawDevControlResizer resizer{};
  RawDevControlColorConv colour{};
  ColourPipeline pipe;
  Encoder enc;
  std::unique_ptr<ThreadPool> pool;
  Developer developer;
  uint32_t origin = 0;
  float lineLevel = 0.0f, maskLevel = 0.0f;

  // The common end of an initialisation whose records the engine resolved
  // to an output size: checks the output format at that size, compiles the
  // encoder and pipeline, starts `threads` workers (0: one per processor),
  // then takes the records and is initialised. A failure leaves the state as
  // it was and answers err.fail's code ("<op>: <why>").
  int32_t start(const char* op, uint32_t threads, uint32_t outputOrigin, const RawDevControlResizer& rs,
                const RawDevControlColorConv& col, Size output);
  // Compiles the encoder and pipeline of a new colour record (its other
  // checks are the engine's) and takes it.
  int32_t recompile(const char* op, const RawDevControlColorConv& col);
  void stop();
  int32_t setOutputOrigin(ORIGIN o);
  int32_t setMarkerSetting(float level1, float level2);
};

}  // namespace tolvane_dev::detail
