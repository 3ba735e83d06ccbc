/*
 * Turns the R, G and B planes of a frame into one OpenEXR file. Open comes first: it stores the
 * parameters, prepares the metadata readers that BuildMetadata uses later and parses the target
 * name. Process then takes a window over the buffers, gathers the header values in a FrameSettings
 * and hands both to WriteOwn, WriteZip or WriteLibrary, chosen by the compression code. WriteZip
 * and WriteLibrary share LibraryHeader while WriteOwn serialises its attributes by hand, so a
 * change to the attribute set belongs in both places. WriteZip keeps buffers and coders in the
 * object, so one object codes one frame at a time.
 */
#include "writers/FormatEXR.h"

#include <fendrel/DisplayMetaList.h>
#include <fendrel/UtilityHelper.h>
#include "mxf/MxfMeta.h"
#include "nrt/NrtMeta.h"
#include "readers/K70RawNrtMeta.h"
#include "readers/K90RawNrtMeta.h"
#include "readers/VespNrtMeta.h"
#include "sequence/ExrZip.h"
#include "writers/ByteOrder.h"
#include "writers/FrameFile.h"
#include "writers/FrameWindow.h"
#include "writers/OutputFile.h"

#include <OpenEXR/Iex.h>
#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfGenericOutputFile.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfIntAttribute.h>
#include <OpenEXR/ImfIO.h>
#include <OpenEXR/ImfOutputFile.h>
#include <OpenEXR/ImfStandardAttributes.h>
#include <OpenEXR/ImfStringAttribute.h>
#include <OpenEXR/ImfThreading.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <exception>
#include <new>
#include <string>
#include <thread>
#include <vector>

using corvel::RESULT;
namespace rc = corvel::rc;

namespace {

// Version word of a single-part scan-line file; bit 10 when an attribute
// name or type name is longer than 31 bytes.
constexpr std::uint32_t kVersion = 2;
constexpr std::uint32_t kLongNames = 0x400;
constexpr std::size_t kShortNameMax = 31;

// The frame file as OpenEXR's writer sees it: our own file, whose failures
// the writer learns of even where the library swallows them (the line offset
// table written when the file object goes).
class ExrFileStream : public Imf::OStream {
 public:
  ExrFileStream(COutputFile& file, const char* name) : Imf::OStream(name), m_file(file) {}
  void write(const char c[], int n) override {
    if (n < 0 || !m_file.Write(c, static_cast<std::size_t>(n))) throw Iex::IoExc("write failed");
  }
  std::uint64_t tellp() override { return m_file.Position(); }
  // OpenEXR seeks back to fill in the line offset table once the positions of the lines are known,
  // so the stream has to support rewriting earlier bytes.
  void seekp(std::uint64_t pos) override {
    if (!m_file.Seek(pos)) throw Iex::IoExc("seek failed");
  }

 private:
  COutputFile& m_file;
};

// The magic number and version word as the library's own writers put them in
// front of a header (its version flags follow the header).
class ExrPreamble : public Imf::GenericOutputFile {
 public:
  void Write(Imf::OStream& os, const Imf::Header& header) { writeMagicNumberAndVersionField(os, header); }
};

std::string Narrow(const std::wstring& text) {
  return corvel::Common::CUtilityHelper::_WideCharToMultiByte(text.c_str(), static_cast<int>(text.size()));
}

// One attribute of the own serialiser: name, type, size, value.
void AppendAttribute(std::string& header, const std::string& name, const std::string& type, const std::string& value,
                     bool* longNames) {
  // The flag is only ever raised, so one long name among many short ones is enough. The 31 bytes
  // do not count the terminating null: "mxf/" plus a 27-byte name still fits, one byte more needs
  // the long-name bit.
  if (name.size() > kShortNameMax || type.size() > kShortNameMax) *longNames = true;
  header += name;
  header += '\0';
  header += type;
  header += '\0';
  AppendLE32(header, static_cast<std::uint32_t>(value.size()));
  header += value;
}

}  // namespace

// The values that every write path needs for one frame, worked out once by Settings. `primaries`
// points into the static table of PrimariesOf, so nothing owns or frees it; null means the file
// gets neither chromaticities nor an adopted neutral.
struct CFormatEXR::FrameSettings {
  int pixelType = 2;  // 1 half, 2 float
  std::uint32_t sampleBytes = 4;
  bool linear = true;
  bool aces = false;
  std::uint32_t timecode = 0;
  float pixelAspect = 1.0f;
  const float* primaries = nullptr;
  std::int32_t rateNumerator = 0;
  std::uint32_t rateDenominator = 0;
};

// The non-throwing new yields an empty pointer when memory runs out, so a caller has to test the
// result.
std::unique_ptr<IFormat> CreateFormatEXR() { return std::unique_ptr<IFormat>(new (std::nothrow) CFormatEXR()); }

// Constructor and destructor are defined here because the header only forward-declares
// CExrDeflater, and the vector of unique_ptr needs the complete type to destroy its elements.
CFormatEXR::CFormatEXR() = default;
CFormatEXR::~CFormatEXR() = default;

const float* CFormatEXR::PrimariesOf(int ictColor) {
  static const std::map<int, std::array<float, 8>> table = {
      {1, {0.73f, 0.28f, 0.14f, 0.855f, 0.10f, -0.05f, 0.3127f, 0.329f}},
      {2, {0.73f, 0.28f, 0.14f, 0.855f, 0.10f, -0.05f, 0.3127f, 0.329f}},
      {3, {0.766f, 0.275f, 0.225f, 0.800f, 0.089f, -0.087f, 0.3127f, 0.329f}},
      {4, {0.7347f, 0.2653f, 0.0f, 1.0f, 0.0001f, -0.077f, 0.32168f, 0.33767f}},
      {7, {0.64f, 0.33f, 0.30f, 0.60f, 0.15f, 0.06f, 0.3127f, 0.329f}},
      {8, {0.708f, 0.292f, 0.170f, 0.797f, 0.131f, 0.046f, 0.3127f, 0.329f}},
  };
  // The table is static and never changed, so the returned pointer stays valid for the life of the
  // process. Codes without a row, such as 5 or 6, give null.
  const auto it = table.find(ictColor);
  return it == table.end() ? nullptr : it->second.data();
}

RESULT CFormatEXR::Open(const boost::any* param, const WRITER_TARGET* target) {
  if (param != nullptr) {
    // The pointer form of any_cast returns null for another held type instead of throwing, so a
    // foreign parameter leaves the members as they were and Open goes on with them.
    if (const auto* p = boost::any_cast<corvel::ParamEXR>(param)) {
      width = p->width;
      height = p->height;
      bit_depth = p->bit_depth;
      compression = static_cast<std::int32_t>(p->compression);
      desqueeze = static_cast<std::int32_t>(p->desqueeze);
      threads = static_cast<std::int32_t>(p->threads);
      add_metadata = p->add_metadata;
      source_path = p->source_path;
      source_frame = p->source_frame;
      application = p->application;
      version = p->version;
    }
  }
  // Process-wide: every OpenEXR user of the process shares the pool.
  try {
    // A negative count becomes 0, with which OpenEXR works on the calling thread. WriteZip reads
    // `threads` itself and uses at least one worker.
    Imf::setGlobalThreadCount(threads < 0 ? 0 : threads);
  } catch (const std::exception&) {
    // The library keeps its previous pool.
  }

  // Readers of an earlier Open are dropped first, so a second Open without metadata cannot keep
  // using the previous clip.
  mxfMeta.reset();
  nrtMeta.reset();
  if (add_metadata && !source_path.empty()) {
    auto reader = std::make_shared<CMxfMeta>();
    std::uint32_t codec = 0;
    try {
      codec = reader->ReadMeta(source_path, 0);
    } catch (const std::exception&) {
      // Code 0 matches no case below, so an unreadable clip ends like an unsupported one: no
      // readers are kept, Open still goes on, and frames are written without string attributes.
      codec = 0;
    }
    switch (codec) {
      case 5:
        nrtMeta = std::make_shared<CK90RawNrtMeta>();
        break;
      case 6:
      case 11:
        nrtMeta = std::make_shared<CK70RawNrtMeta>();
        break;
      case 9:
      case 10:
      case 18:
        nrtMeta = std::make_shared<CVespNrtMeta>();
        break;
      default:
        break;
    }
    // The two readers are kept as a pair: the clip reader survives only when a decoder for its
    // codec was chosen, which is what HasMetadataSource and BuildMetadata test.
    if (nrtMeta) mxfMeta = std::move(reader);
  }
  // Tested last, so a null target still leaves the parameters, the thread count and the readers
  // set by this call.
  if (target == nullptr) return rc::INVALID_ARG;
  return ParseName(*target);
}

RESULT CFormatEXR::GetFrameSize(std::uint64_t* bytes) {
  // The 16 bytes per line are those of an uncompressed file: 8 for the line's offset table entry
  // and 8 for its line number and size. The 4096 leaves room for the header. At 4096 x 2160 and 32
  // bits: (4 x 4096 x 3 + 16) x 2160 + 4096 = 106206976.
  if (bytes == nullptr) return static_cast<RESULT>(0xFFFFFFFFu);
  *bytes = (std::uint64_t{bit_depth} / 8 * width * 3 + 16) * height + 4096;
  return rc::OK;
}

RESULT CFormatEXR::GetVideoFormat(VideoFrameFormat* format) {
  if (format == nullptr) return rc::INVALID_ARG;
  format->width = width;
  format->height = height;
  format->bits = bit_depth;
  format->sampleKind = 1;
  format->chromaLayout = 1;
  format->colorModel = 0;
  format->writerFlag = 0;
  return rc::OK;
}

float CFormatEXR::PixelAspectValue() const {
  // With desqueeze on, the file declares square pixels whatever aspect the job names. An aspect
  // without a case below also gives 1.0.
  if (desqueeze != 0) return 1.0f;
  switch (PixelAspect()) {
    case corvel::PIXEL_ASPECT_1_25_1:
      return 1.25f;
    case corvel::PIXEL_ASPECT_1_3_1:
      return 1.3f;
    case corvel::PIXEL_ASPECT_1_5_1:
      return 1.5f;
    case corvel::PIXEL_ASPECT_1_65_1:
      return 1.65f;
    case corvel::PIXEL_ASPECT_1_8_1:
      return 1.8f;
    case corvel::PIXEL_ASPECT_2_1:
      return 2.0f;
    default:
      return 1.0f;
  }
}

// There are two kinds of failure. When the decoder refuses the frame or lists no names, the
// application entries stay and the result is OK; when there are no readers or one of them throws,
// the map is emptied and the result is FAIL, upon which Process writes the frame without string
// attributes.
RESULT CFormatEXR::BuildMetadata(std::uint64_t frame, MetadataMap* map) {
  map->emplace("Tavrin/AppName", application);
  map->emplace("Tavrin/AppVersion", version);
  if (!mxfMeta || !nrtMeta || !mxfMeta->m_reader) {
    map->clear();
    return rc::FAIL;
  }
  try {
    // `frame` counts from the start of the job and `source_frame` is where the job starts in the
    // clip: with source_frame 100, job frame 5 reads clip frame 105. The sum is formed in 64 bits
    // and does not wrap at 32.
    mxfMeta->ReadFrameMeta(static_cast<std::int64_t>(source_frame + frame));
    if (!nrtMeta->Read(corvel::METADATATYPE_MXF, source_path, mxfMeta.get()) || !mxfMeta->m_metadata) return rc::OK;
    std::vector<std::wstring> names;
    DisplayMetaList display;
    if (nrtMeta->GetMetaNameList(&names) != rc::OK || nrtMeta->GetDisplayMeta(0, &display) != rc::OK ||
        names.empty() || display.empty())
      return rc::OK;
    for (const std::wstring& name : names) {
      std::wstring key = L"mxf/" + name;
      std::wstring value = display.Value(name);
      // For these three names the display text is replaced by the decoder's own data, even if that
      // is empty, in which case the entry is left out below.
      if (name == L"Cooke Distortion Mapping") {
        value = nrtMeta->GetCookeStartupCommand();
      } else if (name == L"ZEISS eXtended Data") {
        value = nrtMeta->GetZeissExtendedData();
        // Only a value that starts with a brace gets this key; any other non-empty value stays
        // under its "mxf/" name.
        if (!value.empty() && value.front() == L'{') key = L"com.zeiss.LensCorrection";
      } else if (name == L"Cooke Inertial Data") {
        value = nrtMeta->GetCookeInertialData();
      }
      // emplace keeps an existing entry, so if a name occurs twice the first non-empty value wins.
      if (!value.empty()) map->emplace(Narrow(key), Narrow(value));
    }
  } catch (const std::exception&) {
    // The frame's metadata cannot be read: no string attributes.
    map->clear();
    return rc::FAIL;
  }
  return rc::OK;
}

CFormatEXR::FrameSettings CFormatEXR::Settings(std::int32_t timecode) const {
  static const ColorParam kDefaults;
  const ColorParam& colour = Colour() != nullptr ? *Colour() : kDefaults;
  FrameSettings s;
  // Only 16 selects half samples; any other depth is handled as 4-byte float.
  s.pixelType = bit_depth == 16 ? 1 : 2;
  s.sampleBytes = bit_depth == 16 ? 2 : 4;
  // Samples count as linear only when neither LUT is enabled. The flag goes into every channel's
  // entry, and the ACES container flag additionally needs ict_color 4, whose primaries row is then
  // written too.
  s.linear = !colour.ict_lut_enable && !colour.oct_lut_enable;
  s.aces = s.linear && colour.ict_color == 4;
  s.timecode = static_cast<std::uint32_t>(timecode);
  s.pixelAspect = PixelAspectValue();
  s.primaries = PrimariesOf(colour.ict_color);
  s.rateNumerator = static_cast<std::int32_t>(RateNumerator());
  s.rateDenominator = RateDenominator();
  return s;
}

RESULT CFormatEXR::Process(const std::uint64_t& frame, std::vector<IBuf*> buffers) {
  const std::wstring path = FrameFileName(frame);
  if (path.empty()) return rc::OUTPUT_OPEN;
  if (const RESULT guard = CheckExisting(path); guard != rc::OK) return guard;
  // Same rule as in Settings, and the two must change together: the window is checked with this
  // size, while the writers step through it with the one from Settings.
  const std::uint32_t sampleBytes = bit_depth == 16 ? 2 : 4;
  FrameWindow window;
  if (const RESULT taken = TakeFrameWindow(buffers, width, height, sampleBytes, &window); taken != rc::OK)
    return taken;

  MetadataMap metadata;
  // Missing metadata does not fail the frame; the writers get a null map and leave the string
  // attributes out.
  const bool withMetadata = add_metadata && BuildMetadata(frame, &metadata) == rc::OK;
  const FrameSettings settings = Settings(window.timecode);
  CFrameFile frameFile(path);
  const MetadataMap* attributes = withMetadata ? &metadata : nullptr;
  RESULT written = rc::OK;
  if (compression == 0) {
    written = WriteOwn(frameFile.TempPath(), window, settings, attributes);
  } else if (compression == Imf::ZIPS_COMPRESSION || compression == Imf::ZIP_COMPRESSION) {
    written = WriteZip(frameFile.TempPath(), window, settings, attributes);
  } else {
    written = WriteLibrary(frameFile.TempPath(), window, settings, attributes);
  }
  // Publish is reached only after a writer has reported success, so an incomplete file does not
  // get the final name.
  if (written != rc::OK) return written;
  return frameFile.Publish(Overwrites());
}

// Builds the header in memory, then writes header, offset table and one block per line, top to
// bottom. Without compression every block has the same size, so all offsets are known before any
// pixel is written.
RESULT CFormatEXR::WriteOwn(const std::filesystem::path& file, const FrameWindow& window, const FrameSettings& s,
                            const MetadataMap* metadata) const {
  std::string header;
  AppendLE32(header, 20000630);
  AppendLE32(header, kVersion);  // bit 10 set below when needed
  bool longNames = false;
  if (metadata != nullptr) {
    for (const auto& [name, value] : *metadata) {
      if (!value.empty()) AppendAttribute(header, name, "string", value, &longNames);
    }
  }
  if (s.aces) {
    std::string v;
    AppendLE32(v, 1);
    AppendAttribute(header, "acesImageContainerFlag", "int", v, &longNames);
  }
  {
    std::string v;
    // OpenEXR keeps channels sorted by name, and the pixel loop below must store its planes in
    // this same order. Each entry takes 18 bytes: name and null, type, linear flag, three reserved
    // bytes and two sampling steps; three entries and the closing null make 55.
    for (const char* channel : {"B", "G", "R"}) {
      v += channel;
      v += '\0';
      AppendLE32(v, static_cast<std::uint32_t>(s.pixelType));
      v += static_cast<char>(s.linear ? 1 : 0);
      v.append(3, '\0');
      AppendLE32(v, 1);
      AppendLE32(v, 1);
    }
    v += '\0';
    AppendAttribute(header, "channels", "chlist", v, &longNames);
  }
  AppendAttribute(header, "compression", "compression", std::string(1, '\0'), &longNames);
  std::string window2i;
  AppendLE32(window2i, 0);
  AppendLE32(window2i, 0);
  // The box holds inclusive corners, hence the minus 1: a width of 4096 gives a right edge of
  // 4095.
  AppendLE32(window2i, static_cast<std::uint32_t>(std::int32_t{width} - 1));
  AppendLE32(window2i, static_cast<std::uint32_t>(std::int32_t{height} - 1));
  AppendAttribute(header, "dataWindow", "box2i", window2i, &longNames);
  AppendAttribute(header, "displayWindow", "box2i", window2i, &longNames);
  AppendAttribute(header, "lineOrder", "lineOrder", std::string(1, '\0'), &longNames);
  {
    std::string v;
    AppendFloat(v, s.pixelAspect);
    AppendAttribute(header, "pixelAspectRatio", "float", v, &longNames);
  }
  {
    std::string v;
    AppendFloat(v, 0.0f);
    AppendFloat(v, 0.0f);
    AppendAttribute(header, "screenWindowCenter", "v2f", v, &longNames);
  }
  {
    std::string v;
    AppendFloat(v, 1.0f);
    AppendAttribute(header, "screenWindowWidth", "float", v, &longNames);
  }
  {
    std::string v;
    AppendLE32(v, static_cast<std::uint32_t>(s.rateNumerator));
    AppendLE32(v, s.rateDenominator);
    AppendAttribute(header, "framesPerSecond", "rational", v, &longNames);
  }
  {
    std::string v;
    AppendLE32(v, s.timecode);
    AppendLE32(v, 0);
    AppendAttribute(header, "timeCode", "timecode", v, &longNames);
  }
  if (s.primaries != nullptr) {
    std::string v;
    for (int i = 0; i < 8; ++i) AppendFloat(v, s.primaries[i]);
    AppendAttribute(header, "chromaticities", "chromaticities", v, &longNames);
    std::string n;
    AppendFloat(n, s.primaries[6]);
    AppendFloat(n, s.primaries[7]);
    AppendAttribute(header, "adoptedNeutral", "v2f", n, &longNames);
  }
  // An empty name ends the attribute list.
  header += '\0';
  // The version word sits at bytes 4 to 7, after the magic number. It can be settled only now,
  // when every name has been seen; with a long one it becomes 0x402.
  if (longNames) PutLE32(reinterpret_cast<std::uint8_t*>(header.data()) + 4, kVersion | kLongNames);

  const std::uint64_t headerSize = header.size();
  const std::uint64_t rowBytes = std::uint64_t{width} * s.sampleBytes;
  const std::uint64_t blockBytes = 8 + 3 * rowBytes;

  COutputFile out(OutputFailureSink());
  if (!out.Create(file, true)) return rc::OUTPUT_OPEN;
  out.Write(header.data(), header.size());
  std::vector<std::uint8_t> offsets(8 * std::size_t{height});
  for (std::uint32_t i = 0; i < height; ++i)
    PutLE64(offsets.data() + 8 * i, headerSize + 8 * std::uint64_t{height} + i * blockBytes);
  out.Write(offsets.data(), offsets.size());
  for (std::uint32_t y = 0; y < height && !out.Failed(); ++y) {
    std::uint8_t lead[8];
    PutLE32(lead, y);
    PutLE32(lead + 4, static_cast<std::uint32_t>(3 * rowBytes));
    out.Write(lead, sizeof lead);
    // Plane 0 is R and plane 2 is B, so counting down gives the B, G, R order of the channel list.
    // Rows are fetched one by one because the window's stride may differ from the width.
    for (int plane : {2, 1, 0}) out.Write(window.Line(plane, y, s.sampleBytes), rowBytes);
  }
  return out.Close() ? rc::OK : rc::WRITE_FAILED;
}

Imf::Header CFormatEXR::LibraryHeader(const FrameSettings& s, const MetadataMap* metadata) const {
  Imf::Header header(width, height, s.pixelAspect, Imath::V2f(0.0f, 0.0f), 1.0f, Imf::INCREASING_Y,
                     Imf::ZIP_COMPRESSION);
  // A code the library does not know is refused by it (never cast out of
  // the enumeration's range).
  header.compression() = compression >= 0 && compression < Imf::NUM_COMPRESSION_METHODS
                             ? static_cast<Imf::Compression>(compression)
                             : Imf::NUM_COMPRESSION_METHODS;
  const auto type = static_cast<Imf::PixelType>(s.pixelType);
  for (const char* channel : {"B", "G", "R"}) header.channels().insert(channel, Imf::Channel(type, 1, 1, s.linear));
  if (metadata != nullptr) {
    for (const auto& [name, value] : *metadata) {
      if (!value.empty()) header.insert(name, Imf::StringAttribute(value));
    }
  }
  if (s.aces) header.insert("acesImageContainerFlag", Imf::IntAttribute(1));
  Imf::addFramesPerSecond(header, Imf::Rational(s.rateNumerator, s.rateDenominator));
  std::uint32_t fps = static_cast<std::uint32_t>(s.rateNumerator);
  // Numerators from 1001 up are taken as thousandths: 30000/1001 gives 30, and 24000/1001 gives
  // 24. The division truncates, so 23976/1000 becomes 23 and falls to film packing like every rate
  // not named below. The packing tells the library how the flag bits in the time code word are
  // laid out.
  if (fps >= 1001) fps /= 1000;
  const Imf::TimeCode::Packing packing = fps == 60 || fps == 30   ? Imf::TimeCode::TV60_PACKING
                                         : fps == 50 || fps == 25 ? Imf::TimeCode::TV50_PACKING
                                                                  : Imf::TimeCode::FILM24_PACKING;
  Imf::addTimeCode(header, Imf::TimeCode(s.timecode, 0, packing));
  if (s.primaries != nullptr) {
    const float* p = s.primaries;
    Imf::addChromaticities(header, Imf::Chromaticities(Imath::V2f(p[0], p[1]), Imath::V2f(p[2], p[3]),
                                                       Imath::V2f(p[4], p[5]), Imath::V2f(p[6], p[7])));
    Imf::addAdoptedNeutral(header, Imath::V2f(p[6], p[7]));
  }
  return header;
}

RESULT CFormatEXR::WriteLibrary(const std::filesystem::path& file, const FrameWindow& window, const FrameSettings& s,
                                const MetadataMap* metadata) const {
  COutputFile out(OutputFailureSink());
  if (!out.Create(file, true)) return rc::OUTPUT_OPEN;
  try {
    const Imf::Header header = LibraryHeader(s, metadata);
    const auto type = static_cast<Imf::PixelType>(s.pixelType);
    ExrFileStream stream(out, file.c_str());
    {
      // The inner scope matters: the library writes the line offset table when this object is
      // destroyed, which has to happen while the stream is alive and before the file is closed.
      Imf::OutputFile exr(stream, header, Imf::globalThreadCount());
      Imf::FrameBuffer frameBuffer;
      const std::size_t xStride = s.sampleBytes;
      // The window's stride is in samples and the library wants bytes. Since the data window
      // starts at 0,0, the base pointer is simply the first sample of the plane.
      const std::size_t yStride = window.stride * s.sampleBytes;
      const char* names[3] = {"R", "G", "B"};
      for (int plane : {2, 1, 0}) {
        // The library reads the planes only; its slice type is not const.
        char* base = const_cast<char*>(reinterpret_cast<const char*>(window.Line(plane, 0, s.sampleBytes)));
        frameBuffer.insert(names[plane], Imf::Slice(type, base, xStride, yStride, 1, 1, 0.0));
      }
      exr.setFrameBuffer(frameBuffer);
      exr.writePixels(height);
    }
  } catch (const std::exception&) {
    out.Close();
    return rc::WRITE_FAILED;
  }
  return out.Close() ? rc::OK : rc::WRITE_FAILED;
}

// Codes the chunks in parallel first because the offset table, which precedes them in the file,
// needs their coded sizes.
RESULT CFormatEXR::WriteZip(const std::filesystem::path& file, const FrameWindow& window, const FrameSettings& s,
                            const MetadataMap* metadata) {
  const std::uint32_t linesPerChunk = compression == Imf::ZIP_COMPRESSION ? 16u : 1u;
  // Rounds up, so a last short chunk is counted: 2160 lines make 135 chunks of 16, while 1081
  // lines make 68, the last with 9 lines.
  const std::size_t chunkCount = (std::size_t{height} + linesPerChunk - 1) / linesPerChunk;
  const std::size_t rowBytes = std::size_t{width} * s.sampleBytes;

  // Every chunk is coded first, on the writer's threads (each with its own
  // coder and line area), then the file is written in one go.
  const std::size_t workers = std::min<std::size_t>(std::max(threads, 1), chunkCount);
  try {
    // Only grown, never shrunk, so the buffers are reused for later frames. The sizes are reset
    // for every frame.
    if (m_chunks.size() < chunkCount) m_chunks.resize(chunkCount);
    m_chunkBytes.assign(chunkCount, 0);
    while (m_deflaters.size() < workers) m_deflaters.push_back(std::make_unique<CExrDeflater>());
  } catch (const std::bad_alloc&) {
    return rc::WRITE_FAILED;
  }
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  auto code = [&](CExrDeflater& deflater) {
    try {
      std::vector<std::uint8_t> lines(linesPerChunk * 3 * rowBytes);
      for (;;) {
        // Each index is handed out once, so no two threads touch the same chunk and no lock is
        // needed. Relaxed order is enough, because the results are read only after the helpers
        // have been joined.
        const std::size_t k = next.fetch_add(1, std::memory_order_relaxed);
        if (k >= chunkCount || failed.load(std::memory_order_relaxed)) return;
        const std::uint32_t first = static_cast<std::uint32_t>(k) * linesPerChunk;
        const std::uint32_t count = std::min(linesPerChunk, std::uint32_t{height} - first);
        std::uint8_t* at = lines.data();
        for (std::uint32_t y = first; y < first + count; ++y) {
          for (int plane : {2, 1, 0}) {  // B, G, R: the channels' order in the file
            std::memcpy(at, window.Line(plane, y, s.sampleBytes), rowBytes);
            at += rowBytes;
          }
        }
        // The length is what was actually copied, which for a short last chunk is less than the
        // line area. A failure makes the other threads stop when they take their next chunk.
        if (!deflater.Encode(lines.data(), static_cast<std::size_t>(at - lines.data()), m_chunks[k], &m_chunkBytes[k]))
          failed.store(true, std::memory_order_relaxed);
      }
    } catch (const std::exception&) {
      // An exception leaving a helper thread would end the process, so it is turned into the
      // shared flag here.
      failed.store(true, std::memory_order_relaxed);
    }
  };
  {
    std::vector<std::jthread> helpers;
    try {
      helpers.reserve(workers - 1);
      // Helpers use the coders from 1 up; coder 0 belongs to the calling thread, which works
      // through the same lambda.
      for (std::size_t i = 1; i < workers; ++i) helpers.emplace_back(code, std::ref(*m_deflaters[i]));
    } catch (const std::exception&) {
      // Fewer threads: those started and this one share the chunks.
    }
    code(*m_deflaters[0]);
  }  // every helper joined here
  if (failed.load()) return rc::WRITE_FAILED;

  COutputFile out;
  if (!out.Create(file, true)) return rc::OUTPUT_OPEN;
  try {
    // The header exactly as the library writes it, then the line offset
    // table and the chunks.
    const Imf::Header header = LibraryHeader(s, metadata);
    // Throws when the library finds the header invalid, before anything is written to the file.
    header.sanityCheck();
    ExrFileStream stream(out, file.c_str());
    ExrPreamble().Write(stream, header);
    header.writeTo(stream);
  } catch (const std::exception&) {
    out.Close();
    return rc::WRITE_FAILED;
  }
  std::vector<std::uint8_t> table(8 * chunkCount);
  // The header has just been written, so Position is where the table starts and the first chunk
  // follows the table. With a header ending at 400 and 135 chunks the table takes 1080 bytes,
  // chunk 0 starts at 1480 and chunk 1 at 1488 plus the coded size of chunk 0.
  std::uint64_t offset = out.Position() + table.size();
  for (std::size_t k = 0; k < chunkCount; ++k) {
    PutLE64(table.data() + 8 * k, offset);
    offset += 8 + m_chunkBytes[k];
  }
  out.Write(table.data(), table.size());
  for (std::size_t k = 0; k < chunkCount && !out.Failed(); ++k) {
    std::uint8_t lead[8];
    // A chunk is labelled with its first line, not its index: chunk 3 of a ZIP file carries 48.
    PutLE32(lead, static_cast<std::uint32_t>(k * linesPerChunk));
    PutLE32(lead + 4, static_cast<std::uint32_t>(m_chunkBytes[k]));
    out.Write(lead, sizeof lead);
    // The length comes from m_chunkBytes, not from the buffer's own size, since the buffers are
    // kept between frames.
    out.Write(m_chunks[k].data(), m_chunkBytes[k]);
  }
  return out.Close() ? rc::OK : rc::WRITE_FAILED;
}
