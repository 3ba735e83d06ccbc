// The engine's RAW development object: processing devices (OpenCL GPUs or
// the processors), LUT and matrix registry operations, ASC CDL files, the
// LUT settings widget's curves, look and LUT export, and white balance from
// colour temperature. The local host hands out the one process-wide object.
#pragma once

#include "Base.h"
#include "ClipInfo.h"
#include "ColorParam.h"
#include "ResultCodes.h"
#include "UserGamma.h"

#include <boost/any.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace corvel {

// One gamma of a camera gamma group (export kind 0).
struct GammaEntry {
  std::wstring lut_name;  // a 1D LUT of the LUT registry
  std::string title;
  // flags[0..3]: the gamma's feature flags; flags[4]: black clip.
  std::uint8_t flags[5] = {0, 0, 0, 0, 0};
};

struct GammaGroup {
  std::vector<GammaEntry> entries;
  std::string name;
  std::string comment;
};

class FENDREL_API IRawDevelopment : public IBase {
 public:
  // The automatic device choice in device lists and SetDevice.
  static constexpr std::uint64_t AUTO_DEVICE = ~static_cast<std::uint64_t>(0);

  // Option of ExportLook kind 0: camera LUT or gamma files.
  struct CameraLUT {
    std::int32_t model = 0;       // 0 K90, 1/2 K70/K50, 3 TOLBRA, 4-6 TOLBRA 2, 7 QD gamma, 8 curve editor
    std::int32_t user_gamma = 0;  // 1: the gammas of groups; 0: the clip's current 1D LUT
    std::int32_t media = 0;       // 0 memory-stick style media, otherwise a card
    std::int32_t reserved = 0;    // not read by the engine
    std::vector<GammaGroup>* groups = nullptr;  // the caller's list, or null
  };

  // Option of ExportLook kind 1: look files.
  struct LookFile {
    std::uint8_t flag0 = 0;
    std::uint8_t write_cdl = 0;  // the only flag the engine reads
    std::uint8_t flag2 = 0;
  };

  // Option of ExportLook kind 2: the colour pipeline baked into a 3D LUT.
  struct PostLut {
    std::int32_t space = 0;  // input colour space 1-6; other values keep the clip's
    bool keep_gain = false;
    bool keep_cdl = false;
    bool keep_output = false;
    bool legal_scale = false;  // formats 8 and 9
    bool identity = false;     // formats 8 and 9
    std::int32_t format = 0;   // 0-12
    std::string title;
    std::int32_t grid_size = 0;  // formats 10-12
    float* table = nullptr;      // formats 10-12: the caller's table
  };

  // Always rc::NO_INTERFACE (no interface id names this object) without
  // writing out; rc::INVALID_ARG for a null out.
  RESULT QueryInterface(std::int32_t id, void** out) override = 0;
  ~IRawDevelopment() override;

  // Kind 0: GPUs then AUTO_DEVICE; 1: processor devices; 2: the reserved
  // class; 3: reserved, GPUs, AUTO_DEVICE, processor devices.
  virtual RESULT GetDeviceList(const std::int32_t* kind, std::vector<std::uint64_t>* list) = 0;
  virtual RESULT GetDevice(std::uint64_t* device) = 0;
  // A listed device, 0 (processors) or AUTO_DEVICE (benchmark or RawDev.ini).
  virtual RESULT SetDevice(const std::uint64_t* device) = 0;
  // Names of listed GPUs and of AUTO_DEVICE.
  virtual RESULT GetDeviceName(const std::uint64_t* device, std::wstring* name) = 0;
  virtual RESULT Load3DLut(std::wstring path, std::wstring name, std::int32_t* profile) = 0;
  virtual RESULT Load1DLut(std::wstring path) = 0;
  virtual RESULT Load3x3Matrix(std::wstring path) = 0;
  // Not implemented: rc::FAIL.
  virtual RESULT Reserved() = 0;
  virtual RESULT ResetLut() = 0;
  virtual RESULT ReadAscCdl(const wchar_t* path, ColorCorrection* cdl, void* unused) = 0;
  virtual RESULT WriteAscCdl(const wchar_t* path, const ColorCorrection* cdl, void* unused) = 0;
  // The edit curve (1024 floats) applied to the named LUT; the display
  // curves (1024 ints each) receive the base and the edited curve.
  virtual RESULT GetLutCurve(std::wstring name, const float* edit, std::int32_t* baseDisplay,
                             std::int32_t* editedDisplay, bool* done) = 0;
  virtual RESULT Add1DLut(std::wstring name, std::int32_t typeCode, const float* data, std::int64_t count,
                          float minimum, float maximum) = 0;
  virtual RESULT AddUserGamma(std::wstring name, const CUserGamma::UserGammaConf& conf,
                              const CUserGamma::UserGammaData& data) = 0;
  virtual RESULT RemoveLut(std::wstring name) = 0;
  virtual RESULT GetLutList(std::vector<std::wstring>* names) = 0;
  virtual RESULT GetLutType(std::wstring name, std::int32_t* type) = 0;
  // kind 0 camera files (CameraLUT), 1 look file (LookFile), 2 3D LUT (PostLut).
  virtual RESULT ExportLook(const ColorParam* colour, std::wstring path, std::int32_t kind, boost::any option) = 0;
  virtual RESULT GetWhiteBalanceGain(std::int32_t camType, std::int32_t kelvin1, std::int32_t tint1,
                                     std::int32_t kelvin2, std::int32_t tint2, float* red, float* blue) = 0;
  virtual RESULT ConvertWhiteBalance(std::int32_t fromType, std::int32_t fromKelvin, std::int32_t fromTint,
                                     std::int32_t kelvin, std::int32_t tint, std::int32_t toType,
                                     std::int32_t toKelvin, std::int32_t toTint, std::int32_t* outKelvin,
                                     std::int32_t* outTint) = 0;
};

}  // namespace corvel
