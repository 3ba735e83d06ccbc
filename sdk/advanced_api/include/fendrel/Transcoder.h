// The export interface: ITranscoder, one export job, handed out by the local
// host (ILocalHost::CreateTranscoder) and released through
// ILocalHost::DeleteTranscoder.
//
//   corvel::ITranscoder* t = nullptr;
//   host->CreateTranscoder(&t);
//   corvel::TRANSCODE_PARAM job;            // outputs, colour, writer settings
//   t->Prepare(&clip, &job);                // creates the writers and the graph
//   t->SetStateListener(&listener);         // required before Start
//   corvel::TRANSCODE_RANGE range{clip, first, last};
//   corvel::TRANSCODE_OPTION option;        // duplicate-file policy
//   corvel::CTranscodeResult result;
//   t->Start(&range, &option, &result);     // returns at once
//   ... the listener sees state 1, progress, and 6 (done), 5 or 7 ...
//   host->DeleteTranscoder(t);
//
// A transcoder runs one job; use a new one for the next. The listener is
// called on the engine's threads while the transcoder holds its own lock: it
// must not call Cancel, Pause, Resume or IsRunning from inside a
// notification, but hand the event to a thread of its own. The caller owns
// the job record (read only during Prepare), the range's clip, the result and
// the listener; the last three must outlive the job.
#pragma once

#include "Base.h"
#include "FendrelExport.h"
#include "ResultCodes.h"
#include "Structure.h"
#include "TranscodeParam.h"
#include "TranscodeResult.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace corvel {

class IClip;

// Frame range of a job: frames first..last (inclusive) counted from the
// clip's first frame. The clip pointer comes first, so a pointer to the range
// also serves as the IClip* const* that Prepare and IsSupported take.
struct FENDREL_API TRANSCODE_RANGE {
  IClip* clip = nullptr;
  std::uint64_t first = 0;
  std::uint64_t last = 0;
};

static_assert(std::is_standard_layout_v<TRANSCODE_RANGE>);
static_assert(offsetof(TRANSCODE_RANGE, clip) == 0);
static_assert(offsetof(TRANSCODE_RANGE, first) == 8);
static_assert(offsetof(TRANSCODE_RANGE, last) == 16);

// What happens when the output folder already holds a file the job would
// write.
struct FENDREL_API TRANSCODE_OPTION {
  // 0 fail; 1 overwrite; any other value (the programs send 2) put the output
  // into a new sub folder.
  std::uint32_t duplication = 0;
  // Always put the output into a new sub folder named after the clip.
  bool create_sub_folder = false;
};

static_assert(offsetof(TRANSCODE_OPTION, create_sub_folder) == 4);
static_assert(sizeof(TRANSCODE_OPTION) == 8);

class FENDREL_API ITranscoder : public IBase {
 public:
  // Metadata CSV kinds (video_param of a FORMAT_METADATA_CSV job).
  enum CSV_MODE : std::uint32_t {
    CSV_MODE_LENS = 0,          // "CSV (Cooke Lens Meta)"
    CSV_MODE_SPIRIT_LEVEL = 1,  // "CSV (Spirit Level Meta)"
    CSV_MODE_ALL = 2,           // "CSV (All Meta)"
  };

  // Answers 0 and writes nothing.
  RESULT QueryInterface(std::int32_t id, void** out) override = 0;
  // Cancels a running job and waits for it.
  ~ITranscoder() override;

  // Creates the writers for the job's outputs and the processing graph for
  // the clip's kind. 0; 0x82000006 already prepared; 0x82000016 the clip has
  // no metadata; 0x82000004 no graph for these outputs and this clip (also
  // when no output remains); 0x82000002 null clip or job; a writer's option
  // failure (the transcoder then stays prepared until Unprepare).
  virtual RESULT Prepare(IClip* const* clip, const TRANSCODE_PARAM* param) = 0;
  // 0; 0x82000010 nothing prepared; 0x82000006 while running.
  virtual RESULT Unprepare() = 0;
  // Starts the job and returns at once: 0 also when the clip, the range or
  // the output folder are refused (the listener then receives state 7 with
  // the error code). 0x82000010 nothing prepared or no listener; 0x82000002
  // null result.
  virtual RESULT Start(const TRANSCODE_RANGE* range, const TRANSCODE_OPTION* option, CTranscodeResult* result) = 0;
  // Cancel, Pause and Resume return at once; the listener sees the state
  // change. 0; 0x82000010 nothing prepared.
  virtual RESULT Cancel() = 0;
  virtual RESULT Pause() = 0;
  virtual RESULT Resume() = 0;
  // True in states 1, 2 and 4. 0; 0x82000002 null out.
  virtual RESULT IsRunning(bool* running) = 0;
  // Null clears it. Always 0.
  virtual RESULT SetStateListener(IStateListener* listener) = 0;
  // Whether the clip's codec can be exported. 0; 0x82000002 null out or
  // clip; 0x82000010 nothing prepared; 0x82000016 no clip metadata.
  virtual RESULT IsSupported(IClip* const* clip, bool* supported) = 0;
  // Output bytes of the range. 0; 0x82000002 null range or out; 0x82000010
  // nothing prepared.
  virtual RESULT GetRequiredSize(const TRANSCODE_RANGE* range, std::uint64_t* bytes) = 0;
};

}  // namespace corvel
