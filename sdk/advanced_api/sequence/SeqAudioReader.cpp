/*
 * Cuts the WAV audio beside an image sequence into one 24-bit buffer per channel for each video
 * frame. SeqAudioReader gathers readers from AudioReaderFactory until it has enough channels; the
 * factory gives a WavAudioReader when the file opens and a silent DummyAudioReader otherwise. The
 * base class turns a frame number into a first sample and a count, from the frame mode and a
 * phase. SeqAudioReader sets one phase on all its readers before any audio is read, so that they
 * cut at the same samples.
 */
#include "sequence/SeqAudioReader.h"

#include "base/PathUtils.h"
#include "sequence/SeqFileInfo.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t MODE_DROP_BIT = 0x80000000u;
constexpr std::uint32_t MODE_29_97 = 30;
constexpr std::uint32_t MODE_59_94 = 60;

// Modes with and without this bit get the same sample counts.
std::uint32_t ModeWithoutDrop(std::int32_t mode) { return static_cast<std::uint32_t>(mode) & ~MODE_DROP_BIT; }

std::uint16_t Le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
// Each byte is widened before its shift, as a top byte of 0x80 or more would not fit a signed int
// after << 24. Reading by bytes also works at any address and host byte order.
std::uint32_t Le32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
}

constexpr std::uint16_t FORMAT_PCM = 1;
constexpr std::uint16_t FORMAT_EXTENSIBLE = 0xFFFE;
// The "fmt " bytes read: the PCM fields, then the extensible form's size of
// the extension, valid bits, channel mask and sub-format.
constexpr std::size_t FMT_PCM_SIZE = 16;
constexpr std::size_t FMT_EXTENSIBLE_SIZE = 40;
// The extensible form's sub-format for integer PCM.
constexpr std::array<std::uint8_t, 16> SUBFORMAT_PCM = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                                        0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// Integer PCM in either form: the plain tag, or the extensible tag with a
// whole extension, the PCM sub-format, valid bits that fit the container and
// a block of exactly one sample per channel.
bool IsPcm(const std::uint8_t* fmt, std::size_t size, std::uint16_t channels, std::uint16_t bits) {
  const std::uint16_t tag = Le16(fmt);
  if (tag == FORMAT_PCM) return true;
  if (tag != FORMAT_EXTENSIBLE || size < FMT_EXTENSIBLE_SIZE) return false;
  const std::uint16_t blockAlign = Le16(fmt + 12);
  const std::uint16_t extension = Le16(fmt + 16);
  const std::uint16_t validBits = Le16(fmt + 18);
  // The extension size counts the bytes after its own field, which ends at byte 18, so 40 - 18 =
  // 22 are needed. Two channels of 24 bits must give a block of 2 * 3 = 6 bytes.
  return extension >= FMT_EXTENSIBLE_SIZE - 18 && validBits != 0 && validBits <= bits &&
         std::uint32_t{blockAlign} == std::uint32_t{channels} * (bits / 8u) &&
         std::memcmp(fmt + 24, SUBFORMAT_PCM.data(), SUBFORMAT_PCM.size()) == 0;
}

// Each sample takes 3 bytes, so 1602 samples need 4806. Nothing here writes zeros: the silence
// rests on setLength handing out zeroed bytes.
std::vector<AudioChannelBuffer> SilentBuffers(std::size_t channels, std::uint32_t samples) {
  std::vector<AudioChannelBuffer> out;
  out.reserve(channels);
  for (std::size_t c = 0; c < channels; ++c) {
    auto buffer = std::make_shared<GRVNDefaultBuffer>();
    buffer->setLength(std::size_t{3} * samples);
    out.push_back(std::move(buffer));
  }
  return out;
}

}  // namespace

// ------------------------------------------------------- AbstractAudioReader

std::uint32_t AbstractAudioReader::GetSampleCount(std::uint64_t k) const {
  // 48000 * 1001 / 30000 is 1601.6 samples a frame, so whole counts alternate and five frames make
  // exactly 8008. At the doubled rate it is 800.8, and five frames make 4004.
  static constexpr std::array<std::uint32_t, 5> k2997 = {1602, 1601, 1602, 1601, 1602};
  static constexpr std::array<std::uint32_t, 5> k5994 = {801, 801, 800, 801, 801};
  switch (ModeWithoutDrop(m_frameMode)) {
    case MODE_29_97:
      // The phase shifts the start of the cadence: with phase 1, frame 0 takes the second entry,
      // 1601.
      return k2997[(k + m_phase) % 5];
    case MODE_59_94:
      return k5994[(k + m_phase) % 5];
    case 48:
      return 1001;
    // In the modes from here to 0x4000003C the low byte divides 48000 evenly: 0x18 is 24, and
    // 48000 / 24 = 2000.
    case 0x40000018:
      return 2000;
    case 0x40000019:
      return 1920;
    case 0x4000001E:
      return 1600;
    case 0x40000032:
      return 960;
    case 0x4000003C:
      return 800;
    default:
      return 2002;
  }
}

std::uint64_t AbstractAudioReader::GetFirstSample(std::uint64_t k) const {
  const std::uint32_t mode = ModeWithoutDrop(m_frameMode);
  if (mode == MODE_29_97 || mode == MODE_59_94) {
    // Five frames in a row have the same sum at any phase, so whole groups are multiplied and only
    // the rest is added up. Frame 7 at phase 0 in mode 30 starts at 8008 + 1602 + 1601 = 11211.
    std::uint64_t first = (k / 5) * (mode == MODE_29_97 ? 8008u : 4004u);
    for (std::uint64_t j = 0; j < k % 5; ++j) first += GetSampleCount(j);
    return first;
  }
  return k * GetSampleCount(0);
}

corvel::AUDIO_CHANNEL_INFO AbstractAudioReader::MakeChannelFormat(std::uint8_t bitsPerSample) {
  corvel::AUDIO_CHANNEL_INFO info;
  info.port = L"OTHERS";
  info.audioCodec = L"LPCM";
  info.bitDepth = bitsPerSample;
  info.samplingRate = SAMPLING_RATE;
  info.channelStatus = {0x85, 0x08, 0x2C, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xE0, 0x88};
  return info;
}

// ------------------------------------------------------------ WavAudioReader

void WavAudioReader::Open(const std::wstring& path) {
  // State is reset first and m_opened is set only at the very end, so an early return leaves a
  // reader that the factory replaces with silence.
  m_nextFrame = 0;
  m_positioned = false;
  m_real = false;
  m_opened = false;
  m_channelCount = 0;
  m_formats.clear();
  if (m_file.is_open()) m_file.close();
  m_file.clear();

  const fs::path fsPath = ToFsPath(path);
  m_file.open(fsPath, std::ios::binary);
  if (!m_file) return;

  std::uint8_t riff[12];
  if (!m_file.read(reinterpret_cast<char*>(riff), sizeof riff) || std::memcmp(riff, "RIFF", 4) != 0) return;

  std::uint8_t fmt[FMT_EXTENSIBLE_SIZE] = {};
  std::size_t fmtSize = 0;
  bool haveFormat = false;
  std::uint32_t dataSize = 0;
  // Walks the chunks in file order and stops at "data" with the stream on its first byte, which
  // tellg picks up below. A "fmt " chunk that comes after "data" is not seen, and the file is
  // refused.
  for (;;) {
    std::uint8_t chunk[8];
    if (!m_file.read(reinterpret_cast<char*>(chunk), sizeof chunk)) return;  // no "data" chunk
    const std::uint32_t size = Le32(chunk + 4);
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      // At most 40 bytes are kept and the rest is skipped below: a chunk of 48 bytes is read for
      // 40 and passed over for 8.
      fmtSize = std::min<std::size_t>(size, sizeof fmt);
      if (size < FMT_PCM_SIZE || !m_file.read(reinterpret_cast<char*>(fmt), static_cast<std::streamsize>(fmtSize))) {
        return;
      }
      haveFormat = true;
      if (!m_file.seekg(static_cast<std::streamoff>(size - fmtSize), std::ios::cur)) return;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      dataSize = size;
      break;
    } else if (!m_file.seekg(static_cast<std::streamoff>(size), std::ios::cur)) {
      return;
    }
  }
  if (!haveFormat) return;
  const std::uint16_t channels = Le16(fmt + 2);
  const std::uint32_t rate = Le32(fmt + 4);
  const std::uint16_t bits = Le16(fmt + 14);
  if (channels == 0 || rate != SAMPLING_RATE || (bits != 16 && bits != 24) || dataSize == 0 ||
      !IsPcm(fmt, fmtSize, channels, bits)) {
    return;
  }

  const std::streamoff start = m_file.tellg();
  std::error_code ec;
  const std::uintmax_t fileSize = fs::file_size(fsPath, ec);
  if (start < 0 || ec) return;
  m_dataStart = static_cast<std::uint64_t>(start);
  m_bytesPerSample = bits / 8;
  // The header may state more data than the file holds, so the smaller size counts. The division
  // then drops an incomplete last block: 100 bytes of 24-bit stereo give 16 sample frames, and 4
  // bytes are left out.
  const std::uint64_t available =
      std::min<std::uint64_t>(fileSize > m_dataStart ? fileSize - m_dataStart : 0, dataSize);
  m_sampleFrames = available / channels / static_cast<std::uint64_t>(m_bytesPerSample);

  m_channelCount = channels;
  m_formats.assign(channels, MakeChannelFormat(static_cast<std::uint8_t>(bits)));

  m_phase = 0;
  const std::uint32_t mode = ModeWithoutDrop(m_frameMode);
  // The file's length hints at where its cadence starts. At phase 1 the counts run 1601, 1602,
  // 1601, so remainders of 1601 and 4804 fit; at phase 4 they start with 1602 twice, which gives
  // 3204. Other remainders keep phase 0.
  if (mode == MODE_29_97) {
    const std::uint64_t r = m_sampleFrames % 8008;
    if (r == 1601 || r == 4804) m_phase = 1;
    if (r == 3204 || r == 6407) m_phase = 4;
  } else if (mode == MODE_59_94) {
    // Phase 2 begins with the short frame, giving 800 and 1601; phase 3 has it last, giving 3 *
    // 801 = 2403 and 3204.
    const std::uint64_t r = m_sampleFrames % 4004;
    if (r == 800 || r == 1601) m_phase = 2;
    if (r == 2403 || r == 3204) m_phase = 3;
  }
  // This holds even if SetPhase follows, since frame 0 starts at sample 0 at any phase.
  m_positioned = true;  // the stream stands at frame 0's first sample
  m_opened = true;
  m_real = true;
}

std::vector<AudioChannelBuffer> WavAudioReader::GetAudio(std::uint64_t k) {
  if (!m_opened) return {};
  const std::uint64_t first = GetFirstSample(k);
  const std::uint32_t samples = GetSampleCount(k);
  const std::size_t bytesPerSample = static_cast<std::size_t>(m_bytesPerSample);
  const std::size_t block = bytesPerSample * m_channelCount;
  const std::size_t outChannels = std::min<std::size_t>(m_channelCount, MAX_CHANNEL_BUFFERS);
  std::vector<AudioChannelBuffer> out = SilentBuffers(outChannels, samples);

  bool positioned = false;
  if (first < m_sampleFrames) {
    // Frames read in order need no seek. Otherwise the error flags go first, because seekg fails
    // on a stream whose fail bit is still set from a short read.
    if (!(m_positioned && k == m_nextFrame)) {
      m_file.clear();
      m_file.seekg(static_cast<std::streamoff>(m_dataStart + first * block));
    }
    // The last frame may be partly covered: with 9000 sample frames and a frame of 1602 starting
    // at 8008, 992 are read and the other 610 stay silent.
    const std::uint64_t wanted = std::min<std::uint64_t>(samples, m_sampleFrames - first);
    // Read in slices so that a file of many channels never needs one large
    // allocation; the samples beyond the 16th channel are skipped.
    constexpr std::uint64_t kSlice = 512;
    std::vector<char> slice;
    std::uint64_t done = 0;
    bool good = static_cast<bool>(m_file);
    while (good && done < wanted) {
      const std::uint64_t count = std::min(kSlice, wanted - done);
      slice.resize(static_cast<std::size_t>(count) * block);
      m_file.read(slice.data(), static_cast<std::streamsize>(slice.size()));
      // Only whole blocks count, so a block cut off by a short read does not reach the output.
      const std::uint64_t got = static_cast<std::uint64_t>(m_file.gcount()) / block;
      for (std::uint64_t s = 0; s < got; ++s) {
        const auto* in = reinterpret_cast<const std::uint8_t*>(slice.data()) + s * block;
        for (std::size_t c = 0; c < outChannels; ++c) {
          std::uint8_t* o = out[c]->data() + 3 * (done + s);
          const std::uint8_t* sample = in + c * bytesPerSample;
          if (bytesPerSample == 2) {
            // A 16-bit sample fills the upper two bytes, which keeps its level: 0x1234 becomes
            // 0x123400.
            o[0] = 0;
            o[1] = sample[0];
            o[2] = sample[1];
          } else {
            o[0] = sample[0];
            o[1] = sample[1];
            o[2] = sample[2];
          }
        }
      }
      done += got;
      good = got == count && static_cast<bool>(m_file);
    }
    positioned = good && done == wanted;
  }
  // After a seek or read that fell short the stream position is not relied on, so the next call
  // seeks again.
  m_positioned = positioned;
  m_nextFrame = k + 1;
  return out;
}

// ---------------------------------------------------------- DummyAudioReader

DummyAudioReader::DummyAudioReader(std::int32_t frameMode, std::uint16_t channels)
    : AbstractAudioReader(frameMode) {
  // Must be set before Init, which sizes the format list from it.
  m_channelCount = channels;
  Init();
}

void DummyAudioReader::Init() {
  m_formats.assign(m_channelCount, MakeChannelFormat(24));
  m_opened = true;
  m_real = false;
  m_phase = 0;
}

std::vector<AudioChannelBuffer> DummyAudioReader::GetAudio(std::uint64_t k) {
  return SilentBuffers(m_channelCount, GetSampleCount(k));
}

// -------------------------------------------------------- AudioReaderFactory

std::shared_ptr<AbstractAudioReader> AudioReaderFactory::Create(const std::wstring& path, std::int32_t frameMode,
                                                                std::uint16_t channelHint) {
  // An empty path leads straight to silence; SeqAudioReader::Open uses this for its filler
  // channel.
  if (!path.empty()) {
    std::error_code ec;
    const fs::file_status st = fs::status(ToFsPath(path), ec);
    if (!ec && st.type() != fs::file_type::not_found) {
      auto wav = std::make_shared<WavAudioReader>(frameMode);
      wav->Open(path);
      if (wav->IsOpened()) return wav;
    }
  }
  return std::make_shared<DummyAudioReader>(frameMode, channelHint);
}

// ------------------------------------------------------------ SeqAudioReader

SeqAudioReader::SeqAudioReader(const std::wstring& framePath, std::int32_t frameMode, std::int32_t channelsWanted)
    : m_frameMode(frameMode), m_channelsWanted(channelsWanted) {
  Open(framePath);
}

SeqAudioReader::~SeqAudioReader() = default;

std::wstring SeqAudioReader::CompanionPath(const std::wstring& framePath, std::int32_t n) {
  const CSeqFileInfo info(framePath, false);
  std::wstring number = std::to_wstring(n);
  // Pads to two digits: 7 becomes 07, while 100 keeps its three.
  if (number.size() < 2) number.insert(0, 2 - number.size(), L'0');
  std::wstring path = info.GetFolder();
  if (!path.empty() && path.back() != L'/') path += L'/';
  return path + info.GetBaseName(false) + L"_" + number + L".wav";
}

void SeqAudioReader::Open(const std::wstring& framePath) {
  std::int64_t total = 0;
  // Each turn adds at least one channel, so the loop ends. The total may pass the wanted number: 5
  // wanted from stereo files gives 6.
  for (std::int32_t n = 1; total < m_channelsWanted; ++n) {
    const bool odd = (total % 2) != 0;
    // A missing file counts as one channel after an odd total and as two otherwise, so silence
    // always completes a pair.
    auto reader = AudioReaderFactory::Create(CompanionPath(framePath, n), m_frameMode, odd ? 1 : 2);
    // After a mono file, a stereo file would start on channel 1 counting from 0; one silent
    // channel moves it to 2.
    if (odd && reader->GetChannelCount() % 2 == 0) {
      // Keep a pair of channels starting on an even channel.
      m_readers.push_back(AudioReaderFactory::Create(std::wstring(), m_frameMode, 1));
      total += 1;
    }
    total += reader->GetChannelCount();
    m_readers.push_back(std::move(reader));
  }

  const AbstractAudioReader* firstReal = nullptr;
  std::size_t lastReal = 0;
  for (std::size_t i = 0; i < m_readers.size(); ++i) {
    if (!m_readers[i]->IsReal()) continue;
    if (firstReal == nullptr) firstReal = m_readers[i].get();
    lastReal = i + 1;
  }
  if (firstReal != nullptr) {
    m_firstFile.present = 1;
    m_firstFile.channelCount = firstReal->GetChannelCount();
    m_firstFile.formats = firstReal->GetFormats();
  }
  // The first real file decides the phase for all, replacing what each file worked out from its
  // own length.
  const std::uint64_t phase = firstReal != nullptr ? firstReal->GetPhase() : 0;
  for (auto& reader : m_readers) reader->SetPhase(phase);

  std::vector<corvel::AUDIO_CHANNEL_INFO> formats;
  std::uint64_t channels = 0;
  // Silent readers after the last real file are not counted. With 8 channels wanted and only a
  // stereo first file, 2 are described; with no real file at all, 0.
  for (std::size_t i = 0; i < lastReal; ++i) channels += m_readers[i]->GetChannelCount();
  // Rounds up to a pair: a single mono file gives 2, and the second format comes from the next
  // reader, if there is one.
  channels = (channels + 1) & ~std::uint64_t{1};
  for (const auto& reader : m_readers) {
    for (const auto& f : reader->GetFormats()) {
      if (formats.size() >= channels) break;
      formats.push_back(f);
    }
  }
  m_description.present = 1;
  m_description.channelCount = static_cast<std::uint16_t>(std::min<std::uint64_t>(channels, UINT16_MAX));
  m_description.formats = std::move(formats);
}

std::vector<AudioChannelBuffer> SeqAudioReader::GetAudio(std::uint64_t k) {
  // Held for the whole call, since a WAV reader keeps a stream position that two reads at once
  // would disturb.
  boost::mutex::scoped_lock lock(m_mutex);
  std::vector<AudioChannelBuffer> out;
  const std::size_t wanted = m_description.channelCount;
  for (auto& reader : m_readers) {
    if (out.size() >= wanted) break;
    for (auto& buffer : reader->GetAudio(k)) {
      out.push_back(std::move(buffer));
      if (out.size() >= wanted) break;
    }
  }
  return out;
}
