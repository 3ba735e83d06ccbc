// The image library (OpenImageIO) behind a module of its own,
// libFendrelImageIO.so, loaded beside the engine the first time a sequence
// frame or its attributes are read through it. The library and the hundreds
// of libraries it links are then loaded only by the programs that read image
// sequences, not by every program that starts the engine.
//
// Nothing of the library's own types crosses the module's edge: the module
// hands over what the sequence readers use of a file's header values, in the
// records below.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace seq {

// Sample base types as the image library numbers them (only these matter).
constexpr std::int32_t kImageBaseHalf = 10;
constexpr std::int32_t kImageBaseFloat = 11;

// One attribute of a frame file, with its value as the library holds it.
struct ImageAttribute {
  enum class Kind : std::int32_t {
    String,       // text: the value
    Float,        // words[0]: the float's bits
    Int,          // words[0]: a signed 32-bit value
    UInt,         // words[0]
    Matrix44,     // words[0..15]: floats' bits
    TimeCode,     // words[0..1]: the time-address word and the user bits
    KeyCode,      // words[0..6]: signed 32-bit values
    FloatValues,  // words: floats' bits (16 or fewer)
    Other,        // text: the library's name of its type
  };
  std::string name;  // as the library gives it ("dpx:FrameRate")
  Kind kind = Kind::Other;
  std::string text;
  std::vector<std::uint32_t> words;
};

// What the readers use of a frame file's header values.
struct ImageSpecInfo {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t channels = 0;
  std::int32_t baseType = 0;        // of the pixel samples (kImageBase*)
  bool floatingPoint = false;       // the samples are floating point
  bool lumaChroma = false;          // a channel is named exactly "RY" or "BY"
  std::int32_t bitsPerSample = 0;   // "oiio:BitsPerSample", else 8, 16 or 32 by base type
  float dpxFrameRate = 24.0f;       // "dpx:FrameRate" as a number, else 24
  bool hasTimeCode = false;         // "smpte:TimeCode", a time code
  std::uint32_t timeCode = 0;       // its time-address word
  std::string dateTime;             // "DateTime", or empty
  std::vector<ImageAttribute> attributes;  // every other attribute, in the library's order
};

// The module's entry points. A file handle comes from open() and goes back
// through close(); one caller uses it at a time.
struct ImageLibraryApi {
  std::uint32_t size;  // sizeof(ImageLibraryApi) of the module's build
  // Worker threads the library (and its OpenEXR reader) may use.
  void (*setThreads)(std::int32_t threads);
  // Opens a frame file and fills its header values (its attributes only
  // when `attributes`); null when the library cannot open it.
  void* (*open)(const char* path, bool attributes, ImageSpecInfo* spec);
  // Reads one channel of the whole image as 32-bit floats or 16-bit
  // unsigned samples, width * height of them, into `into`.
  bool (*readChannel)(void* file, std::int32_t channel, bool asFloat, void* into);
  void (*close)(void* file);
};

// The name of the module's one exported function, which returns the table.
inline constexpr const char* kImageLibraryEntry = "FendrelImageLibrary";
using ImageLibraryEntryFn = const ImageLibraryApi* (*)();
// The module's file name.
inline constexpr const char* kImageLibraryModule = "libFendrelImageIO.so";

// The loaded module's table; null (logged once) when the module is missing
// or does not load. Loaded on the first call, kept loaded.
const ImageLibraryApi* ImageLibrary();

// Why the module cannot be loaded ("cannot load <file>: <the loader's
// reason>"); empty when it is loaded. Asks ImageLibrary().
std::string ImageLibraryFailure();

// A frame file open in the image library; closed when it goes.
class ImageFile {
 public:
  // Opens `path` (UTF-8); IsOpen() tells whether it could.
  ImageFile(const std::string& path, bool attributes);
  ~ImageFile();
  ImageFile(const ImageFile&) = delete;
  ImageFile& operator=(const ImageFile&) = delete;

  bool IsOpen() const { return m_file != nullptr; }
  const ImageSpecInfo& Spec() const { return m_spec; }
  bool ReadChannel(std::int32_t channel, bool asFloat, void* into);

 private:
  const ImageLibraryApi* m_api = nullptr;
  void* m_file = nullptr;
  ImageSpecInfo m_spec;
};

// Sets the library's worker threads, when the module loads.
void SetImageLibraryThreads(std::int32_t threads);

}  // namespace seq
