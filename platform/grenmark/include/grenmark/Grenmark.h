// Grenmark: the look-file generator. It turns a 3D LUT held in memory into
// an ORL look image and two companion cubes on a thread of its own and
// reports its progress through one status callback. The image format, the
// companion matrices and the status protocol are described in README.md
// beside this library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#define GRENMARK_API __attribute__((visibility("default")))

struct OrlEnum {
  enum ORL_STATUS : int {
    ORL_STATUS_IDLE = 0,      // not initialised
    ORL_STATUS_READY = 1,     // initialised, no run yet
    ORL_STATUS_RUNNING = 2,   // a run is going (until its last report is out)
    ORL_STATUS_FAILED = 3,
    ORL_STATUS_CANCELED = 4,
    ORL_STATUS_FINISHED = 5,
  };
};

// One cube entry in memory: red, green, blue and a fourth value that stays 0.
struct OrlCubeEntry {
  float red;
  float green;
  float blue;
  float zero;
};
static_assert(sizeof(OrlCubeEntry) == 16);

// What the caller asks for. Zero it before filling it; every text field is
// zero-terminated and holds at most its size minus one bytes.
struct GRENMARK_API OrlGenInput {
  OrlGenInput();
  ~OrlGenInput();

  std::uint8_t inputEncoding;    // 0..3
  std::uint8_t outputEncoding;   // 0..2
  std::uint8_t outputRange;      // 0 full, 1 legal
  char cameraModel[34];
  char orlFileName[128];         // UTF-8
  char application[34];
  char applicationVersion[18];
  char description[514];         // UTF-8
  char cubeFileName[130];        // UTF-8
  std::uint8_t cubeSize;         // N, 16..129
  std::uint8_t reserved0[2];
  const OrlCubeEntry* cubeData;  // N x N x N entries, red slowest; not owned
  char cubeNameModel1[30];       // companion cube name of the first model
  char cubeNameModel2[61];       // companion cube name of the second model
  std::uint8_t reserved1[5];
};
static_assert(sizeof(OrlGenInput) == 968);
static_assert(offsetof(OrlGenInput, cameraModel) == 3);
static_assert(offsetof(OrlGenInput, orlFileName) == 37);
static_assert(offsetof(OrlGenInput, application) == 165);
static_assert(offsetof(OrlGenInput, applicationVersion) == 199);
static_assert(offsetof(OrlGenInput, description) == 217);
static_assert(offsetof(OrlGenInput, cubeFileName) == 731);
static_assert(offsetof(OrlGenInput, cubeSize) == 861);
static_assert(offsetof(OrlGenInput, cubeData) == 864);
static_assert(offsetof(OrlGenInput, cubeNameModel1) == 872);
static_assert(offsetof(OrlGenInput, cubeNameModel2) == 902);

// The look's metadata as key/value lines, filled by a run.
class GRENMARK_API OrlMetadataHeaderList {
 public:
  OrlMetadataHeaderList();
  ~OrlMetadataHeaderList();
  OrlMetadataHeaderList(const OrlMetadataHeaderList&) = delete;
  OrlMetadataHeaderList& operator=(const OrlMetadataHeaderList&) = delete;

  void clear();
  void add(std::string key, std::string value);
  std::size_t size() const;
  const std::pair<std::string, std::string>& at(std::size_t index) const;
  // "key=value\r\n" per entry, in order.
  std::string text() const;

 private:
  std::vector<std::pair<std::string, std::string>> m_entries;
};

// Bytes a record owns.
class GRENMARK_API OrlBinary {
 public:
  OrlBinary();
  ~OrlBinary();
  OrlBinary(const OrlBinary&) = delete;
  OrlBinary& operator=(const OrlBinary&) = delete;

  void assign(const std::uint8_t* data, std::size_t size);
  void clear();
  const std::uint8_t* data() const;
  std::size_t size() const;

 private:
  std::vector<std::uint8_t> m_bytes;
};

namespace grenmark {
// The look grid every image carries: 33 points an axis, three 16-bit values
// an entry.
inline constexpr int kGridPoints = 33;
inline constexpr std::size_t kGridBytes = std::size_t{kGridPoints} * kGridPoints * kGridPoints * 3 * 2;
inline constexpr std::size_t kFixedPart = 2752;
inline constexpr std::size_t kMetadataCapacity = 4096;
inline constexpr std::size_t kCubeHeaderSize = 514;
}  // namespace grenmark

// The result of a run for the first model: the image is laid out from the
// record's first byte (the fixed part, then variableLength bytes).
struct GRENMARK_API OrlGenOutput {
  OrlGenOutput();
  ~OrlGenOutput();
  OrlGenOutput(const OrlGenOutput&) = delete;
  OrlGenOutput& operator=(const OrlGenOutput&) = delete;

  std::uint8_t image[grenmark::kFixedPart + grenmark::kGridBytes + grenmark::kMetadataCapacity];
  std::uint32_t variableLength;
  // Companion cubes (N x N x N entries each, red slowest), arrays owned by
  // the caller: 0 for the first camera gamut, 1 for the second.
  OrlCubeEntry* cube[2];
  char cubeHeader[grenmark::kCubeHeaderSize];
  OrlMetadataHeaderList metadata;
  OrlBinary binary;
};

// The result of a run for the second model: four runs make the image, in
// this order: firstRun, block, secondRun, binary.
struct GRENMARK_API OrlGenOutputExtended {
  OrlGenOutputExtended();
  ~OrlGenOutputExtended();
  OrlGenOutputExtended(const OrlGenOutputExtended&) = delete;
  OrlGenOutputExtended& operator=(const OrlGenOutputExtended&) = delete;

  std::uint8_t firstRun[20000];
  std::uint32_t firstRunLength;
  std::uint8_t block[64];
  std::uint8_t secondRun[grenmark::kGridBytes];
  std::uint32_t secondRunLength;
  OrlBinary binary;
  std::uint32_t binaryLength;
  OrlCubeEntry* cube[2];
  char cubeHeader[grenmark::kCubeHeaderSize];
  OrlMetadataHeaderList metadata;
};

using OrlStatusCallback = void (*)(int progress, OrlEnum::ORL_STATUS status);

class GRENMARK_API Grenmark {
 public:
  Grenmark();
  ~Grenmark();
  Grenmark(const Grenmark&) = delete;
  Grenmark& operator=(const Grenmark&) = delete;

  bool orl_initialize();
  // Cancels a running generation and waits for its thread.
  void orl_finalize();
  void orl_set_callback(OrlStatusCallback callback);
  OrlEnum::ORL_STATUS orl_get_status() const;
  // Start one generation; false (nothing started) while a run is going or
  // before orl_initialize. Both records stay the caller's and must stay
  // alive and untouched until the run has reported 3, 4 or 5.
  bool orl_exec_async(const OrlGenInput& input, OrlGenOutput& output);
  bool orl_exec_async(const OrlGenInput& input, OrlGenOutputExtended& output);
  void orl_cancel();

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};
