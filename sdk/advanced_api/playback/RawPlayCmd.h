// What the kind players and their stages share about a request: the play
// command with its setting and playlist entries, the command kinds, the
// owner states, and the frame-order queue that keeps the sequence numbers of
// the read requests in the order the player issued them.
#pragma once

#include <fendrel/ColorParam.h>
#include <fendrel/MediaFormat.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

namespace corvel {
class IClip;
}

// Command kinds (_SRawPlayCmd::kind).
enum RAW_PLAY_CMD_KIND : std::int32_t {
  RAW_CMD_NONE = 0,
  RAW_CMD_READY = 1,            // Ready, ReadyClips while the stages are set up
  RAW_CMD_DISPLAY = 5,          // SetDisplaySetting, SetVideoScale
  RAW_CMD_DEBAYER = 6,          // SetDebayerSetting
  RAW_CMD_STOP = 7,             // Stop
  RAW_CMD_CUE = 8,              // Cueup
  RAW_CMD_FLIP = 9,             // SetFlipType
  RAW_CMD_COLOR = 10,           // SetColorSetting
  RAW_CMD_PLAY = 11,            // Play, PlayAll
  RAW_CMD_SPEED = 14,           // SetSpeed
  RAW_CMD_EDL_COLOR = 15,       // SetEDLParameters: playlist colour or flip
  RAW_CMD_EDL_ANAMORPHIC = 16,  // SetEDLParameters: playlist anamorphic ratio
  RAW_CMD_SHARPNESS = 17,       // SetSharpness
};

// States of a play command (_SRawPlayCmd::state).
enum RAW_PLAY_CMD_STATE : std::int32_t {
  RAW_CMD_STATE_QUEUED = 1,
  RAW_CMD_STATE_ISSUED = 2,  // a read request was issued for it
  RAW_CMD_STATE_SHOWN = 4,   // its first frame was shown
  RAW_CMD_STATE_DROPPED = 6,
};

// Flags of a play command (_SRawPlayCmd::flags).
enum : std::uint32_t {
  RAW_CMD_FLAG_REPLACED_STOP = 0x00000001,  // replaced a queued stop command
  RAW_CMD_FLAG_WAIT_DISPLAY = 0x10000000,   // a caller waits for it to be shown
};

// Owner states: the kind player's state word, written only by its command
// thread and read by every stage on each pass of its loop.
enum RAW_OWNER_STATE : std::int32_t {
  RAW_OWNER_IDLE = 0,       // nothing to read
  RAW_OWNER_STOPPED = 1,    // stopped, or the end was reached without loop
  RAW_OWNER_STILL = 2,      // the frame at the read position is to be read once
  RAW_OWNER_STILL_SENT = 3, // its read request has been issued
  RAW_OWNER_PLAYING = 4,
};

// One playlist entry of a setting.
struct _SRawPlayItem {
  ColorParam color;
  std::int32_t anamorphic = 0;  // ratio x 100
  corvel::FLIP_TYPE flip = corvel::FLIP_TYPE_NONE;
  std::int32_t sharpness = 0;
};

// The setting of a play command. Copies are deep.
struct _SRawPlaySetting {
  std::int32_t firstFrame = -1;  // -1: from the next frame
  std::int32_t lastFrame = 0;    // -1: unchanged
  std::uint32_t whiteBalance = 0;     // the clip's colour temperature (K)
  std::int32_t whiteBalanceMode = 0;  // the clip's auto-white-balance mode
  std::int32_t outputWidth = 0;
  std::int32_t outputHeight = 0;
  std::int32_t outputDepth = 0;  // 8 or 10
  std::uint32_t colorStamp = 0;
  std::int32_t anamorphic = 0;  // ratio x 100
  std::int32_t markerAspect = 0;
  std::int32_t markerTarget = 0;
  bool displayOutput = true;
  corvel::FLIP_TYPE flip = corvel::FLIP_TYPE_NONE;
  std::int32_t sdiOutputMode = 2;  // 1 or 2
  std::int32_t debayerQuality = 0;
  bool extraParam = false;
  ColorParam color;
  std::uint32_t markerLine[3] = {2, 1, 1};  // thickness, intensity, mask
  std::int32_t decodeSize = 0;              // the reduction code of VIDEO_SCALE
  float speed = 1.0f;                       // 0: keep the current speed
  std::int32_t currentItem = 0;
  bool singleClip = false;  // a clip made of chunk files
  bool reprepare = false;   // a playlist change needs the decoders prepared again
  std::vector<corvel::IClip*> clips;   // not owned
  std::vector<_SRawPlayItem> items;    // empty for a single clip
  std::int32_t sharpness = 0;
};

// A play command. The player keeps one as its current setting; each commit
// makes a copy that travels with the frames it causes. Kind, sequence number
// and setting are written before a copy is shared; state and flags change
// only under the command's lock.
struct _SRawPlayCmd {
  std::int32_t kind = RAW_CMD_NONE;
  std::int32_t state = 0;
  std::int32_t sequence = 0;  // of the first read request issued for it
  std::uint32_t flags = 0;
  _SRawPlaySetting setting;
  std::mutex lock;
  std::condition_variable cond;

  _SRawPlayCmd() = default;
  // Copies the fields; the copy gets its own lock and condition. The caller
  // holds whatever guards the source.
  _SRawPlayCmd(const _SRawPlayCmd& other);
  _SRawPlayCmd& operator=(const _SRawPlayCmd& other);

  // State 4 (shown); a caller waiting for it (RAW_CMD_FLAG_WAIT_DISPLAY) is
  // woken and the flag cleared.
  void MarkShown();
  // Sleeps while RAW_CMD_FLAG_WAIT_DISPLAY is set.
  void WaitShown();
};

// The frame-order queue: the sequence numbers of the read requests in issue
// order, shared by a player and all its stages. Each operation runs under
// the queue's own mutex, which a stage may take while it holds its queue
// mutex (never the other way round).
class CRawCtlMngSeq {
 public:
  static constexpr std::size_t kCapacity = 1000;

  // Appends n; beyond kCapacity numbers the oldest is dropped.
  void Push(std::int32_t n);
  // Removes the first entry equal to n, if any.
  void Remove(std::int32_t n);
  void Clear();

  // Where a number stands, for the in-order release of the display stages.
  enum class Place { Empty, Front, Later, Absent };
  // Front pops it.
  Place TakeIfFront(std::int32_t n);

  std::deque<std::int32_t> Snapshot() const;
  std::size_t Size() const;

 private:
  mutable std::mutex m_mutex;
  std::deque<std::int32_t> m_queue;
};
