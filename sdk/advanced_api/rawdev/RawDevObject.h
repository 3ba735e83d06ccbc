// CRawDevelopment, the engine's one RAW development object.
//
// Its device half decides where RAW frames are developed: it lists the
// OpenCL GPUs the development library accepts and the OpenCL processor
// devices, learns the processor packages, keeps the user's device choice and
// answers each engine consumer that asks for a role ("player", "single",
// "transcoder") with a list of DeviceSetting records, from a cache, from
// RawDev.ini or from defaults. Automatic selection validates RawDev.ini
// against the RawDev.now snapshot of the machine, or runs the decode
// benchmark and saves its result. Both files live beside the engine log.
//
// Its other operations forward to the LUT manager, the curve tables, the
// white-balance functions and the exporters.
//
// Locking: the process-wide lock (GlobalMutex) guards the singleton's
// creation, ClearSettings and the curve computations; the state lock guards
// the device entries, the role cache, the current device and the calibration
// results, so that consumers on several threads may call GetDeviceEx,
// SetDevice and ReadyOpenCl at once. Order: process-wide lock, then state
// lock; the benchmark runs with neither held.
#pragma once

#include <fendrel/RawDevelopment.h>
#include "rawdev/OpenClLoader.h"
#include "rawdev/ProcessorTopology.h"

#include <boost/property_tree/ptree_fwd.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CLutCurveTables;
namespace tolvane_dev {
class TolvaneInternal;
struct RawDevControlColorConv;
}

enum DEVICE_KIND : std::int32_t {
  DEVICE_KIND_CPU = 0,
  DEVICE_KIND_GPU = 1,
  DEVICE_KIND_RESERVED = 2,
};

// Where one decoder of a role runs.
struct DeviceSetting {
  std::uint64_t device = 0;    // OpenCL device id; 0 for processor development
  std::uint64_t affinity = 0;  // processor mask the decoding thread is pinned to
  std::int32_t node = 0;       // processor package the mask belongs to
  std::int32_t threads = 0;    // decoding threads
  DEVICE_KIND kind = DEVICE_KIND_CPU;
  cl_context context = nullptr;  // GPU settings only
  cl_command_queue queue = nullptr;

  bool operator==(const DeviceSetting&) const = default;
};

// One OpenCL device the object knows.
struct DeviceEntry {
  DEVICE_KIND kind = DEVICE_KIND_CPU;
  cl_context context = nullptr;  // GPUs only, made on first use
  std::uint64_t device = 0;
  cl_command_queue queue = nullptr;
  std::string name;    // CL_DEVICE_NAME without surrounding blanks
  std::string suffix;  // "(k/n)" when n devices of the same list share the name

  std::string FullName() const { return name + suffix; }
};

class CRawDevelopment;

// What the process-wide RAW development object uses; tests make further
// objects with a stand-in OpenCL runtime, a fake sysfs tree or a quick
// benchmark.
struct RawDevOptions {
  using Calibrator = std::function<void(CRawDevelopment& development, std::vector<DeviceSetting>& fastest,
                                        std::uint64_t& single)>;
  std::string openClLibrary = COpenClLoader::kLibraryName;
  std::filesystem::path sysfsRoot = "/sys";
  std::uint64_t cpuMask = 0;  // processors to consider; 0: the process's CPU set
  Calibrator calibrate;  // empty: the decode benchmark (CRawCtlCalibration)
};

class CRawDevelopment final : public corvel::IRawDevelopment {
 public:
  using Options = RawDevOptions;

  // The process-wide object, made on the first call.
  static CRawDevelopment* GetInstance();
  // The process-wide object when a GetInstance call has made it, else null:
  // for callers that only tidy it up and must not start the devices for that.
  static CRawDevelopment* ExistingInstance();
  // The process-wide lock of the RAW development object.
  static std::mutex& GlobalMutex();

  explicit CRawDevelopment(Options options = Options());
  ~CRawDevelopment() override;
  CRawDevelopment(const CRawDevelopment&) = delete;
  CRawDevelopment& operator=(const CRawDevelopment&) = delete;

  // ---- corvel::IRawDevelopment
  corvel::RESULT QueryInterface(std::int32_t id, void** out) override;
  corvel::RESULT GetDeviceList(const std::int32_t* kind, std::vector<std::uint64_t>* list) override;
  corvel::RESULT GetDevice(std::uint64_t* device) override;
  corvel::RESULT SetDevice(const std::uint64_t* device) override;
  corvel::RESULT GetDeviceName(const std::uint64_t* device, std::wstring* name) override;
  corvel::RESULT Load3DLut(std::wstring path, std::wstring name, std::int32_t* profile) override;
  corvel::RESULT Load1DLut(std::wstring path) override;
  corvel::RESULT Load3x3Matrix(std::wstring path) override;
  corvel::RESULT Reserved() override;
  corvel::RESULT ResetLut() override;
  corvel::RESULT ReadAscCdl(const wchar_t* path, corvel::ColorCorrection* cdl, void* unused) override;
  corvel::RESULT WriteAscCdl(const wchar_t* path, const corvel::ColorCorrection* cdl, void* unused) override;
  corvel::RESULT GetLutCurve(std::wstring name, const float* edit, std::int32_t* baseDisplay,
                             std::int32_t* editedDisplay, bool* done) override;
  corvel::RESULT Add1DLut(std::wstring name, std::int32_t typeCode, const float* data, std::int64_t count,
                          float minimum, float maximum) override;
  corvel::RESULT AddUserGamma(std::wstring name, const CUserGamma::UserGammaConf& conf,
                              const CUserGamma::UserGammaData& data) override;
  corvel::RESULT RemoveLut(std::wstring name) override;
  corvel::RESULT GetLutList(std::vector<std::wstring>* names) override;
  corvel::RESULT GetLutType(std::wstring name, std::int32_t* type) override;
  corvel::RESULT ExportLook(const ColorParam* colour, std::wstring path, std::int32_t kind,
                            boost::any option) override;
  corvel::RESULT GetWhiteBalanceGain(std::int32_t camType, std::int32_t kelvin1, std::int32_t tint1,
                                     std::int32_t kelvin2, std::int32_t tint2, float* red, float* blue) override;
  corvel::RESULT ConvertWhiteBalance(std::int32_t fromType, std::int32_t fromKelvin, std::int32_t fromTint,
                                     std::int32_t kelvin, std::int32_t tint, std::int32_t toType,
                                     std::int32_t toKelvin, std::int32_t toTint, std::int32_t* outKelvin,
                                     std::int32_t* outTint) override;

  // ---- engine consumers
  // Fills out with at most count settings (1 when count is 0 or below) for
  // the role; false only for a null out.
  bool GetDeviceEx(std::string role, std::vector<DeviceSetting>* out, std::int32_t count);
  // The device's context and queue (made on first use for a GPU; null for
  // other devices). 0, the last OpenCL status, or -1 for an unknown device.
  std::int32_t ReadyOpenCl(std::uint64_t device, cl_context* context, cl_command_queue* queue);
  // The extra decoder parameter block: always empty here (null, 0).
  void GetExtraParam(const std::uint8_t** data, std::uint32_t* size) const;
  // Releases roles, queues, contexts, device entries and the curve tables.
  // The next use builds the entries and the tables again.
  void ClearSettings();

  // ---- curves (under the process-wide lock)
  // Planes: 4 x 65536 floats; the display curves (4 x 256 each) only when
  // both are given.
  void GetLutCurve(const std::wstring& name, const float* edit, float* planes, std::int32_t* baseDisplay,
                   std::int32_t* editedDisplay);
  void GetThroughCurve(const float* edit, float* planes, std::int32_t* baseDisplay, std::int32_t* editedDisplay);

  // ---- look, 3D LUT and camera-file export (ExportLook)
  // The colour settings baked into a 3D LUT: a text file in one of the
  // dialects of PostLut::format, or the caller's table (formats 10-12).
  corvel::RESULT export3DLut(const ColorParam* colour, std::wstring path, corvel::IRawDevelopment::PostLut post);
  // Sends an n x n x n grid of RGB values (low..high per axis) through the
  // conversion with the development library's colour-only adjuster and
  // stores the results, floatsPerEntry (3 or 4) floats an entry, in grid
  // order (blue or red varying fastest). n must be 2..51. False, with the
  // library's reason logged, when the adjuster fails.
  bool generate3DLut(std::int32_t n, tolvane_dev::RawDevControlColorConv* conversion, float* out, bool blueFastest,
                     bool legalInput, std::int32_t floatsPerEntry, float low, float high);
  // Camera gamma tables (.gmd) with the "00_00.gmg" slot file. checkOnly
  // stops each pass after the existence checks; model 4 runs both TOLBRA 2
  // variants, checked first.
  corvel::RESULT exportK90lut(const ColorParam* colour, std::wstring path, CameraLUT* camera, bool checkOnly);
  // Extended-range gamma files (.QDM) with their "%07d0.QDG" group files.
  corvel::RESULT exportQDMlut(std::wstring path, CameraLUT* camera);
  // K70/K50 and curve-editor user gammas (.GM2) with "00000001.GG2".
  corvel::RESULT exportUserGamma(const ColorParam* colour, std::wstring path, CameraLUT* camera);

  // ---- device settings files
  bool ReadSettingsFile(const std::string& name, boost::property_tree::ptree& tree) const;
  void WriteSettingsFile(bool ini);
  bool LoadRoleSettings(const std::string& role, std::vector<DeviceSetting>& out);
  bool ParseRoleSettings(const std::string& role, std::vector<DeviceSetting>& out,
                         const boost::property_tree::ptree& tree);
  bool IsChanged(const boost::property_tree::ptree& now);
  bool ValidateIni();
  bool FindDeviceEntry(std::uint64_t device, DeviceEntry& out);
  bool FindDeviceEntryByName(const std::string& name, DeviceEntry& out, bool withSuffix);

  // ---- what other engine parts read
  const COpenClLoader& OpenCl() const { return *openCl_; }
  const rawdev_cpu::Topology& Topology() const { return topology_; }
  // Package masks: never empty.
  const std::vector<std::uint64_t>& Packages() const { return packages_; }
  // Roles cached now (a copy).
  std::map<std::string, std::vector<DeviceSetting>> CachedRoles();
  bool UsesSettingsFile();
  DEVICE_KIND CurrentKind();

  // Lets a test run the benchmark again in the same object.
  void ResetCalibrationForTesting();

 private:
  void CreateDeviceList(tolvane_dev::TolvaneInternal* probe);
  void ReadProcessorPackages();
  void BuildDeviceEntries(const std::vector<std::uint64_t>& list, DEVICE_KIND kind);
  std::string ReadDeviceName(std::uint64_t device, cl_int* status) const;

  // Callers hold stateMutex_.
  void EnsureEntriesLocked();
  bool FindDeviceEntryLocked(std::uint64_t device, DeviceEntry& out);
  bool FindDeviceEntryByNameLocked(const std::string& name, DeviceEntry& out, bool withSuffix);
  std::int32_t ReadyOpenClLocked(std::uint64_t device, cl_context* context, cl_command_queue* queue);
  DeviceSetting DefaultSettingLocked();
  bool ParseRoleSettingsLocked(const std::string& role, std::vector<DeviceSetting>& out,
                               const boost::property_tree::ptree& tree);
  bool LoadRoleSettingsLocked(const std::string& role, std::vector<DeviceSetting>& out);
  bool IsChangedLocked(const boost::property_tree::ptree& now);
  bool ValidateIniLocked();
  void WriteSettingsFileLocked(bool ini);
  void SetCurrentLocked(std::uint64_t device);
  void ReleaseEntriesLocked();

  Options options_;
  std::unique_ptr<COpenClLoader> openCl_;
  rawdev_cpu::Topology topology_;

  // Fixed after construction.
  std::vector<std::uint64_t> gpus_;
  std::vector<std::uint64_t> cpus_;
  std::vector<std::uint64_t> reserved_;
  std::vector<std::uint64_t> packages_;
  std::vector<DeviceEntry> baseEntries_;  // names and suffixes, no contexts
  std::uint64_t presentMask_ = 0;         // every processor of the packages

  std::mutex stateMutex_;
  std::mutex calibrateMutex_;  // one benchmark at a time
  std::vector<DeviceEntry> entries_;
  bool entriesBuilt_ = false;
  std::map<std::string, std::vector<DeviceSetting>> roles_;
  std::uint64_t current_ = 0;
  DEVICE_KIND currentKind_ = DEVICE_KIND_CPU;
  bool useSettingsFile_ = false;
  std::vector<DeviceSetting> calibration_;

  // Under GlobalMutex.
  std::unique_ptr<CLutCurveTables> tables_;
};

// Stores the process-wide object in *out; 0, or rc::INVALID_ARG for a null out.
corvel::RESULT GetRawDevelopment(corvel::IRawDevelopment** out);
