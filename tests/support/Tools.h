// Running the independent tools from the test suites.
#pragma once

#include <boost/property_tree/ptree.hpp>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// Exit status and standard output of a shell command (standard error dropped).
std::pair<int, std::string> Run(const std::string& command);
// ffmpeg -y with the arguments (quiet); true when it succeeded.
bool Ffmpeg(const std::string& args);
// `count` 16-bit words from the little-endian byte pairs at `bytes` (the
// raw planes ffmpeg writes as ...10le).
std::vector<std::uint16_t> LittleEndianWords(const char* bytes, std::size_t count);
// ffmpeg's decode of an image file's first picture into 10-bit R'G'B'
// codes: the G, B and R planes of width x height samples, one after the
// other; empty when ffmpeg fails or the picture is of another size.
std::vector<std::uint16_t> DecodeGbr10(const std::filesystem::path& file, int width, int height);
// A 10-bit DPX frame of two flat greys, codes kGreyDark (left half) and
// kGreyLight (right half): written by oiiotool without reference codes, by
// ffmpeg (which fills them with 0 and 0) or by oiiotool stating the video
// pair 64 and 940. False when the tool fails.
inline constexpr int kGreyDark = 124;
inline constexpr int kGreyLight = 895;
enum class GreyDpx { kOiiotool, kFfmpeg, kStatedVideo };
bool WriteGreyDpx(const std::filesystem::path& file, int width, int height, GreyDpx kind);
// The three grey DPX writers by name, and whether their frame states video
// levels (read at video levels) or not (read full range).
struct GreyDpxSource {
  const char* name;
  GreyDpx kind;
  bool videoLevels;
};
inline constexpr GreyDpxSource kGreyDpxSources[] = {{"oiiotool", GreyDpx::kOiiotool, false},
                                                    {"ffmpeg", GreyDpx::kFfmpeg, false},
                                                    {"stated", GreyDpx::kStatedVideo, true}};
// A 10-bit DPX frame of four upright stripes of grey, the codes from left
// to right (width a multiple of 4), written by ffmpeg (big-endian, no
// reference codes); with statedVideo rewritten by oiiotool stating the video
// pair 64 and 940. False when a tool fails.
bool WriteStripedDpx10(const std::filesystem::path& file, int width, int height, const int (&codes)[4],
                       bool statedVideo);
// The column at the middle of stripe i of such a frame.
inline int StripeColumn(int width, int i) { return width / 4 * i + width / 8; }
// xmllint's verdict on a file: empty when it is well formed, else its
// messages (or its exit status when it printed none).
std::string XmllintErrors(const std::filesystem::path& file);
// ffprobe's JSON answer for the file and arguments, as a property tree.
boost::property_tree::ptree Ffprobe(const std::filesystem::path& file, const std::string& args);

}  // namespace testsupport
