// Converter nodes: between the video reader and the video writer of a
// transcode graph they turn each frame into the writer's format through a
// converter (Converter.h); CNodeAudioConvert turns mono audio planes into
// interleaved channel pairs.
//
// The format link gives a converter node its output format (the writer's,
// NegotiateFormat) and then its input format (the reader's, SetFormat),
// which sets the converter up and initialises the library. Process may run
// for several frames at once; the library call runs under the node's mutex.
#pragma once

#include "pipeline/Converter.h"
#include "pipeline/Graph.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

class CNodeSeqReader;

class CNodeConvertBase : public CNodeBase {
 public:
  corvel::RESULT Finalize() override;
  corvel::RESULT Process(const std::uint64_t* frame) override;
  // Cancels the pool so that no frame waits for a buffer.
  void Cancel() override;
  bool GetFormat(VideoFrameFormat* out) override;
  // Takes the writer's format as the output; log-encoded outputs are
  // written in full range.
  bool NegotiateFormat(VideoFrameFormat* format) override;
  void SetBufferPool(IBufPool* pool) override;

  const VideoFrameFormat& OutputFormat() const { return m_output; }
  const VideoFrameFormat& InputFormat() const { return m_input; }
  ITolvane* Converter() const { return m_converter.get(); }
  // The reader whose pictures come in: an image sequence's planes hold
  // codes of its depth widened to 16 bits, and have that depth's video
  // levels. Without one the input's levels are its own depth's.
  void ReadCodeBitsFrom(CNodeSeqReader* reader) { m_codeSource = reader; }
  // Replaces the converter (tests).
  void SetConverter(std::shared_ptr<ITolvane> converter) { m_converter = std::move(converter); }

 protected:
  // Stores the property and makes the converter; 0 or 0x80000001.
  corvel::RESULT Begin(IGraphProperty* property, std::shared_ptr<ITolvane> converter);
  // Algorithm S for the decoded-picture converters.
  bool SetUpColourOnly(const VideoFrameFormat* format, const char* failText, const char* failCodeText);

  std::mutex m_mutex;
  std::shared_ptr<ITolvane> m_converter;
  VideoFrameFormat m_input;
  VideoFrameFormat m_output;
  IGraphProperty* m_property = nullptr;
  std::atomic<IBufPool*> m_pool{nullptr};
  CNodeSeqReader* m_codeSource = nullptr;
};

class CNodeConvertCodec : public CNodeConvertBase {
 public:
  corvel::RESULT Initialize(IGraphProperty* property) override;
  bool SetFormat(const VideoFrameFormat* format) override;
};

class CNodeConvertSeq : public CNodeConvertBase {
 public:
  corvel::RESULT Initialize(IGraphProperty* property) override;
  bool SetFormat(const VideoFrameFormat* format) override;
};

class CNodeConvertRaw : public CNodeConvertBase {
 public:
  corvel::RESULT Initialize(IGraphProperty* property) override;
  bool SetFormat(const VideoFrameFormat* format) override;
};

class CNodeAudioConvert : public CNodeBase {
 public:
  // Pairs planes 2i and 2i+1 into plane i; an odd last plane is paired with
  // silence.
  corvel::RESULT Process(const std::uint64_t* frame) override;
};

// The engine's clip object answers the clip's recorded colour temperature;
// the host installs the query. Without it (or for another clip object) the
// RAW converter refuses the clip and the others take 5500.
using EngineClipWhiteBalance = bool (*)(corvel::IClip* clip, std::int32_t* kelvin);
void SetEngineClipWhiteBalance(EngineClipWhiteBalance query);
