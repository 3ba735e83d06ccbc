// Companion audio of an image sequence: WAV files beside the frames named
// after the clip with "_", a two-digit number and ".wav" (A001_C002_01.wav,
// A001_C002_02.wav, ...). SeqAudioReader assembles a number of channels from
// them in file order and delivers, for any video frame, one buffer per
// channel with that frame's share of 48 kHz samples as 24-bit little-endian
// values. A missing or unusable file is replaced by silence so that the
// channel layout stays fixed; nothing fails outward.
#pragma once

#include <fendrel/Timecode.h>
#include "grvn/Driver.h"
#include "sequence/SeqAudioDescription.h"

#include <boost/thread/mutex.hpp>

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using AudioChannelBuffer = std::shared_ptr<GRVNDefaultBuffer>;

// The frame-to-samples rule and the state shared by every channel source.
class AbstractAudioReader {
 public:
  static constexpr std::uint32_t SAMPLING_RATE = 48000;
  static constexpr std::size_t MAX_CHANNEL_BUFFERS = 16;

  explicit AbstractAudioReader(std::int32_t frameMode) : m_frameMode(frameMode) {}
  virtual ~AbstractAudioReader() = default;
  AbstractAudioReader(const AbstractAudioReader&) = delete;
  AbstractAudioReader& operator=(const AbstractAudioReader&) = delete;

  // One buffer per channel (at most 16) holding frame k's samples.
  virtual std::vector<AudioChannelBuffer> GetAudio(std::uint64_t k) = 0;

  // Number of 48 kHz samples of frame k.
  std::uint32_t GetSampleCount(std::uint64_t k) const;
  // Index of the first sample of frame k.
  std::uint64_t GetFirstSample(std::uint64_t k) const;

  bool IsOpened() const { return m_opened; }
  bool IsReal() const { return m_real; }
  std::uint16_t GetChannelCount() const { return m_channelCount; }
  const std::vector<corvel::AUDIO_CHANNEL_INFO>& GetFormats() const { return m_formats; }
  std::uint64_t GetPhase() const { return m_phase; }
  void SetPhase(std::uint64_t phase) { m_phase = phase % 5; }

  // One channel's format entry as both readers fill it.
  static corvel::AUDIO_CHANNEL_INFO MakeChannelFormat(std::uint8_t bitsPerSample);

 protected:
  std::int32_t m_frameMode;
  bool m_opened = false;
  bool m_real = false;
  std::uint16_t m_channelCount = 0;
  std::vector<corvel::AUDIO_CHANNEL_INFO> m_formats;
  std::uint64_t m_phase = 0;
};

// One 16- or 24-bit PCM WAV file at 48 kHz, in the plain form (format tag
// 1) or the extensible one (tag 0xFFFE with the PCM sub-format).
class WavAudioReader : public AbstractAudioReader {
 public:
  explicit WavAudioReader(std::int32_t frameMode) : AbstractAudioReader(frameMode) {}
  // Opens the file; every failure leaves the reader unopened.
  void Open(const std::wstring& path);
  std::vector<AudioChannelBuffer> GetAudio(std::uint64_t k) override;

  std::uint64_t GetSampleFrames() const { return m_sampleFrames; }
  std::int32_t GetBytesPerSample() const { return m_bytesPerSample; }

 private:
  std::ifstream m_file;
  std::uint64_t m_dataStart = 0;
  std::uint64_t m_nextFrame = 0;
  bool m_positioned = false;  // the stream stands at m_nextFrame's first sample
  std::uint64_t m_sampleFrames = 0;
  std::int32_t m_bytesPerSample = 0;
};

// Silence for a fixed number of channels.
class DummyAudioReader : public AbstractAudioReader {
 public:
  DummyAudioReader(std::int32_t frameMode, std::uint16_t channels);
  void Init();
  std::vector<AudioChannelBuffer> GetAudio(std::uint64_t k) override;
};

class AudioReaderFactory {
 public:
  // A WAV reader for an existing file that opens; otherwise silence with the
  // hint as its channel count.
  static std::shared_ptr<AbstractAudioReader> Create(const std::wstring& path, std::int32_t frameMode,
                                                     std::uint16_t channelHint);
};

class SeqAudioReader {
 public:
  SeqAudioReader(const std::wstring& framePath, std::int32_t frameMode, std::int32_t channelsWanted);
  ~SeqAudioReader();
  SeqAudioReader(const SeqAudioReader&) = delete;
  SeqAudioReader& operator=(const SeqAudioReader&) = delete;

  const SeqAudioDescription& GetBufferDescription() const { return m_description; }
  const SeqAudioDescription& GetAudioFormat() const { return m_firstFile; }
  // The set's channel buffers for frame k; safe from several threads.
  std::vector<AudioChannelBuffer> GetAudio(std::uint64_t k);

  // Companion WAV file n (1, 2, ...) of a frame file.
  static std::wstring CompanionPath(const std::wstring& framePath, std::int32_t n);

  std::size_t GetReaderCount() const { return m_readers.size(); }
  const AbstractAudioReader& GetReader(std::size_t i) const { return *m_readers.at(i); }

 private:
  void Open(const std::wstring& framePath);

  std::vector<std::shared_ptr<AbstractAudioReader>> m_readers;
  SeqAudioDescription m_description;
  boost::mutex m_mutex;
  std::int32_t m_frameMode;
  SeqAudioDescription m_firstFile;
  std::int32_t m_channelsWanted;
};
