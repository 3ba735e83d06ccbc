// libFendrelImageIO.so: the image library (OpenImageIO) behind the table of
// sequence/SeqImageLibrary.h. Everything the sequence readers ask of a frame
// file's header values is read here, where the library's types are known.
#include "sequence/SeqImageLibrary.h"

#include <OpenImageIO/imageio.h>

#include <memory>
#include <string>

namespace {

// ImageSpecInfo carries the base type as a plain integer, so these two constants must equal the
// library's enum values.
static_assert(seq::kImageBaseHalf == OIIO::TypeDesc::HALF);
static_assert(seq::kImageBaseFloat == OIIO::TypeDesc::FLOAT);

using Kind = seq::ImageAttribute::Kind;

// Copies 32-bit words unconverted, so a float arrives as its bit pattern; the value must hold at
// least `count` words.
std::vector<std::uint32_t> Words(const void* data, std::size_t count) {
  const auto* w = static_cast<const std::uint32_t*>(data);
  return std::vector<std::uint32_t>(w, w + count);
}

// Tries an exact type match for a single value, then a short run of floats, and otherwise keeps
// just the type's name. A lone 4x4 matrix is caught by the table and so never reaches the float
// branch.
seq::ImageAttribute AttributeOf(const OIIO::ParamValue& p) {
  seq::ImageAttribute a;
  a.name = p.name().string();
  const OIIO::TypeDesc t = p.type();
  const int n = p.nvalues();
  if (n == 1) {
    if (t == OIIO::TypeString) {
      a.kind = Kind::String;
      a.text = p.get_ustring().string();
      return a;
    }
    const struct {
      OIIO::TypeDesc type;
      Kind kind;
      std::size_t words;
    } fixed[] = {
        {OIIO::TypeFloat, Kind::Float, 1},       {OIIO::TypeInt, Kind::Int, 1},
        {OIIO::TypeUInt, Kind::UInt, 1},         {OIIO::TypeMatrix44, Kind::Matrix44, 16},
        {OIIO::TypeTimeCode, Kind::TimeCode, 2}, {OIIO::TypeKeyCode, Kind::KeyCode, 7},
    };
    for (const auto& f : fixed) {
      if (t == f.type) {
        a.kind = f.kind;
        a.words = Words(p.data(), f.words);
        return a;
      }
    }
  }
  if (t.basetype == OIIO::TypeDesc::FLOAT && (t.aggregate > 1 || t.arraylen != 0 || n > 1)) {
    // Three-float vectors, two of them, give 1 * 3 * 2 = 6 words. Two 4x4 matrices give 32, over
    // the limit, and end as Other.
    const std::size_t elements = t.numelements() * t.aggregate * static_cast<std::size_t>(n);
    if (elements <= 16) {
      a.kind = Kind::FloatValues;
      a.words = Words(p.data(), elements);
      return a;
    }
  }
  a.kind = Kind::Other;
  a.text = t.c_str();
  return a;
}

// The file's stated depth wins over the sample type: 10-bit data delivered as UINT16 reports 10,
// and 16 if the attribute is absent.
int BitsPerSample(const OIIO::ImageSpec& spec) {
  int fallback = 32;
  switch (spec.format.basetype) {
    case OIIO::TypeDesc::UINT8:
    case OIIO::TypeDesc::INT8:
      fallback = 8;
      break;
    case OIIO::TypeDesc::UINT16:
    case OIIO::TypeDesc::INT16:
    case OIIO::TypeDesc::HALF:
      fallback = 16;
      break;
    default:
      break;
  }
  return spec.get_int_attribute("oiio:BitsPerSample", fallback);
}

void SetThreads(std::int32_t threads) {
  OIIO::attribute("threads", threads);
  OIIO::attribute("exr_threads", threads);
}

// On success the caller owns the returned handle and must give it to Close. On failure `out` is
// left untouched.
void* Open(const char* path, bool attributes, seq::ImageSpecInfo* out) {
  std::unique_ptr<OIIO::ImageInput> input = OIIO::ImageInput::open(path);
  if (!input) {
    (void)OIIO::geterror();
    return nullptr;
  }
  const OIIO::ImageSpec& spec = input->spec();
  seq::ImageSpecInfo info;
  info.width = spec.width;
  info.height = spec.height;
  info.channels = spec.nchannels;
  info.baseType = static_cast<std::int32_t>(spec.format.basetype);
  info.floatingPoint = spec.format.is_floating_point();
  // OpenEXR names the two chroma channels of a luminance/chroma picture RY and BY; either one is
  // enough to set the flag.
  for (const auto& name : spec.channelnames) {
    if (name == "RY" || name == "BY") info.lumaChroma = true;
  }
  info.bitsPerSample = BitsPerSample(spec);
  info.dpxFrameRate = spec.get_float_attribute("dpx:FrameRate", 24.0f);
  if (const OIIO::ParamValue* tc = spec.find_attribute("smpte:TimeCode", OIIO::TypeTimeCode)) {
    info.hasTimeCode = true;
    // The first of the two words holds the time and its flags, the second the user bits.
    info.timeCode = static_cast<const std::uint32_t*>(tc->data())[0];
  }
  info.dateTime = spec.get_string_attribute("DateTime");
  if (attributes) {
    for (const OIIO::ParamValue& p : spec.extra_attribs) info.attributes.push_back(AttributeOf(p));
  }
  *out = std::move(info);
  return input.release();
}

bool ReadChannel(void* file, std::int32_t channel, bool asFloat, void* into) {
  auto* input = static_cast<OIIO::ImageInput*>(file);
  const OIIO::TypeDesc type = asFloat ? OIIO::TypeDesc::FLOAT : OIIO::TypeDesc::UINT16;
  // The channel end is exclusive, so this reads one channel of the first subimage at full size,
  // converted to `type`.
  if (input->read_image(0, 0, channel, channel + 1, type, into)) return true;
  (void)input->geterror();
  return false;
}

void Close(void* file) {
  // Takes back the ownership Open released, so the input is deleted after it is closed.
  std::unique_ptr<OIIO::ImageInput> input(static_cast<OIIO::ImageInput*>(file));
  input->close();
}

const seq::ImageLibraryApi kApi = {sizeof(seq::ImageLibraryApi), SetThreads, Open, ReadChannel, Close};

}  // namespace

extern "C" __attribute__((visibility("default"))) const seq::ImageLibraryApi* FendrelImageLibrary() { return &kApi; }
