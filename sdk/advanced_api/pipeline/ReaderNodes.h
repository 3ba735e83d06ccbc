// Reader nodes: the sources of the transcode graphs. Each opens the clip's
// media in Initialize and publishes one buffer per frame on its output edge.
//
//   CNodeRawReader       camera RAW clips                 edge 0: CBufVideoRaw, 1: CBufAudioRaw
//   CNodeSeqReader       DPX / TIFF / OpenEXR sequences   edge 0: CBufVideo
//   CNodeSeqAudioReader  the sequence's companion WAVs    edge 0: CBufAudioMXF
//   CNodeMXFAudioReader  sound elements of an MXF clip    edge 0: CBufAudioMXF
//   CNodeFileIOReader    codec MXF and ProRes video       edge 0: CBufVideoFileIO
//   CNodeFileIOAudioReader  ProRes sound                  edge 0: CBufAudio
//
// Several frame threads may call Process of one node at once: the sequence
// reader and the file-I/O instances are used under their node's lock, the
// MXF reads under the context's, and the WAV reader locks itself.
#pragma once

#include "pipeline/Graph.h"

#include <fendrel/Timecode.h>

#include "grvn/KLVHandlers.h"

#include <kelfileio/KelFileIO.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CK90RawReader;
class CQuarroApiObj;
class CQuarroSymbol;
class CSeqReader;
class IK90ClipSource;
class SeqAudioReader;
class GRVNDefaultBuffer;
class GRVNMasterMetadata;
class GRVNRandomReader;

// The time code word a reader stamps on a frame: the BCD time code of
// `frame`; above 30 frames per second the frames field carries the pair
// count with a second-of-pair flag (0x8000, at 50 0x80000000); drop-frame
// modes set 0x40.
std::int32_t FrameTimecodeWord(std::uint64_t frame, corvel::FRAMEMODE mode);

// The engine's clip object as the RAW frame reader's clip; the host installs
// the query. Null for another clip object (and without a query).
using K90ClipSourceOf = IK90ClipSource* (*)(corvel::IClip* clip);
void SetK90ClipSourceOf(K90ClipSourceOf query);

class CNodeRawReader : public CNodeBase {
 public:
  CNodeRawReader();
  ~CNodeRawReader() override;
  corvel::RESULT Initialize(IGraphProperty* property) override;
  corvel::RESULT Finalize() override;
  // Video to output 0 (when wired), audio to output 1 (when there is one).
  corvel::RESULT Process(const std::uint64_t* frame) override;
  bool NegotiateFormat(VideoFrameFormat* format) override;
  // The clip file that could not be read and why.
  void GetReadFailureCause(std::vector<std::wstring>* causes) override { m_failureCause.AppendTo(causes); }

 private:
  std::shared_ptr<CK90RawReader> m_reader;
  std::int64_t m_startFrame = 0;
  VideoFrameFormat m_format;
  AudioFrameFormat m_audioFormat;
  std::wstring m_path;  // the clip file
  FailureCause m_failureCause;
};

class CNodeSeqReader : public CNodeBase {
 public:
  CNodeSeqReader();
  ~CNodeSeqReader() override;
  corvel::RESULT Initialize(IGraphProperty* property) override;
  corvel::RESULT Finalize() override { return 0; }  // the reader stays until destruction
  corvel::RESULT Process(const std::uint64_t* frame) override;
  bool NegotiateFormat(VideoFrameFormat* format) override;
  // The frame file that could not be read and why.
  void GetReadFailureCause(std::vector<std::wstring>* causes) override { m_failureCause.AppendTo(causes); }

  const VideoFrameFormat& Format() const { return m_format; }
  // The depth of the codes the pictures hold widened to 16 bits
  // (CSeqReader::GetCodeBits); 16 before Initialize.
  std::uint32_t GetCodeBits();

 private:
  std::mutex m_readMutex;  // one GetFrame at a time on the reader
  std::shared_ptr<CSeqReader> m_reader;
  FailureCause m_failureCause;
  std::int64_t m_startFrame = 0;
  std::uint64_t m_startTimecode = 0;
  corvel::FRAMEMODE m_frameMode = corvel::FRAMEMODE_NONE;
  VideoFrameFormat m_format;
  AudioFrameFormat m_audioFormat;
  // The frames' pictures, reused once the stages after let them go.
  std::unique_ptr<CBufVideoRecycler> m_pictures;
};

class CNodeSeqAudioReader : public CNodeBase {
 public:
  CNodeSeqAudioReader();
  ~CNodeSeqAudioReader() override;
  corvel::RESULT Initialize(IGraphProperty* property) override;
  corvel::RESULT Finalize() override;
  corvel::RESULT Process(const std::uint64_t* frame) override;

 private:
  std::shared_ptr<SeqAudioReader> m_reader;
  std::int64_t m_startFrame = 0;
  AudioFrameFormat m_format;
};

// Collects the sound elements of the content package the reader reads, one
// slot per sound element the header announces. Every package starts with
// empty slots; elements beyond the announced count are skipped.
class MXFHandler : public GRVNDefaultHandler {
 public:
  void model(const std::shared_ptr<MetadataRoot>& root) override;
  void startContentPackage(std::int64_t editUnit) override;
  bool filter(const KLVKey& key) override;
  std::uint8_t* elementBuffer(const KLVKey& key, std::uint64_t length) override;
  void endElement(const KLVKey& key, std::uint64_t length) override;

  const std::vector<std::shared_ptr<GRVNDefaultBuffer>>& Slots() const { return m_slots; }
  std::shared_ptr<GRVNMasterMetadata> Master() const { return m_master; }

 private:
  std::vector<std::shared_ptr<GRVNDefaultBuffer>> m_slots;
  std::shared_ptr<GRVNMasterMetadata> m_master;
  std::uint32_t m_index = 0;
};

// The MXF reading of one audio reader node: stream, handler and the kit's
// random reader, used under the mutex.
struct MxfAudioContext {
  std::mutex mutex;
  std::shared_ptr<std::ifstream> stream;
  std::shared_ptr<MXFHandler> handler;
  std::shared_ptr<GRVNRandomReader> reader;

  ~MxfAudioContext();
  // Opens the file and parses its header metadata; the kit's errors are
  // thrown.
  void Open(const std::wstring& path);
  // The sound elements of one content package, each missing element as
  // silence as long as its siblings. The kit's errors are thrown.
  std::vector<std::shared_ptr<GRVNDefaultBuffer>> Read(std::int64_t position);
};

class CNodeMXFAudioReader : public CNodeBase {
 public:
  CNodeMXFAudioReader();
  ~CNodeMXFAudioReader() override;
  corvel::RESULT Initialize(IGraphProperty* property) override;
  corvel::RESULT Finalize() override;
  corvel::RESULT Process(const std::uint64_t* frame) override;

 private:
  std::shared_ptr<MxfAudioContext> m_context;
  std::int64_t m_startFrame = 0;
  AudioFrameFormat m_format;
  // Channels interleaved in one sound element (several in files of other
  // makers); each is handed on as a plane of its own.
  std::uint32_t m_channelsPerElement = 1;
};

// The file-I/O library the two file-I/O readers take their instances from:
// the process's (null) or, for tests, one loaded from elsewhere.
void SetFileIOSymbol(CQuarroSymbol* symbol);

class CNodeFileIOReader : public CNodeBase {
 public:
  CNodeFileIOReader();
  ~CNodeFileIOReader() override;
  corvel::RESULT Initialize(IGraphProperty* property) override;
  corvel::RESULT Finalize() override;
  corvel::RESULT Process(const std::uint64_t* frame) override;
  bool NegotiateFormat(VideoFrameFormat* format) override;
  // The clip file that could not be read and why.
  void GetReadFailureCause(std::vector<std::wstring>* causes) override { m_failureCause.AppendTo(causes); }

  const VideoFrameFormat& Format() const { return m_format; }

 private:
  std::mutex m_readMutex;  // one read at a time on the instance
  std::shared_ptr<CQuarroApiObj> m_api;
  std::int64_t m_startFrame = 0;
  std::uint64_t m_startTimecode = 0;
  corvel::FRAMEMODE m_frameMode = corvel::FRAMEMODE_NONE;
  VideoFrameFormat m_format;
  std::wstring m_path;  // the clip file
  FailureCause m_failureCause;
};

class CNodeFileIOAudioReader : public CNodeBase {
 public:
  // Samples of one frame the scratch buffer holds for each channel.
  static constexpr std::uint32_t kMaxSamples = 2002;

  CNodeFileIOAudioReader();
  ~CNodeFileIOAudioReader() override;
  corvel::RESULT Initialize(IGraphProperty* property) override;
  corvel::RESULT Finalize() override;
  corvel::RESULT Process(const std::uint64_t* frame) override;

  std::int32_t Channels() const { return m_info.channels; }

 private:
  std::mutex m_readMutex;
  std::shared_ptr<CQuarroApiObj> m_api;
  KelAudioInfo m_info;
  std::int64_t m_startFrame = 0;
  AudioFrameFormat m_format;
};
