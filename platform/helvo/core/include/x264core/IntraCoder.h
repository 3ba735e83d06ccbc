// The coding core the AVC encoder layers share: one libx264 coder for 10-bit
// High 4:2:2 Intra pictures (every picture an IDR with its parameter sets).
// Each picture is coded at one quantiser (with libx264's adaptive
// quantisation around it) chosen so that pictures land a little under the
// byte budget: the first picture's from a few codings of a small picture made
// of bands of it, every later one's from the size the picture before came to
// and how steeply sizes fell with the quantiser. A picture that still goes
// over the limit it is given is coded again at the coarser quantiser its size
// asks for, never cut, and the next pictures stay coarser than the one that
// went over until one comes out far under its target. The choice depends
// only on the pictures coded before, so the same pictures give the same
// bytes.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>
#include <vector>

typedef struct x264_t x264_t;

namespace x264core {

struct VuiColour {
  int primaries;
  int transfer;
  int matrix;
};

// Receives libx264's messages: level 0 error, 1 warning, 2 info, 3 debug.
using LogFunction = void (*)(void* context, int level, const char* format, va_list args);

struct IntraCoderSettings {
  int width = 0;
  int height = 0;
  std::uint32_t fpsNum = 0;
  std::uint32_t fpsDen = 1;
  int level = 0;                 // AVC level number (41 = 4.1)
  std::uint32_t budget = 0;      // bytes of one picture the rate control aims under
  int threads = 1;               // slice threads
  VuiColour colour{2, 2, 2};
  bool fullRange = false;
  const char* preset = "veryfast";
  bool accessUnitDelimiters = true;
  // Messages up to this level reach `log` (-1: none).
  int logLevel = -1;
  LogFunction log = nullptr;
  void* logContext = nullptr;
};

// Three planes of 10-bit samples in 16-bit words: Y of width samples a row,
// Cb and Cr of (width + 1) / 2; strides in bytes.
struct PlanarPicture {
  const std::uint16_t* y;
  const std::uint16_t* cb;
  const std::uint16_t* cr;
  int strideY;
  int strideCb;
  int strideCr;
};

class IntraCoder {
 public:
  IntraCoder() = default;
  IntraCoder(const IntraCoder&) = delete;
  IntraCoder& operator=(const IntraCoder&) = delete;
  ~IntraCoder();

  // False when libx264 refuses the settings.
  bool open(const IntraCoderSettings& settings);
  // Codes one picture into `out`, at most `limit` bytes. False when the
  // coder fails or no quantiser brings the picture within the limit.
  bool encode(const PlanarPicture& picture, std::uint32_t limit, std::vector<unsigned char>& out);

 private:
  x264_t* openCoder(const IntraCoderSettings& settings, int height, bool withLog);
  int probeQuantiser(const PlanarPicture& picture, double target);
  bool codeOnce(const PlanarPicture& picture, int qpPlusOne, std::vector<unsigned char>& out);
  static bool codeWith(x264_t* coder, const PlanarPicture& picture, int qpPlusOne, std::int64_t pts,
                       std::vector<unsigned char>& out);
  static void forwardLog(void* coder, int level, const char* format, va_list args);

  x264_t* x264_ = nullptr;
  IntraCoderSettings settings_;
  std::string preset_;  // settings_.preset points here
  std::uint32_t budget_ = 0;
  int quantiser_ = -1;      // for the next picture (-1: found on the first)
  int overQuantiser_ = -1;  // the finest quantiser seen going over lately
  double slope_ = 0;        // size halvings a quantiser step
  LogFunction log_ = nullptr;
  void* logContext_ = nullptr;
  std::int64_t pts_ = 0;
};

}  // namespace x264core
