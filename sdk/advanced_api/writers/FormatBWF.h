// CFormatBWF: an export's audio as Broadcast Wave files (RIFF WAVE with a
// "bext" chunk, no coding history), one file per selected plane of the
// frame's audio buffer, named base path + "_%02d.wav" with plane + 1. The
// audio converter delivers one plane per channel pair, so each file holds one
// stereo pair of the clip. Format id 0x100.
//
// Frame 0 tests every file name before it creates any file, then heads each
// file with its 654-byte header (the RIFF and data sizes 0); every frame
// appends each plane; the last frame patches the two sizes and closes the
// files. A job that stops earlier leaves its files begun: the writer names
// them to the unfinished-output query and Close patches the sizes of what
// was written, so they stay readable.
//
// Process is called one frame at a time, in ascending order from 0; a mutex
// guards the files against the queries and Close from the job's thread.
#pragma once

#include <fendrel/TranscodeParam.h>
#include <fendrel/Transcoder.h>
#include "pipeline/Format.h"
#include "pipeline/Graph.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class COutputFile;

class CFormatBWF : public IFormatA {
 public:
  static constexpr std::size_t kHeaderSize = 654;
  static constexpr std::uint64_t kSizeLimit = 0x100000000ull;  // 4 GiB

  CFormatBWF();
  // Closes files still open, with their sizes patched as Close does.
  ~CFormatBWF() override;

  // A held corvel::ParamBWF selects the planes (bit i: plane i, i < 8);
  // anything else selects none. The base path is the target path without
  // one trailing '-' or '_'.
  corvel::RESULT Open(const boost::any* param, const WRITER_TARGET* target) override;
  // Option, frame count and the time reference (samples from midnight to the
  // first frame). 0x80000001 without a clip or clip metadata.
  corvel::RESULT Initialize(IGraphProperty* property) override;
  corvel::RESULT GetFrameSize(std::uint64_t* bytes) override;  // 0; 0x80000001 for null
  corvel::RESULT Process(const std::uint64_t& frame, std::vector<IBuf*> buffers) override;
  // Patches the sizes of files a job left unfinished (when they fit 32 bits)
  // and closes them. 0.
  corvel::RESULT Close() override;
  corvel::RESULT GetBaseName(std::wstring* name) override;  // empty
  corvel::RESULT SetDirectory(const std::wstring& folder) override;
  // The base path's file name followed by "_NN.wav" of a selected plane.
  bool IsOutputFile(const std::wstring& name) override;
  std::uint32_t GetKind() override;           // 2
  std::uint32_t GetParallelCount() override;  // 1
  // The files begun and not completed.
  void GetUnfinishedOutput(std::vector<std::wstring>* paths) override;
  void GetFailureCause(std::vector<std::wstring>* causes) override { failureCause.AppendTo(causes); }
  corvel::RESULT GetVideoFormat(VideoFrameFormat* format) override;  // 0, nothing filled

  // The file of plane `plane` (0-7).
  std::wstring PlaneFileName(int plane) const;
  // The header for a buffer's format and the time reference.
  std::array<std::uint8_t, kHeaderSize> BuildHeader(const AudioFrameFormat& format) const;

  const std::wstring& BasePath() const { return basePath; }
  std::uint64_t TimeReference() const { return timeReference; }
  std::vector<int> Planes() const;

  // Test seam: the file size at which a frame fails (4 GiB otherwise).
  void SetSizeLimitForTest(std::uint64_t bytes) { sizeLimit = bytes; }

 private:
  struct ChannelFile {
    std::shared_ptr<COutputFile> stream;
    std::wstring path;
    bool begun = false;     // created and headed
    bool finished = false;  // sizes patched and closed at the last frame
  };

  corvel::RESULT BeginFiles(const AudioFrameFormat& format);
  // Writes the two sizes of a file at its current end; false when the
  // sizes do not fit 32 bits or the write fails.
  static bool PatchSizes(COutputFile& file);
  void CloseUnfinished();

  FailureCause failureCause;  // before the files, which tell it
  std::mutex mutex;
  std::uint8_t channelMask = 0xFF;
  std::map<int, ChannelFile> files;  // by plane
  std::wstring basePath;
  corvel::TRANSCODE_OPTION option;
  std::int64_t frameCount = 0;
  std::uint64_t timeReference = 0;
  std::uint64_t sizeLimit = kSizeLimit;
};

std::unique_ptr<IFormat> CreateFormatBWF();
