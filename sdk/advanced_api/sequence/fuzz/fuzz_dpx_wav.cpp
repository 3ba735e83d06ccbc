// libFuzzer harness of the sequence file parsers: the DPX header checks,
// stated levels and unpacking of the direct frame reader (either byte
// order), the WAV chunk reader with its per-frame sample delivery, and the
// header check that guards the image library (what it passes is opened
// there). The first byte chooses the
// parser; the rest is written to a file that the parser opens, as it would a
// frame or WAV file.
#include "sequence/SeqAudioReader.h"
#include "sequence/SeqDpxHeader.h"
#include "sequence/SeqFrameDecoder.h"
#include "sequence/SeqImageLibrary.h"
#include "sequence/SeqImageUtil.h"
#include "sequence/SeqReader.h"
#include "sequence/SeqReaderBuf.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

// The engine logger is not part of this harness.
extern "C" {
void CRV_LOG(std::int32_t, const char*, ...) {}
void CRV_LOG1(std::int32_t, const char*, ...) {}
void CRV_LOG2(std::int32_t, const char*, ...) {}
}

namespace {

std::filesystem::path Folder() {
  static const std::filesystem::path dir = [] {
    const std::filesystem::path shm("/dev/shm");
    auto d = (std::filesystem::exists(shm) ? shm : std::filesystem::temp_directory_path()) /
             ("fuzz_seq_" + std::to_string(::getpid()));
    std::filesystem::create_directories(d);
    return d;
  }();
  return dir;
}

void Write(const std::filesystem::path& p, const std::uint8_t* data, std::size_t size) {
  std::FILE* f = std::fopen(p.c_str(), "wb");
  if (f == nullptr) std::abort();
  if (size > 0) std::fwrite(data, 1, size, f);
  std::fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint8_t which = data[0] % 3;
  ++data;
  --size;
  if (which == 0) {
    const auto path = Folder() / "f_0001.dpx";
    Write(path, data, size);
    // A destination of 1 MiB: whatever the header says, nothing is written past it.
    constexpr std::uint64_t kRoom = 1u << 20;
    std::vector<std::uint8_t> destination(kRoom);
    SeqFrameShape shape;
    DpxReader(path.string(), 2).Read(destination.data(), destination.size(), nullptr, shape);
    CSeqReaderBuf buffer(3);
    std::uint8_t* planes = buffer.Allocate(static_cast<std::uint32_t>(kRoom), 1u << 16);
    if (DpxReader(path.string(), 3).Read(planes, kRoom, &buffer, shape)) {
      buffer.SetPlanes(planes, shape.width, shape.height, shape.sourceBits, false);
      if (!buffer.Decode()) std::abort();  // accepted data always unpacks
    }
    // The levels the header states (its reference codes).
    if (size >= seq::kDpxHeaderBytes) {
      bool bigEndian = false;
      if (seq::DpxMagic(data, size, &bigEndian)) (void)seq::DpxStatedLevels(seq::DpxFields(data, bigEndian));
    }
  } else if (which == 2) {
    // A file the header check lets through must open in the image library
    // without aborting or asking for more memory than the run allows.
    const auto path = Folder() / "h_0001.dpx";
    Write(path, data, size);
    if (seq::FrameFileProblem(path.string()) == nullptr) {
      const seq::ImageFile input(path.string(), true);
      if (input.IsOpen()) (void)input.Spec().channels;
    }
  } else {
    const auto path = Folder() / "w_01.wav";
    Write(path, data, size);
    WavAudioReader reader(30);
    reader.Open(path.wstring());
    for (std::uint64_t k : {0u, 1u, 7u, 0u}) {
      const auto buffers = reader.GetAudio(k);
      if (buffers.size() > 16) std::abort();
      for (const auto& b : buffers) {
        if (b->getLength() != 3u * reader.GetSampleCount(k)) std::abort();
      }
    }
  }
  return 0;
}
