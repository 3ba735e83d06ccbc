/*
 * Discovers OpenCL devices once at construction, keeps the current device choice, and turns a role
 * name into decoder settings with a usable context and queue. The lists found at construction
 * become baseEntries_; entries_ is a working copy that also holds the lazily made contexts and
 * queues, so ClearSettings can drop it and the next use can rebuild it without asking OpenCL
 * again. A role request goes through the role cache, then the settings file if automatic selection
 * has switched it on, then a default built from the current device. Methods ending in Locked
 * expect the caller to hold stateMutex_, and where GlobalMutex is needed too it is taken first.
 * The curve methods share the tables under GlobalMutex and recreate them when they are absent.
 */
#include "rawdev/RawDevObject.h"

#include <fendrel/Log.h>
#include "rawdev/LutCurve.h"
#include "rawdev/RawCtlCalibration.h"
#include "rawdev/RawCtlDecoder.h"

#include <platform/os/Text.h>
#include <tolvane/Tolvane.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

void* AsPointer(std::uint64_t id) { return reinterpret_cast<void*>(static_cast<std::uintptr_t>(id)); }

// Ids travel through the interface as 64-bit integers, while OpenCL handles are pointers.
// DeviceIds makes the opposite conversion, so an id is good only inside the process that listed
// it.
cl_device_id AsDevice(std::uint64_t id) { return reinterpret_cast<cl_device_id>(static_cast<std::uintptr_t>(id)); }

bool Contains(const std::vector<std::uint64_t>& list, std::uint64_t id) {
  return std::find(list.begin(), list.end(), id) != list.end();
}

// Ids of one device type of one platform; empty on any error.
std::vector<std::uint64_t> DeviceIds(const COpenClLoader& cl, cl_platform_id platform, cl_device_type type) {
  cl_uint n = 0;
  // The usual two-step OpenCL query: the first call asks for the count, the second fills an array
  // of that size. A platform without devices of this type reports an error here, which simply
  // yields an empty list.
  if (cl.clGetDeviceIDs(platform, type, 0, nullptr, &n) != CL_SUCCESS || n == 0) return {};
  std::vector<cl_device_id> ids(n);
  if (cl.clGetDeviceIDs(platform, type, n, ids.data(), nullptr) != CL_SUCCESS) return {};
  std::vector<std::uint64_t> out;
  // Null handles are dropped so that id 0 stays free to mean processor development without an
  // OpenCL device.
  for (cl_device_id id : ids)
    if (id != nullptr) out.push_back(static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(id)));
  return out;
}

}  // namespace

corvel::IRawDevelopment::~IRawDevelopment() = default;

// ---------------------------------------------------------------- life

std::mutex& CRawDevelopment::GlobalMutex() {
  // A function-local static, so the mutex exists as soon as any caller needs it, whatever the
  // order in which other static objects are set up.
  static std::mutex mutex;
  return mutex;
}

namespace {
// The process-wide object once GetInstance has made it; null before and
// after its life.
std::atomic<CRawDevelopment*> g_instance{nullptr};
}  // namespace

CRawDevelopment* CRawDevelopment::GetInstance() {
  // The lock is taken before the static object is built, so the mutex is constructed first and
  // therefore destroyed last. The object's destructor relies on that, because ClearSettings locks
  // this mutex. The constructor runs with the lock held and so must not call anything that takes
  // it again.
  std::lock_guard lock(GlobalMutex());
  static CRawDevelopment instance;
  g_instance.store(&instance, std::memory_order_release);
  return &instance;
}

// The acquire load pairs with the release store in GetInstance, so a non-null result points to a
// fully constructed object. It takes no lock and never triggers construction.
CRawDevelopment* CRawDevelopment::ExistingInstance() { return g_instance.load(std::memory_order_acquire); }

// The object handed out has static lifetime and stays owned by GetInstance; the caller must not
// delete it.
corvel::RESULT GetRawDevelopment(corvel::IRawDevelopment** out) {
  if (out == nullptr) return corvel::rc::INVALID_ARG;
  *out = CRawDevelopment::GetInstance();
  return corvel::rc::OK;
}

// The order of steps matters: the OpenCL library is loaded before devices are listed, the lists
// exist before a default is picked, and the entries are built from the finished lists. If nothing
// is found, current_ stays 0 with the CPU kind, meaning processor development.
CRawDevelopment::CRawDevelopment(Options options) : options_(std::move(options)) {
  openCl_ = std::make_unique<COpenClLoader>(options_.openClLibrary);

  // The probe only answers which GPUs the development library can use.
  std::unique_ptr<tolvane_dev::TolvaneInternal, rawctl::DestroyDecoder> probe(tolvane_dev::TolvaneInternal::create());
  if (!probe) CRV_LOG(1, "<CRawDevelopment::CRawDevelopment> <Cannot create the decoder; GPUs are not used>");
  CreateDeviceList(probe.get());

  // The initial choice is the first device of the first non-empty list, in the order reserved,
  // GPU, CPU. For instance, with two GPUs and one CPU device the first GPU becomes current.
  if (!reserved_.empty()) {
    current_ = reserved_.front();
    currentKind_ = DEVICE_KIND_RESERVED;
  } else if (!gpus_.empty()) {
    current_ = gpus_.front();
    currentKind_ = DEVICE_KIND_GPU;
  } else if (!cpus_.empty()) {
    current_ = cpus_.front();
    currentKind_ = DEVICE_KIND_CPU;
  }

  ReadProcessorPackages();
  BuildDeviceEntries(reserved_, DEVICE_KIND_RESERVED);
  BuildDeviceEntries(gpus_, DEVICE_KIND_GPU);
  BuildDeviceEntries(cpus_, DEVICE_KIND_CPU);
  // Contexts and queues are stored only in entries_, so baseEntries_ remains a clean template for
  // later rebuilds.
  entries_ = baseEntries_;
  entriesBuilt_ = true;

  // Running out of memory here does not fail construction; tables_ stays null and the curve
  // methods try the allocation again.
  try {
    tables_ = std::make_unique<CLutCurveTables>();
  } catch (const std::bad_alloc&) {
    CRV_LOG(1, "<CRawDevelopment::CRawDevelopment> <Memory Allocation Error>");
  }
}

CRawDevelopment::~CRawDevelopment() {
  // The exchange clears the global pointer only if it refers to this object, so destroying a
  // separately made instance leaves the process-wide one reachable. A local copy is needed because
  // a failed exchange overwrites its expected value.
  CRawDevelopment* self = this;
  g_instance.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
  // Called before stateMutex_ is taken below, since ClearSettings locks that non-recursive mutex
  // itself.
  ClearSettings();
  {
    std::lock_guard lock(stateMutex_);
    calibration_.clear();
  }
  // Comes last because releasing the queues and contexts in ClearSettings calls functions of this
  // library.
  openCl_->unload();
}

void CRawDevelopment::CreateDeviceList(tolvane_dev::TolvaneInternal* probe) {
  // If any needed OpenCL function is unresolved, the lists stay empty and the object works with
  // processor development alone.
  if (!openCl_->allResolved()) return;
  const COpenClLoader& cl = *openCl_;
  cl_uint n = 0;
  if (cl.clGetPlatformIDs(0, nullptr, &n) != CL_SUCCESS || n == 0) return;
  std::vector<cl_platform_id> platforms(n);
  if (cl.clGetPlatformIDs(n, platforms.data(), nullptr) != CL_SUCCESS) return;
  CRV_LOG(3, "<CRawDevelopment::CreateDeviceList> OpenCl Devices.");

  for (cl_platform_id platform : platforms) {
    for (std::uint64_t id : DeviceIds(cl, platform, CL_DEVICE_TYPE_GPU)) {
      cl_int status = CL_SUCCESS;
      const std::string name = ReadDeviceName(id, &status);
      bool supported = false;
      // A GPU is kept only when the probe call returns 0 and sets the flag. With a null probe the
      // flag stays false, so every GPU is ignored; processor devices below are not put to this
      // test.
      if (probe != nullptr && probe->isDeviceSupported(id, &supported) != 0) supported = false;
      if (!supported) {
        CRV_LOG(3, " - GPU [%s](%p) ignore", name.c_str(), AsPointer(id));
        continue;
      }
      gpus_.push_back(id);
      if (status == CL_SUCCESS)
        CRV_LOG(3, " - GPU [%s](%p)", name.c_str(), AsPointer(id));
      else
        CRV_LOG(3, " - GPU (%p)", AsPointer(id));
    }
    for (std::uint64_t id : DeviceIds(cl, platform, CL_DEVICE_TYPE_CPU)) {
      cl_int status = CL_SUCCESS;
      const std::string name = ReadDeviceName(id, &status);
      cpus_.push_back(id);
      if (status == CL_SUCCESS)
        CRV_LOG(3, " - CPU [%s](%p)", name.c_str(), AsPointer(id));
      else
        CRV_LOG(3, " - CPU (%p)", AsPointer(id));
    }
  }
}

std::string CRawDevelopment::ReadDeviceName(std::uint64_t device, cl_int* status) const {
  std::array<char, 256> buffer{};
  const cl_int rc = openCl_->clGetDeviceInfo(AsDevice(device), CL_DEVICE_NAME, buffer.size(), buffer.data(), nullptr);
  if (status != nullptr) *status = rc;
  if (rc != CL_SUCCESS) return {};
  // Forces a terminator into the last of the 256 bytes, so building the string cannot read past
  // the buffer.
  buffer.back() = '\0';
  std::string name(buffer.data());
  const auto first = name.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  const auto last = name.find_last_not_of(' ');
  // Trims blanks on both sides: for "  Abc " first is 2 and last is 4, so substr(2, 3) gives
  // "Abc". A name of blanks only has already returned as empty.
  return name.substr(first, last - first + 1);
}

void CRawDevelopment::ReadProcessorPackages() {
  // A non-zero cpuMask in the options replaces the process's own CPU set, which lets a caller
  // describe a different machine.
  topology_ = rawdev_cpu::ReadTopology(options_.sysfsRoot,
                                        options_.cpuMask != 0 ? options_.cpuMask : rawdev_cpu::ProcessCpuMask());
  packages_ = topology_.packages;
  // Falls back to a mask with just bit 0 set, so that packages_ is never empty and
  // DefaultSettingLocked may call front() unchecked.
  if (packages_.empty()) packages_.push_back(1);
  presentMask_ = 0;
  for (std::uint64_t m : packages_) presentMask_ |= m;
}

// Appends one entry per device. The names are collected first because a suffix needs the total
// number of equal names, including those later in the list.
void CRawDevelopment::BuildDeviceEntries(const std::vector<std::uint64_t>& list, DEVICE_KIND kind) {
  std::vector<std::string> names;
  names.reserve(list.size());
  for (std::uint64_t id : list) names.push_back(ReadDeviceName(id, nullptr));
  for (std::size_t i = 0; i < list.size(); ++i) {
    const auto n = std::count(names.begin(), names.end(), names[i]);
    // Counts equal names before position i, so numbering starts at 0: two devices named "X" get
    // "(0/2)" and "(1/2)", while a unique name gets no suffix. Equal names in the list of another
    // kind are not counted.
    const auto k = std::count(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(i), names[i]);
    DeviceEntry e;
    e.kind = kind;
    e.device = list[i];
    e.name = names[i];
    if (n > 1) {
      char suffix[48];
      std::snprintf(suffix, sizeof suffix, "(%d/%d)", static_cast<int>(k), static_cast<int>(n));
      e.suffix = suffix;
    }
    baseEntries_.push_back(std::move(e));
  }
}

void CRawDevelopment::EnsureEntriesLocked() {
  if (entriesBuilt_) return;
  entries_ = baseEntries_;
  entriesBuilt_ = true;
}

// Drops all entries along with the OpenCL objects they own. Handles copied earlier into
// DeviceSetting records are plain pointers and hold no reference, so they must not be used after
// this.
void CRawDevelopment::ReleaseEntriesLocked() {
  for (DeviceEntry& e : entries_) {
    if (e.queue != nullptr) {
      cl_command_queue queue = e.queue;
      e.queue = nullptr;
      // Waits for queued work to end before the queue goes, and the queue is released before the
      // context it was created in.
      openCl_->clFinish(queue);
      openCl_->clReleaseCommandQueue(queue);
    }
    if (e.context != nullptr && e.kind == DEVICE_KIND_GPU) {
      cl_context context = e.context;
      e.context = nullptr;
      openCl_->clReleaseContext(context);
    }
  }
  entries_.clear();
  entriesBuilt_ = false;
}

void CRawDevelopment::ClearSettings() {
  // Both locks are taken in the fixed order, and the state lock is let go before the tables are
  // freed, as those are guarded by GlobalMutex alone. The cached roles go together with the
  // entries because their settings carry the handles being released.
  std::lock_guard global(GlobalMutex());
  {
    std::lock_guard lock(stateMutex_);
    roles_.clear();
    ReleaseEntriesLocked();
  }
  tables_.reset();
}

// ---------------------------------------------------------------- IBase

corvel::RESULT CRawDevelopment::QueryInterface(std::int32_t, void** out) {
  // No interface id names this object: it is reached through the local host.
  if (out == nullptr) return corvel::rc::INVALID_ARG;
  return corvel::rc::NO_INTERFACE;
}

// ---------------------------------------------------------------- devices

corvel::RESULT CRawDevelopment::GetDeviceList(const std::int32_t* kind, std::vector<std::uint64_t>* list) {
  if (list == nullptr) return corvel::rc::INVALID_ARG;
  list->clear();
  // Kind 0 selects GPUs, 1 processor devices, 2 reserved ones and 3 all of them; a null pointer or
  // another value gives an empty list with OK. No lock is needed, since these lists do not change
  // after construction.
  const std::int32_t k = kind != nullptr ? *kind : -1;
  if (k == 2 || k == 3) list->insert(list->end(), reserved_.begin(), reserved_.end());
  if (k == 0 || k == 3) {
    list->insert(list->end(), gpus_.begin(), gpus_.end());
    // The automatic choice is listed straight after the GPUs, even when there are none.
    list->push_back(AUTO_DEVICE);
  }
  if (k == 1 || k == 3) list->insert(list->end(), cpus_.begin(), cpus_.end());
  return corvel::rc::OK;
}

corvel::RESULT CRawDevelopment::GetDevice(std::uint64_t* device) {
  if (device == nullptr) return corvel::rc::INVALID_ARG;
  std::lock_guard lock(stateMutex_);
  *device = current_;
  return corvel::rc::OK;
}

corvel::RESULT CRawDevelopment::GetDeviceName(const std::uint64_t* device, std::wstring* name) {
  if (name == nullptr) return corvel::rc::INVALID_ARG;
  const std::uint64_t id = device != nullptr ? *device : 0;
  if (id == AUTO_DEVICE) {
    *name = L"Auto(Experimental)";
    return corvel::rc::OK;
  }
  // Names are given for the automatic entry and listed GPUs only; processor devices, and the id 0
  // that a null pointer stands for, end here with OPENCL_DEVICE.
  if (!Contains(gpus_, id)) return corvel::rc::OPENCL_DEVICE;
  cl_int status = CL_SUCCESS;
  std::array<char, 256> buffer{};
  status = openCl_->clGetDeviceInfo(AsDevice(id), CL_DEVICE_NAME, buffer.size(), buffer.data(), nullptr);
  if (status != CL_SUCCESS) {
    *name = L"CL error device";
    CRV_LOG(2, "OpenCL error %d", status);
    return corvel::rc::OPENCL_DEVICE;
  }
  buffer.back() = '\0';
  const std::string narrow(buffer.data());
  *name = narrow.empty() ? std::wstring(L"No name") : platform::os::Utf8ToWide(narrow);
  return corvel::rc::OK;
}

// Whatever is not a listed GPU counts as CPU, including id 0, which the benchmark may report as
// its single device.
void CRawDevelopment::SetCurrentLocked(std::uint64_t device) {
  current_ = device;
  currentKind_ = Contains(gpus_, device) ? DEVICE_KIND_GPU : DEVICE_KIND_CPU;
}

// A concrete id is just checked against the lists and made current. AUTO_DEVICE is never stored
// itself: it switches on the settings file, which either validates or is replaced by benchmark
// results.
corvel::RESULT CRawDevelopment::SetDevice(const std::uint64_t* device) {
  if (device == nullptr) return corvel::rc::INVALID_ARG;
  const std::uint64_t id = *device;
  CRV_LOG(3, "<CRawDevelopment::SetDevice> Set OpenCl Device = %p", AsPointer(id));

  if (id != AUTO_DEVICE) {
    std::lock_guard lock(stateMutex_);
    if (Contains(gpus_, id)) {
      current_ = id;
      currentKind_ = DEVICE_KIND_GPU;
    } else if (Contains(cpus_, id)) {
      current_ = id;
      currentKind_ = DEVICE_KIND_CPU;
    } else if (Contains(reserved_, id)) {
      current_ = id;
      currentKind_ = DEVICE_KIND_RESERVED;
    } else if (id == 0) {
      current_ = 0;
      currentKind_ = DEVICE_KIND_CPU;
    } else {
      // An unknown id leaves the previous device in place.
      return corvel::rc::NOT_FOUND;
    }
    return corvel::rc::OK;
  }

  // Automatic selection: one at a time, the benchmark outside the state lock
  // (it calls back into this object from its threads).
  std::lock_guard calibrating(calibrateMutex_);
  bool needBenchmark = false;
  {
    std::lock_guard lock(stateMutex_);
    // Stays on for the life of the object, so later GetDeviceEx calls for uncached roles consult
    // the file, even if the user then picks a concrete device.
    useSettingsFile_ = true;
    EnsureEntriesLocked();
    if (ValidateIniLocked()) return corvel::rc::OK;
    needBenchmark = calibration_.empty();
  }
  if (needBenchmark) {
    std::vector<DeviceSetting> fastest;
    std::uint64_t single = 0;
    if (options_.calibrate)
      options_.calibrate(*this, fastest, single);
    else
      RunDecodeBenchmark(*this, fastest, single);
    std::lock_guard lock(stateMutex_);
    calibration_ = std::move(fastest);
    // Must come before the "single" role is filled below, because DefaultSettingLocked builds that
    // record from current_.
    SetCurrentLocked(single);
    CRV_LOG(3, "<CRawDevelopment::SetDevice> calibrated count = %d single %p %d",
            static_cast<int>(calibration_.size()), AsPointer(current_), static_cast<int>(currentKind_));
  }

  std::lock_guard lock(stateMutex_);
  // A benchmark without results saves nothing and is still reported as OK; since calibration_
  // stays empty, the next automatic request may run it again.
  if (calibration_.empty()) return corvel::rc::OK;
  EnsureEntriesLocked();
  // Roles already cached keep their settings; the calibration results only fill in missing ones.
  if (roles_.find("multi") == roles_.end()) roles_["multi"] = calibration_;
  if (roles_.find("single") == roles_.end()) roles_["single"] = {DefaultSettingLocked()};
  CRV_LOG(3, "<CRawDevelopment::SetDevice><Save calibrated setting>");
  WriteSettingsFileLocked(true);
  return corvel::rc::OK;
}

// Builds a setting for the current device on the first processor package, with one thread per
// processor in its mask: mask 0xF gives 4. The entries must exist already, or a GPU would not be
// found and its context and queue would be null.
DeviceSetting CRawDevelopment::DefaultSettingLocked() {
  DeviceSetting s;
  s.device = current_;
  s.affinity = packages_.front();
  s.node = 0;
  s.threads = std::max(1, rawdev_cpu::CountMaskBits(s.affinity));
  s.kind = currentKind_;
  if (s.kind == DEVICE_KIND_GPU) ReadyOpenClLocked(s.device, &s.context, &s.queue);
  return s;
}

bool CRawDevelopment::GetDeviceEx(std::string role, std::vector<DeviceSetting>* out, std::int32_t count) {
  if (out == nullptr) return false;
  out->clear();
  // A count of 0 or below becomes 1, so the resize further down always keeps at least one setting.
  const std::size_t n = count > 0 ? static_cast<std::size_t>(count) : 1u;

  std::lock_guard lock(stateMutex_);
  EnsureEntriesLocked();
  const auto cached = roles_.find(role);
  if (cached != roles_.end()) {
    if (!cached->second.empty()) {
      // A cached role can give fewer settings than asked for: with 2 cached and a count of 4, the
      // caller gets 2. The cache is not extended.
      const std::size_t take = std::min(n, cached->second.size());
      out->assign(cached->second.begin(), cached->second.begin() + static_cast<std::ptrdiff_t>(take));
      return true;
    }
    roles_.erase(cached);
  }

  if (useSettingsFile_) {
    // The role's own section wins; otherwise a request for exactly one setting falls back to
    // "single" and other requests to "multi". If nothing loads, out stays empty and the default
    // below applies.
    if (LoadRoleSettingsLocked(role, *out)) {
      CRV_LOG1(3, "<CRawDevelopment::GetDeviceEx><Use ini file for %s>", role.c_str());
    } else if (count == 1) {
      if (LoadRoleSettingsLocked("single", *out))
        CRV_LOG1(3, "<CRawDevelopment::GetDeviceEx><Use ini file (single) for %s>", role.c_str());
    } else if (LoadRoleSettingsLocked("multi", *out)) {
      CRV_LOG1(3, "<CRawDevelopment::GetDeviceEx><Use ini file (multi) for %s>", role.c_str());
    }
  }
  if (out->empty()) out->push_back(DefaultSettingLocked());
  if (out->size() > n) out->resize(n);

  // The list is cached after trimming, so later requests for this role see no more settings than
  // this first one received.
  roles_[role] = *out;
  WriteSettingsFileLocked(false);
  return true;
}

std::int32_t CRawDevelopment::ReadyOpenCl(std::uint64_t device, cl_context* context, cl_command_queue* queue) {
  std::lock_guard lock(stateMutex_);
  EnsureEntriesLocked();
  return ReadyOpenClLocked(device, context, queue);
}

// Finds the entry for the device and creates its context and queue on first use; later calls
// return the same pair. The entry keeps ownership, so callers must not release what they get.
std::int32_t CRawDevelopment::ReadyOpenClLocked(std::uint64_t device, cl_context* context, cl_command_queue* queue) {
  cl_context madeContext = nullptr;
  cl_command_queue madeQueue = nullptr;
  std::int32_t status = -1;
  bool done = false;
  for (DeviceEntry& e : entries_) {
    if (e.device != device) continue;
    // Devices that are not GPUs succeed with a null context and queue.
    if (e.kind != DEVICE_KIND_GPU) {
      done = true;
      status = 0;
      break;
    }
    if (e.context != nullptr) {
      madeContext = e.context;
      madeQueue = e.queue;
      done = true;
      status = 0;
      break;
    }
    const cl_device_id id = AsDevice(device);
    cl_int rc = CL_SUCCESS;
    cl_context ctx = openCl_->clCreateContext(nullptr, 1, &id, nullptr, nullptr, &rc);
    status = rc;
    if (ctx == nullptr || rc != CL_SUCCESS) {
      CRV_LOG(3, "Failed to clCreateContext(): %d", rc);
      // Goes on searching, as another entry could carry the same id; status keeps the last error
      // in case none succeeds.
      continue;
    }
    cl_command_queue q = openCl_->clCreateCommandQueue(ctx, id, 0, &rc);
    status = rc;
    if (q == nullptr || rc != CL_SUCCESS) {
      CRV_LOG(3, "Failed to clCreateCommandQueue(): %d", rc);
      // Without its queue the context is of no use, so it is released and the entry stays
      // untouched; a later call can then start afresh.
      openCl_->clReleaseContext(ctx);
      continue;
    }
    e.context = ctx;
    e.queue = q;
    madeContext = ctx;
    madeQueue = q;
    done = true;
    status = 0;
    break;
  }
  if (!done) CRV_LOG(3, "<CRawDevelopment::ReadyOpenCl><Cannot find Device %p>", AsPointer(device));
  // Written on failure too, so the caller sees null handles and not stale ones.
  if (context != nullptr) *context = madeContext;
  if (queue != nullptr) *queue = madeQueue;
  if (done) return 0;
  // Keeps a failure from looking like success: if creation returned a null handle with status 0,
  // the result becomes -1.
  return status == 0 ? -1 : status;
}

void CRawDevelopment::GetExtraParam(const std::uint8_t** data, std::uint32_t* size) const {
  if (data != nullptr) *data = nullptr;
  if (size != nullptr) *size = 0;
}

std::map<std::string, std::vector<DeviceSetting>> CRawDevelopment::CachedRoles() {
  std::lock_guard lock(stateMutex_);
  return roles_;
}

bool CRawDevelopment::UsesSettingsFile() {
  std::lock_guard lock(stateMutex_);
  return useSettingsFile_;
}

DEVICE_KIND CRawDevelopment::CurrentKind() {
  std::lock_guard lock(stateMutex_);
  return currentKind_;
}

void CRawDevelopment::ResetCalibrationForTesting() {
  std::lock_guard lock(stateMutex_);
  calibration_.clear();
}

// ---------------------------------------------------------------- curves

void CRawDevelopment::GetLutCurve(const std::wstring& name, const float* edit, float* planes,
                                  std::int32_t* baseDisplay, std::int32_t* editedDisplay) {
  std::lock_guard global(GlobalMutex());
  // The tables are missing after ClearSettings or a failed allocation, so they are made on demand.
  // If that fails again, the method returns without writing to the output arrays.
  if (!tables_) {
    try {
      tables_ = std::make_unique<CLutCurveTables>();
    } catch (const std::bad_alloc&) {
      CRV_LOG(1, "<CRawDevelopment::GetLutCurve> <Memory Allocation Error>");
      return;
    }
  }
  tables_->GetLutCurve(name, edit, planes, baseDisplay, editedDisplay);
}

void CRawDevelopment::GetThroughCurve(const float* edit, float* planes, std::int32_t* baseDisplay,
                                      std::int32_t* editedDisplay) {
  // Takes no lock of its own, because GetLutCurve locks the non-recursive GlobalMutex and a second
  // lock on the same thread would hang.
  GetLutCurve(L"_THROUGH_", edit, planes, baseDisplay, editedDisplay);
}

corvel::RESULT CRawDevelopment::GetLutCurve(std::wstring name, const float* edit, std::int32_t* baseDisplay,
                                            std::int32_t* editedDisplay, bool* done) {
  {
    std::lock_guard global(GlobalMutex());
    if (!tables_) {
      try {
        tables_ = std::make_unique<CLutCurveTables>();
      } catch (const std::bad_alloc&) {
        CRV_LOG(1, "<CRawDevelopment::GetLutCurve> <Memory Allocation Error>");
      }
    }
    // Goes to the output variant of the table lookup, which needs no planes buffer, and passes
    // null for the last argument.
    if (tables_) tables_->GetLutCurveToOutput(name, edit, baseDisplay, editedDisplay, nullptr);
  }
  if (done != nullptr) *done = true;
  return corvel::rc::OK;
}
