// The process-wide registry of everything the colour pipeline looks up by
// name: 1D LUTs (built-in curves, loaded files, user gammas), 3D LUTs (loaded
// cubes, LUTs carried in clip metadata, generated ACES LUTs), 3x3 matrices and
// the input range of each LUT, plus the eight fixed Y'CbCr matrices.
//
// Concurrency: every table is guarded by one reader-writer lock. Lookups take
// it shared, registrations exclusively, and an entry is never edited once it
// is in a table: a registration that "overwrites" a curve puts a new entry in
// its place, so a development control that still points into the old buffers
// keeps reading whole, unchanging data for as long as it holds the reference.
#pragma once

#include <fendrel/ResultCodes.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <shared_mutex>
#include <span>
#include <string>
#include <vector>

class CRawDevelopment;

#include <fendrel/UserGamma.h>

struct ColorParam;
struct MarkerLevelSelect;
struct RawDevColorParam;
namespace tolvane_dev {
struct RawDevControlColorConv;
}

class CLutManager {
 public:
  // Largest 3D LUT edge accepted anywhere (the .cube limit).
  static constexpr std::int32_t kMaxCubeEdge = 66;
  // Entries of every 1D curve made in this system.
  static constexpr std::int32_t kCurveLength = 65536;

  // One registered LUT or matrix. Built once by Init and then only read.
  class CLut {
   public:
    CLut() = default;
    ~CLut();
    CLut(const CLut&) = delete;
    CLut& operator=(const CLut&) = delete;

    // Kinds 1 (3x3 matrix, 9 floats), 2 (one curve of length floats) and
    // 4 (N x N x N lattice of four floats, length = N). Copies the data;
    // false (nothing allocated) when the allocation fails or the size is out
    // of range (kind 4: N 1..66; others 1..65536 entries).
    bool Init(std::wstring name, const float* data, std::int32_t length, std::int32_t kind,
              std::int32_t typeCode);
    // Kind 3: three curves read from planes, planes + 65536, planes + 131072.
    bool InitRGB(std::wstring name, const float* planes, std::int32_t length, std::int32_t typeCode);

    const std::wstring& name() const { return name_; }
    std::int32_t kind() const { return kind_; }
    std::int32_t length() const { return length_; }
    std::int32_t typeCode() const { return typeCode_; }
    // The single buffer of kinds 1, 2 and 4 (null for kind 3).
    const float* data() const { return data_.get(); }
    // Plane c (0 red, 1 green, 2 blue) of kind 3 (null otherwise).
    const float* plane(int c) const { return planes_[static_cast<std::size_t>(c)].get(); }
    // Number of floats in data() (kinds 1, 2, 4) or in each plane (kind 3).
    std::size_t floatCount() const { return count_; }

    // Entries alive in the process.
    static std::int32_t LiveCount();

   private:
    struct AlignedFree {
      void operator()(float* p) const noexcept;
    };
    using Buffer = std::unique_ptr<float[], AlignedFree>;
    static Buffer Allocate(std::size_t floats);

    std::wstring name_;
    Buffer data_;
    std::array<Buffer, 3> planes_;
    std::int32_t kind_ = 0;
    std::int32_t length_ = 0;
    std::int32_t typeCode_ = 0;
    std::size_t count_ = 0;
    bool counted_ = false;
  };

  using LutRef = std::shared_ptr<const CLut>;

  // Which name-keyed table an entry goes to.
  enum class Table {
    WarmMatrix,  // camera RAW to a gamut, scene below 5000 K
    DayMatrix,   // camera RAW to a gamut, 5000 K and above
    WorkMatrix,  // Q-Gamut3 to a gamut (inputs that are not camera RAW)
    Lut,         // kinds 2, 3 and 4
  };

  // The single manager, built (and filled with the built-in content) on the
  // first call.
  static CLutManager* GetInstance();

  ~CLutManager();
  CLutManager(const CLutManager&) = delete;
  CLutManager& operator=(const CLutManager&) = delete;

  // Back to the built-in content; everything callers registered is dropped.
  void resetDefault();
  // Rebuild the matrix tables and Y'CbCr matrices / the LUT, minimum and
  // maximum tables with the built-in content.
  void buildGamutMatrices();
  void buildGammaLuts(float black, float white);

  // Registers a new entry under name unless the table already holds it (the
  // earlier entry stays). Nothing is registered when the entry cannot be made.
  void addLut(Table table, std::wstring name, const float* data, std::int32_t length, std::int32_t kind,
              std::int32_t typeCode);
  void addLutRGB(std::wstring name, const float* planes, std::int32_t length, std::int32_t typeCode);
  // Sets the bounds of name unless already present.
  void addLutRange(const std::wstring& name, float minimum, float maximum);

  // A miss answers false and the "DEFAULT" entry of the same table (empty
  // when there is none).
  bool getLut(std::wstring name, LutRef& out) const;
  float getLutMin(std::wstring name) const;
  float getLutMax(std::wstring name) const;
  // kelvin 0: working-gamut table; 1..4999 warm light; 5000 and up daylight.
  bool getMatrix(std::uint32_t kelvin, std::wstring name, LutRef& out) const;
  // colour 8 (Rec.2020) picks the BT.2020 set, anything else BT.709; index
  // 2 * inverse + scaled.
  void getGamutMatrix(float out[9], std::int32_t colour, bool inverse, bool scaled) const;
  // The development layer measures colour-difference samples in units of
  // the luma span (white - black). Legal-range chroma spans 224/219 of legal
  // luma, so legal levels (black above 0) take the 224/219 matrices; full
  // range, where luma and chroma span the same codes, the plain ones.
  static bool ChromaScaledFor(std::uint32_t black) { return black != 0; }
  // Input curves whose pictures the colour set-up always reads full range.
  static bool LogCurveInput(std::int32_t inputGamma) { return inputGamma == 3 || inputGamma == 4 || inputGamma == 11; }
  corvel::RESULT getLutType(std::wstring name, std::int32_t* out) const;
  corvel::RESULT getLutList(std::vector<std::wstring>* names) const;
  corvel::RESULT removeLut(std::wstring name);

  corvel::RESULT addUserGamma(std::wstring name, const CUserGamma::UserGammaConf& conf,
                              const CUserGamma::UserGammaData& data);
  corvel::RESULT add1DLut(std::wstring name, std::int32_t typeCode, const float* data, std::int64_t count,
                          float minimum, float maximum);

  // LUT blocks ("TAVRBCUB") carried in clip metadata, registered under
  // "_" + clipName + "_" + lutName + "_".
  corvel::RESULT addNrtLut(std::wstring clipName, std::wstring lutName, std::span<const std::uint8_t> block);
  corvel::RESULT removeNrtLut(std::wstring clipName, std::wstring lutName);

  // LUT and matrix files.
  corvel::RESULT load1DLut(std::wstring path);
  corvel::RESULT load3DLut(std::wstring path, std::wstring prefix, std::int32_t* profile);
  corvel::RESULT load3x3Matrix(std::wstring path);

  // Colour-pipeline set-up (ColourSetup.cpp): a clip's colour settings as
  // the development library's colour-conversion control, pointing into
  // registry entries that the holder keeps alive. 1 for gamut-encoded input.
  // The white balance and curve computations go through development, the
  // process-wide development object when null. A caller working for one
  // development object (the calibration of that object) passes it, so that
  // the set-up never creates the process-wide object, and with it the device
  // list and the system's OpenCL runtime, on the caller's thread.
  std::int32_t getRawDevColorParam(tolvane_dev::RawDevControlColorConv* control, const ColorParam* colour,
                                   RawDevColorParam* holder, std::uint32_t kelvin, std::int32_t outputBits,
                                   std::int32_t mode, CRawDevelopment* development = nullptr);
  // Output levels and output matrix only, for colour-adjusting developed
  // pictures; true when the output is full range.
  bool getColorConvParam(tolvane_dev::RawDevControlColorConv* control, const ColorParam* colour,
                         std::int32_t bits, std::int32_t mode);
  // The same two set-ups for a decoded picture (codec clips, image
  // sequences), whose caller has already set the picture's input levels.
  // 512..6023 is the code range of developed RAW, never of a decoded
  // picture: the linear input curve keeps the caller's input levels, and
  // where the RAW set-up would give that range as output (16 bits, or no
  // input LUT for the colour-only set-up) a full-range output is used. RAW
  // callers keep using the two set-ups above. codeBits: the depth of the
  // codes that 16-bit picture samples were widened from (an image
  // sequence's 10-bit frames); a chosen legal range is that depth's video
  // levels, widened the same way.
  std::int32_t getPictureColorParam(tolvane_dev::RawDevControlColorConv* control, const ColorParam* colour,
                                    RawDevColorParam* holder, std::uint32_t kelvin, std::int32_t outputBits,
                                    std::int32_t mode, std::uint32_t codeBits = 16);
  bool getPictureColorConvParam(tolvane_dev::RawDevControlColorConv* control, const ColorParam* colour,
                                std::int32_t bits, std::int32_t mode);
  // Frame-marker line and mask levels for the output transfer.
  void getMarkerLevel(const ColorParam* colour, const MarkerLevelSelect* marker, float* lineLevel,
                      float* maskLevel) const;

 private:
  CLutManager();

  using EntryMap = std::map<std::wstring, LutRef>;
  using RangeMap = std::map<std::wstring, float>;

  EntryMap& tableFor(Table table);
  const EntryMap& tableFor(Table table) const;
  // Replaces a kind-2, 65536-entry curve whole (or inserts it); the shared
  // part of addUserGamma and add1DLut. Bounds are overwritten on replace and
  // kept on insert.
  corvel::RESULT putCurve(const std::wstring& name, const float* values, std::int32_t typeCode, float minimum,
                          float maximum, bool overwriteRangeOnInsert);

  mutable std::shared_mutex mutex_;
  EntryMap warm_;
  EntryMap day_;
  EntryMap work_;
  EntryMap luts_;
  RangeMap min_;
  RangeMap max_;
  // [0] BT.709, [1] BT.2020; each: forward, forward scaled, inverse, inverse scaled.
  std::array<std::array<std::array<float, 9>, 4>, 2> ycbcr_{};
};
