// Helpers of the sequence tests: shell tools that make and check fixtures
// (oiiotool, exrheader, tiffset, ffmpeg, sox, soxi), small binary writers
// and the shared capture of the engine log.
#pragma once

#include "LogCapture.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace seq_test {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Standard output and exit status of a shell command (standard error dropped).
std::pair<int, std::string> Shell(const std::string& command);
// A path quoted for the shell.
std::string Q(const fs::path& p);
// Runs a tool with arguments; true when it exited with 0.
bool Tool(const std::string& program, const std::string& args);

Bytes ReadBytes(const fs::path& p);
void WriteBytes(const fs::path& p, const Bytes& bytes);

// 16-bit RGB PPM whose samples are 10-bit values v widened by bit
// replication ((v << 6) | (v >> 4)), so every 10-bit writer gets v back.
// value(x, y, channel) gives v.
void WritePpm10(const fs::path& p, std::uint32_t width, std::uint32_t height,
                std::uint32_t (*value)(std::uint32_t x, std::uint32_t y, std::uint32_t c));
std::uint32_t Pattern10(std::uint32_t x, std::uint32_t y, std::uint32_t c);

// A canonical 44-byte-header PCM WAV file.
void WriteWav(const fs::path& p, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits,
              const Bytes& samples);

// Copies one file to frame files prefix + zero-padded n + extension for
// n in [first, last].
void CopyFrames(const fs::path& source, const fs::path& folder, const std::string& prefix, int digits,
                std::int64_t first, std::int64_t last, const std::string& extension);

// Big- or little-endian 32-bit store at a byte offset.
void PutU32(Bytes& b, std::size_t offset, std::uint32_t v, bool bigEndian);

using testsupport::LogCapture;

}  // namespace seq_test
