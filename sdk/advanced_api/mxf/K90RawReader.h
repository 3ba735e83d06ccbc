// CK90RawReader: reads the coded frames and the sound of a K90 RAW clip
// straight from its MXF file or chunk files, one content package per frame,
// on a reader thread of its own, into a small pool of page-aligned buffers.
// Callers get buffer items that point into a buffer without copying; an item
// holds its buffer until it is released (or destroyed).
#pragma once

#include <fendrel/Timecode.h>
#include "mxf/K90File.h"
#include "mxf/MxfValidator.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// What the reader asks of a clip.
class IK90ClipSource {
 public:
  // One chunk file: path and start and end time codes.
  struct Chunk {
    std::wstring path;
    corvel::CTimecode start;
    corvel::CTimecode end;
  };

  virtual ~IK90ClipSource() = default;
  // 1 or 64: a single-file clip; any other value: a chunked clip.
  virtual std::int32_t GetClipState(std::int32_t* state) = 0;
  virtual std::int32_t GetClipName(std::wstring* path) = 0;
  virtual std::int32_t GetChunkList(std::vector<Chunk>* chunks) = 0;
  // The clip's cached position record, or null when its validation failed.
  virtual const MxfPosInf* GetPosInf() = 0;
  virtual std::uint32_t GetDurationFrames() = 0;
  virtual std::uint32_t GetStartFrame() = 0;
};

// Marks a frame that is none.
inline constexpr std::int64_t kK90NoFrame = 2147483647;

struct K90ChunkFile {
  std::wstring path;
  MxfPosInf posInf{};
  std::unique_ptr<CK90File> file;  // null until opened
  std::int64_t firstFrame = kK90NoFrame;
  std::int64_t lastFrame = kK90NoFrame;
  std::uint32_t sectorSize = 0;  // 0: unbuffered reading not possible
};

// The wake state of a reader thread, shared with the buffers so that a
// buffer released after its reader is gone touches nothing freed.
struct K90WakeState {
  std::mutex lock;
  std::condition_variable cv;
  bool readWake = true;
  bool stop = false;
};

// One buffer of the pool and the read that fills it.
struct K90RdCmd {
  static constexpr int kIdle = 0, kReading = 4, kDone = 6, kFailed = 7;

  int state = kIdle;
  std::int64_t frame = kK90NoFrame;
  K90AlignedBuffer buffer;
  std::size_t bufferSize = 0;
  std::uint32_t headOffset = 0;
  std::uint32_t tailSlack = 0;
  std::uint64_t bytesRead = 0;

  std::mutex lock;  // guards the use count and its holders
  int useCount = 0;
  std::vector<std::thread::id> holders;  // the thread that took each use
  std::shared_ptr<K90WakeState> wake;   // woken when the use count drops to 0

  void TakeUse(std::thread::id holder);     // under `lock`
  void DropUse(std::thread::id holder);     // takes `lock`; wakes the reader at 0
};

// Base of the buffer items: holds at most one use of one buffer.
class CK90BufItem {
 public:
  CK90BufItem() = default;
  virtual ~CK90BufItem();
  CK90BufItem(const CK90BufItem&) = delete;
  CK90BufItem& operator=(const CK90BufItem&) = delete;

  // Drops the item's hold; the buffer may then be read into again.
  void Release();
  bool IsHolding() const { return m_cmd != nullptr; }

 private:
  friend class CK90RawReader;
  std::shared_ptr<K90RdCmd> m_cmd;
  std::thread::id m_holder;
};

class CK90BufItemA;

// Video item: the picture element's value of one frame.
class CK90BufItemV : public CK90BufItem {
 public:
  explicit CK90BufItemV(CK90BufItemA* audio = nullptr) : m_audio(audio) {}

  std::int32_t m_frame = -1;
  std::uint32_t m_timecode = 0;  // the system item's user time stamp word
  const std::uint8_t* m_data = nullptr;
  std::uint32_t m_size = 0;
  CK90BufItemA* m_audio;  // filled with the same frame's sound when set
};

// Audio item: one pointer and byte count per channel.
class CK90BufItemA : public CK90BufItem {
 public:
  static constexpr std::uint32_t kCapacity = 16;

  const std::uint8_t* GetChannelData(std::uint32_t channel) const {
    return channel < kCapacity ? m_channelData[channel] : nullptr;
  }

  std::int32_t m_frame = -1;
  std::uint32_t m_capacity = kCapacity;
  std::uint32_t m_channels = 0;
  const std::uint8_t* m_channelData[kCapacity]{};
  std::uint32_t m_channelBytes[kCapacity]{};
};

// The start of a frame's picture element read straight into the caller's
// buffer; grown and refilled by CK90RawReader::ReadFramePartial.
struct K90PartialRead {
  std::uint64_t fileStart = 0;  // file offset of the buffer's first byte
  std::uint64_t fileEnd = 0;    // file offset just past the valid bytes; 0 when empty
  std::uint32_t headOffset = 0; // the picture value inside the buffer
  std::uint32_t length = 0;     // bytes wanted
  std::uint32_t capacity = 0;
  std::int32_t frame = -1;
  K90AlignedBuffer buffer;

  const std::uint8_t* data() const { return buffer.get() + headOffset; }
};

class CK90RawReader {
 public:
  CK90RawReader();
  ~CK90RawReader();
  CK90RawReader(const CK90RawReader&) = delete;
  CK90RawReader& operator=(const CK90RawReader&) = delete;

  // Opens a clip (closing the previous one) with a pool of `bufferCount`
  // buffers.
  bool OpenFileEx(IK90ClipSource* clip, std::uint32_t bufferCount);
  bool CloseFiles();
  // The chunk entry of a clip frame, or null. The entry stays valid until the
  // files are closed.
  const K90ChunkFile* GetFrameInfo(std::int64_t frame);
  // Reads one frame into `video` (and its audio item, when it names one).
  bool ReadFrame(std::int64_t frame, CK90BufItemV* video);
  // Reads the first `length` bytes of a frame's picture value (128 when 0)
  // into `record`, reading only what it does not hold yet.
  bool ReadFramePartial(std::int64_t frame, std::uint32_t length, K90PartialRead& record);

  static std::uint32_t GetSectorSize(const std::wstring& path) { return GetK90SectorSize(path); }

  // State for tests and diagnostics.
  std::uint32_t GetClipSectorSize() const { return m_sectorSize; }
  std::size_t GetBufferSize() const { return m_bufferSize; }
  std::uint64_t GetReadCount() const { return m_reads.load(); }

 private:
  static constexpr int kReqIdle = 0, kReqPosted = 2, kReqReading = 4, kReqDone = 6, kReqFailed = 7,
                       kReqExited = 8;

  bool AddChunk(const std::wstring& path, const MxfPosInf* posInf, std::int64_t firstFrame, std::int64_t count);
  bool AllocBuffers(std::size_t size, std::uint32_t count);
  const K90ChunkFile* FindFrame(std::int64_t frame);  // under the file lock
  std::shared_ptr<K90RdCmd> RunUsrCmd();              // under the buffer and request locks
  void RunRead();
  void ReadThread();
  bool FillItems(CK90BufItemV* video);  // under the request lock
  void WakeReader();
  void CloseFilesLocked();

  // File lock: opened flag, clip values and the chunk list.
  std::mutex m_fileLock;
  bool m_opened = false;
  std::int64_t m_startFrame = 0;
  std::int64_t m_duration = 0;
  std::vector<K90ChunkFile> m_chunks;
  std::uint32_t m_sectorSize = 0;
  std::size_t m_bufferSize = 0;

  // Buffer lock: the pool.
  std::mutex m_bufferLock;
  std::vector<std::shared_ptr<K90RdCmd>> m_cmds;
  std::size_t m_poolBufferSize = 0;
  std::uint32_t m_poolSectorSize = 0;
  std::atomic<std::uint64_t> m_reads{0};  // content packages read from files

  // Request lock: the request and its done condition.
  mutable std::mutex m_requestLock;
  std::condition_variable m_requestDone;
  std::int64_t m_requestFrame = 0;
  int m_requestState = kReqIdle;
  std::shared_ptr<K90RdCmd> m_current;
  std::thread::id m_requester;

  std::shared_ptr<K90WakeState> m_wake;
  std::thread m_thread;
};
