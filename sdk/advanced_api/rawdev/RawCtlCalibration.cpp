/*
 * Measures how fast each placement of the GPUs on the processor packages decodes a bench frame,
 * and reports the fastest placement and the fastest single device. Calibrate builds the
 * placements. RunBench starts one decoder thread per setting and lets a fixed set of inputs
 * circulate: Dispatch queues one with a decoder, Worker decodes it, and FrameDone puts it back and
 * calls Dispatch again. FrameDone also opens and closes the timing window, which BenchResult turns
 * into a frame rate. Where both are held, mutex_ is taken before a decoder's queueMutex_.
 */
#include "rawdev/RawCtlCalibration.h"

#include <fendrel/Log.h>
#include "rawdev/BenchFrame.h"
#include "rawdev/LutManager.h"
#include "rawdev/RawSdk.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// Negative, because a status_ below 0 is what ends the run; 0 means warming up and 1 that the
// window is open.
constexpr std::int32_t kFinished = -100;
constexpr std::int32_t kWarmUpFrames = 3;     // per decoder, before its frames count
constexpr std::int32_t kWindowOpensAfter = 10;  // frames of the first decoder
constexpr std::int32_t kWindowFrames = 50;
constexpr std::int64_t kWindowMicros = 2000000;

}  // namespace

void RunDecodeBenchmark(CRawDevelopment& development, std::vector<DeviceSetting>& fastest, std::uint64_t& single) {
  CRawCtlCalibration calibration;
  calibration.Calibrate(development, &fastest, &single);
}

std::int64_t CRawCtlCalibration::Now() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// ---------------------------------------------------------------- decoder

CRawCtlCalibrateDec::CRawCtlCalibrateDec(CRawCtlCalibration& owner, CRawDevelopment& development)
    : owner_(owner), development_(development) {}

CRawCtlCalibrateDec::~CRawCtlCalibrateDec() { Terminate(); }

// Starts the worker last, once entry_ and output_ are set. On failure no thread starts and error_
// is -1; RunBench ignores the result, and WaitForDone notices through the error flag.
std::int32_t CRawCtlCalibrateDec::Initialize(const DeviceSetting& entry) {
  Terminate();
  entry_ = entry;
  stop_ = false;
  error_ = 0;
  const auto failed = [this](const char* what, std::int32_t a, std::int32_t b) {
    if (b == std::numeric_limits<std::int32_t>::min())
      CRV_LOG1(1, "<CRawCtlCalibrateDec::Allocate><%s: %d>", what, a);
    else
      CRV_LOG1(1, "<CRawCtlCalibrateDec::Allocate><%s: %d %d>", what, a, b);
    CRV_LOG1(1, "<%s><Buffer allocate failed %p>", "CRawCtlCalibrateDec::Initialize", static_cast<void*>(this));
    error_ = -1;
    return -1;
  };

  // A GPU setting without a context or queue takes the CPU branch.
  if (entry_.kind == DEVICE_KIND_GPU && entry_.context != nullptr && entry_.queue != nullptr) {
    const COpenClLoader& cl = development_.OpenCl();
    cl_int status = CL_SUCCESS;
    clOutput_ = cl.clCreateBuffer(entry_.context, CL_MEM_WRITE_ONLY | CL_MEM_ALLOC_HOST_PTR,
                                  static_cast<size_t>(kOutputSize), nullptr, &status);
    if (clOutput_ == nullptr || status != CL_SUCCESS) {
      clOutput_ = nullptr;
      return failed("clCreateBuffer failed", status, kOutputSize);
    }
    // The blocking map makes output_ usable on return, and the buffer stays mapped until
    // FreeOutput while the worker passes the pointer along with each frame.
    output_ = cl.clEnqueueMapBuffer(entry_.queue, clOutput_, CL_TRUE, CL_MAP_READ, 0,
                                    static_cast<size_t>(kOutputSize), 0, nullptr, nullptr, &status);
    if (output_ == nullptr || status != CL_SUCCESS) {
      output_ = nullptr;
      cl.clReleaseMemObject(clOutput_);
      clOutput_ = nullptr;
      return failed("clEnqueueMapBuffer failed", status, kOutputSize);
    }
    cl.clFinish(entry_.queue);
  } else {
    entry_.kind = DEVICE_KIND_CPU;
    entry_.context = nullptr;
    entry_.queue = nullptr;
    // aligned_alloc wants a size that is a multiple of the alignment, so kOutputSize must stay
    // divisible by 256. The memset also touches the memory before any frame is timed.
    cpuOutput_ = std::aligned_alloc(256, static_cast<std::size_t>(kOutputSize));
    if (cpuOutput_ == nullptr) return failed("CPU memory allocate failed", kOutputSize, std::numeric_limits<std::int32_t>::min());
    std::memset(cpuOutput_, 0, static_cast<std::size_t>(kOutputSize));
    output_ = cpuOutput_;
  }
  thread_ = std::thread([this] { Worker(); });
  return 0;
}

void CRawCtlCalibrateDec::FreeOutput() {
  if (clOutput_ != nullptr) {
    const COpenClLoader& cl = development_.OpenCl();
    if (output_ != nullptr && entry_.queue != nullptr) {
      cl.clEnqueueUnmapMemObject(entry_.queue, clOutput_, output_, 0, nullptr, nullptr);
      // The unmap is only queued, so clFinish waits for it before the buffer is released.
      cl.clFinish(entry_.queue);
    }
    cl.clReleaseMemObject(clOutput_);
    clOutput_ = nullptr;
  }
  std::free(cpuOutput_);
  cpuOutput_ = nullptr;
  output_ = nullptr;
}

void CRawCtlCalibrateDec::Terminate() {
  {
    // Set under the lock, so a worker that has just found the queue empty cannot miss the wake-up.
    std::lock_guard lock(queueMutex_);
    stop_ = true;
  }
  queueCondition_.notify_all();
  // The worker leaves at its next frame or queue check; never join oneself.
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
  // Comes after the join, as the worker may still be decoding into output_; the buffer is freed
  // after the decoder is reset.
  if (decoder_.IsInitialized()) decoder_.Initialize(nullptr, nullptr, nullptr);
  FreeOutput();
  colourParam_.reset();
}

void CRawCtlCalibrateDec::PutWork(Input* input) {
  {
    std::lock_guard lock(queueMutex_);
    queue_.push_back(input);
    queued_ = static_cast<int>(queue_.size());
  }
  queueCondition_.notify_one();
}

CRawCtlCalibrateDec::Input* CRawCtlCalibrateDec::GetWork() {
  std::unique_lock lock(queueMutex_);
  while (!stop_ && queue_.empty()) queueCondition_.wait_for(lock, std::chrono::milliseconds(100));
  // The loop above ends only on a stop or with work, so null means stopping; inputs still queued
  // are then left.
  if (stop_ || queue_.empty()) return nullptr;
  Input* input = queue_.front();
  queue_.pop_front();
  queued_ = static_cast<int>(queue_.size());
  return input;
}

void CRawCtlCalibrateDec::Worker() {
  try {
    std::uint64_t previous = 0;
    // Pinned before the decoder is set up, since threads started from this one inherit its
    // affinity. A failed pin is not fatal: the run goes on with the old set.
    rawdev_cpu::PinThread(entry_.affinity, &previous);
    CRV_LOG2(3, "<CRawCtlCalibrateDec::Worker><%p start threads:%d %08lx <- %08lx>", static_cast<void*>(this),
             entry_.threads, static_cast<unsigned long>(entry_.affinity), static_cast<unsigned long>(previous));

    tolvane_dev::RawDevControlEx2 control{};
    std::memset(&control, 0, sizeof control);
    control.processMode = 0;
    control.pictureFormat = 0;
    control.sizeCode = tolvane_dev::SIZE_4096x2160;
    control.debayerQuality = tolvane_dev::DEBAYER_QUALITY_HIGH;
    control.whiteBalanceMode = 0;
    control.clipKelvin = 5500;
    control.vpKelvin = 0;
    control.vpBlend = 1.0f;
    control.hostOutput = 0;
    control.origin = tolvane_dev::ORIGIN_BOTH_FLIPS;
    control.pinned = 0;
    control.threadCount = static_cast<std::uint32_t>(std::max(1, entry_.threads));
    control.deviceKind = static_cast<std::uint32_t>(entry_.kind);
    control.device = entry_.device;
    control.context = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(entry_.context));

    tolvane_dev::RawDevControlColorConv colour;
    InitColorConvControl(&colour, true);
    if (!colourParam_) colourParam_ = std::make_unique<RawDevColorParam>();
    ColorParam bench;
    SetBenchColorParam(bench);
    CLutManager::GetInstance()->getRawDevColorParam(&colour, &bench, colourParam_.get(), 5000, 8, 1, &development_);

    const std::int32_t rc = decoder_.Initialize(&control, nullptr, &colour);
    if (!decoder_.IsInitialized()) {
      char text[256];
      decoder_.LastError(text, sizeof text);
      CRV_LOG1(3, "<%s><Initialize failed RawDev %p %d %s>", "CRawCtlCalibrateDec::Worker", static_cast<void*>(this),
               decoder_.HasObject() ? rc : -99, text);
      error_ = -1;
      // Setting stop_ lets WaitForDone end the whole placement at its next check.
      stop_ = true;
      return;
    }

    bool measuring = false;
    while (!stop_) {
      Input* input = GetWork();
      if (input == nullptr) continue;
      // framesDone_ does not yet include this frame, so frames 1 to 3 are left out and measuring
      // starts with the fourth. The totals are reset until then.
      if (!measuring) {
        measuredTime_ = 0;
        measuredFrames_ = 0;
        measuring = framesDone_ >= kWarmUpFrames;
      }
      tolvane_dev::RawDevBuffer in{};
      // The buffer type takes a non-const pointer. The inputs share one bench frame, which several
      // decoders may read at once, so nothing may write to it.
      in.plane[0] = const_cast<std::uint8_t*>(input->data);
      in.size[0] = static_cast<std::uint32_t>(input->size);
      tolvane_dev::RawDevBuffer out{};
      out.plane[0] = output_;
      out.size[0] = static_cast<std::uint32_t>(kOutputSize);
      const std::int64_t start = CRawCtlCalibration::Now();
      // Written before busy_, because Dispatch uses the frame's start as soon as it sees the
      // decoder busy.
      frameStart_ = start;
      busy_ = true;
      const std::int32_t status = decoder_.ProcessBuffers(&in, &out);
      busy_ = false;
      const std::int64_t done = CRawCtlCalibration::Now();
      if (status != 0) {
        // A decoder that cannot develop the frame measures nothing.
        error_ = -1;
        break;
      }
      const std::int64_t d = done - start;
      lastDuration_ = d;
      if (measuring) {
        measuredTime_ += d;
        ++measuredFrames_;
      }
      ++framesDone_;
      if (owner_.FrameDone(input, done, framesDone_) < 0) break;
    }
  } catch (...) {
    CRV_LOG1(3, "<CRawCtlCalibrateDec::Worker><%p Exception>", static_cast<void*>(this));
    error_ = -1;
  }
  stop_ = true;
}

// ---------------------------------------------------------------- bench

void CRawCtlCalibration::Calibrate(CRawDevelopment& development, std::vector<DeviceSetting>* fastest,
                                   std::uint64_t* single) {
  CLutManager::GetInstance();
  if (fastest != nullptr) fastest->clear();
  if (single != nullptr) *single = 0;

  // 2. Devices: the GPUs, without the automatic entry.
  std::vector<std::uint64_t> devices;
  const std::int32_t kind = 0;
  if (development.GetDeviceList(&kind, &devices) < 0) devices.clear();
  devices.erase(std::remove_if(devices.begin(), devices.end(),
                               [](std::uint64_t d) { return d == 0 || d == corvel::IRawDevelopment::AUTO_DEVICE; }),
                devices.end());
  for (std::size_t i = 0; i < devices.size(); ++i) {
    std::wstring name;
    const corvel::RESULT rc = development.GetDeviceName(&devices[i], &name);
    CRV_LOG(3, "Device %d) %ls %d", static_cast<int>(i), name.c_str(), rc);
  }
  const std::size_t D = devices.size();

  // 3, 4. Topology.
  const std::vector<std::uint64_t>& packages = development.Topology().packages;
  const std::vector<std::uint64_t>& cores = development.Topology().cores;
  const std::size_t P = packages.size();
  CRV_LOG(3, "Physical list %d", static_cast<int>(P));
  for (std::uint64_t m : packages) {
    const int count = rawdev_cpu::CountMaskBits(m);
    int limit = 64;
    if (std::max(1, count / 2) < limit) limit = std::max(1, count / 2);
    CRV_LOG(3, "%016llx threads %d limit %d", static_cast<unsigned long long>(m), count, limit);
  }
  CRV_LOG(3, "Core list %d", static_cast<int>(cores.size()));
  for (std::uint64_t m : cores) CRV_LOG(3, "%016llx", static_cast<unsigned long long>(m));

  // 5. Patterns: bit d + p * D of k places device d on package p.
  fastestTotal_ = 0.0;
  fastestSingle_ = 0.0;
  const std::size_t bits = D * P;
  // Each extra bit doubles the placements to walk; 20 bits already give 1,048,576. Four devices on
  // five packages pass, seven on three give 21 and end with nothing measured.
  if (bits > 20) {
    CRV_LOG1(1, "<CRawCtlCalibration::Calibrate><Too many placements: %d devices on %d packages>",
             static_cast<int>(D), static_cast<int>(P));
    return;
  }
  const std::uint64_t mask = D == 0 ? 0 : ((std::uint64_t{1} << D) - 1);
  const std::uint64_t patterns = std::uint64_t{1} << bits;
  CRV_LOG1(3, "Bench pattern = %lld mask = %llx>", static_cast<long long>(patterns),
           static_cast<unsigned long long>(mask));

  // With two devices and two packages, k = 9 (binary 1001) sets bits 0 and 3: device 0 on package
  // 0, device 1 on package 1. k = 0 places no GPU, so it measures the CPUs alone.
  for (std::uint64_t k = 0; k < patterns; ++k) {
    std::vector<int> packagesOf(D, 0);
    std::vector<int> devicesOn(P, 0);
    for (std::size_t p = 0; p < P; ++p)
      for (std::size_t d = 0; d < D; ++d)
        if ((k >> (d + p * D)) & 1u) {
          ++packagesOf[d];
          ++devicesOn[p];
        }
    // A device can run on one package only: with two of each, k = 5 sets bits 0 and 2, both for
    // device 0, and is skipped.
    if (std::any_of(packagesOf.begin(), packagesOf.end(), [](int n) { return n >= 2; })) {
      CRV_LOG1(3, "Skip pattern = %llx mask = %llx>", static_cast<unsigned long long>(k),
               static_cast<unsigned long long>(mask));
      continue;
    }
    BenchPattern pattern;
    for (std::size_t d = 0; d < D; ++d) {
      for (std::size_t p = 0; p < P; ++p) {
        if (((k >> (d + p * D)) & 1u) == 0) continue;
        DeviceSetting s;
        s.device = devices[d];
        s.affinity = packages[p];
        s.node = static_cast<std::int32_t>(p);
        // The package's processors are split among its devices: 32 processors with two devices
        // give 16 threads each.
        s.threads = std::max(1, rawdev_cpu::CountMaskBits(packages[p]) / devicesOn[p]);
        s.kind = DEVICE_KIND_GPU;
        development.ReadyOpenCl(devices[d], &s.context, &s.queue);
        pattern.settings.push_back(s);
      }
    }
    // With several packages, the loop below adds CPU decoders on the packages without a GPU, so a
    // lone GPU is first measured by itself, on a copy. With one package nothing is added, and the
    // normal run is already a single one.
    if (P >= 2 && pattern.settings.size() == 1) {
      BenchPattern alone = pattern;
      RunBench(development, alone);
      CRV_LOG1(3, "Bench number %d(Single) error flag = %d", static_cast<int>(k), alone.errorFlags);
      BenchResult(development, alone, fastest, single);
    }
    for (std::size_t p = 0; p < P; ++p) {
      if (devicesOn[p] != 0) continue;
      DeviceSetting s;
      s.device = 0;
      s.affinity = packages[p];
      s.node = static_cast<std::int32_t>(p);
      s.threads = std::max(1, rawdev_cpu::CountMaskBits(packages[p]));
      s.kind = DEVICE_KIND_CPU;
      pattern.settings.push_back(s);
    }
    if (!pattern.settings.empty()) {
      RunBench(development, pattern);
      CRV_LOG1(3, "Bench number %d error flag = %d", static_cast<int>(k), pattern.errorFlags);
      BenchResult(development, pattern, fastest, single);
    }
  }
}

// Runs one placement from start to end. decoders_ is filled completely before the first Dispatch,
// because workers reach it through FrameDone as soon as frames flow.
void CRawCtlCalibration::RunBench(CRawDevelopment& development, BenchPattern& pattern) {
  const BenchFrame frame = GetBenchFrame();
  {
    std::lock_guard lock(mutex_);
    status_ = 0;
    windowFrames_ = 0;
    windowStart_ = -1;
    windowEnd_ = -1;
    work_.clear();
    inputs_.clear();
    // Two inputs per decoder let one wait in a queue while the other is decoded. work_ points into
    // inputs_, so inputs_ must be a container whose push_back leaves earlier elements in place.
    for (std::size_t i = 0; i < 2 * pattern.settings.size(); ++i) {
      inputs_.push_back({frame.data, frame.size});
      work_.push_back(&inputs_.back());
    }
  }
  if (frame.data == nullptr) {
    pattern.errorFlags = -1;
    return;
  }
  for (const DeviceSetting& s : pattern.settings) {
    auto decoder = std::make_unique<CRawCtlCalibrateDec>(*this, development);
    decoder->Initialize(s);
    decoders_.push_back(std::move(decoder));
  }
  Dispatch();
  WaitForDone();
  {
    // Nothing is handed out any more.
    std::lock_guard lock(mutex_);
    // Needed when the wait ended on a stopped decoder: FrameDone then returns the negative status
    // and the remaining workers leave.
    if (status_ >= 0) status_ = kFinished;
  }
  // All workers are joined before any decoder is destroyed, as one still inside Dispatch walks the
  // whole list. The times are read after that too.
  for (auto& d : decoders_) d->Terminate();
  for (auto& d : decoders_) {
    pattern.time.push_back(d->measuredTime());
    pattern.frames.push_back(d->measuredFrames());
    pattern.errorFlags |= d->errorFlag();
  }
  decoders_.clear();
  std::lock_guard lock(mutex_);
  pattern.windowStart = windowStart_;
  pattern.windowEnd = windowEnd_;
  pattern.windowFrames = windowFrames_;
  work_.clear();
}

// Gives each waiting input to the decoder expected to finish it first, with the last frame's
// duration as the estimate. A busy decoder started at 0 with 10000 per frame and one queued gives
// 30000; an idle one at 20000 per frame with an empty queue gives 24000 when now is 4000, and gets
// the input. On a tie the earlier one in the list wins.
void CRawCtlCalibration::Dispatch() {
  std::lock_guard lock(mutex_);
  while (!work_.empty() && !decoders_.empty()) {
    const std::int64_t now = Now();
    CRawCtlCalibrateDec* best = nullptr;
    std::int64_t bestTime = std::numeric_limits<std::int64_t>::max();
    for (auto& d : decoders_) {
      const std::int64_t queued = d->queued();
      const std::int64_t free = d->busy() ? d->frameStart() + d->lastDuration() * (queued + 2)
                                          : now + d->lastDuration() * (queued + 1);
      if (free < bestTime) {
        bestTime = free;
        best = d.get();
      }
    }
    best->PutWork(work_.front());
    work_.pop_front();
  }
}

std::int32_t CRawCtlCalibration::WaitForDone() {
  try {
    std::unique_lock wait(waitMutex_);
    for (;;) {
      {
        std::lock_guard lock(mutex_);
        if (status_ < 0) return status_;
      }
      for (auto& d : decoders_) {
        if (d->stopped() || d->errorFlag() < 0) {
          CRV_LOG1(3, "<CRawCtlCalibration::RunBench><Stopped>");
          std::lock_guard lock(mutex_);
          return status_;
        }
      }
      // A decoder that fails sets its flags without a notification, so the timed wait has them
      // checked about every 100 ms.
      waitCondition_.wait_for(wait, std::chrono::milliseconds(100));
    }
  } catch (...) {
    CRV_LOG1(3, "<CRawCtlCalibration::WaitForDone><Exception>");
    return -1;
  }
}

std::int32_t CRawCtlCalibration::FrameDone(CRawCtlCalibrateDec::Input* input, std::int64_t time,
                                           std::int32_t framesDone) {
  try {
    bool finished = false;
    {
      std::lock_guard lock(mutex_);
      if (status_ < 0) return status_;
      work_.push_back(input);
      if (status_ != 0) {
        // The frame that opened the window is not counted, as its end time is the start; 50
        // counted frames thus span 50 frame ends after it. The two-second limit is tested only
        // here, so the window closes with the first frame that finishes beyond it.
        ++windowFrames_;
        if (windowFrames_ >= kWindowFrames || time - windowStart_ > kWindowMicros) {
          status_ = kFinished;
          windowEnd_ = time;
          finished = true;
        }
      } else if (framesDone > kWindowOpensAfter) {
        // The first decoder to finish its 11th frame opens the window for all.
        status_ = 1;
        windowStart_ = time;
      }
    }
    if (finished) {
      // mutex_ is already released here. WaitForDone takes mutex_ while holding waitMutex_, so
      // holding both in the other order could deadlock.
      std::lock_guard wait(waitMutex_);
      waitCondition_.notify_all();
      return 0;
    }
    Dispatch();
    return 0;
  } catch (...) {
    return -1;
  }
}

void CRawCtlCalibration::BenchResult(CRawDevelopment& development, const BenchPattern& pattern,
                                     std::vector<DeviceSetting>* fastest, std::uint64_t* single) {
  constexpr const char* kName = "CRawCtlCalibration::BenchResult";
  for (std::size_t i = 0; i < pattern.settings.size(); ++i) {
    const DeviceSetting& s = pattern.settings[i];
    if (s.kind == DEVICE_KIND_GPU) {
      std::wstring name = L"Invalid";
      std::wstring read;
      if (development.GetDeviceName(&s.device, &read) >= 0) name = read;
      CRV_LOG1(3, "Threads=%d Affinity=%016llx GPU(%ls)", s.threads, static_cast<unsigned long long>(s.affinity),
               name.c_str());
    } else {
      CRV_LOG1(3, "Threads=%d Affinity=%016llx CPU", s.threads, static_cast<unsigned long long>(s.affinity));
    }
    const std::int32_t n = i < pattern.frames.size() ? pattern.frames[i] : 0;
    const std::int64_t t = i < pattern.time.size() ? pattern.time[i] : 0;
    if (n != 0 && t != 0)
      CRV_LOG1(3, "<%s><%d frame average %f micro %f fps>", kName, n, static_cast<double>(t) / n,
               n * 1000000.0 / static_cast<double>(t));
  }
  // A run cut short before its window closed has no end time and is not compared.
  if (pattern.windowStart < 0 || pattern.windowEnd < 0) return;
  const std::int64_t w = pattern.windowEnd - pattern.windowStart;
  const std::int32_t f = pattern.windowFrames;
  if (w <= 0 || f == 0) return;
  // For example, 50 frames in 1,250,000 microseconds give 40 fps.
  const double rate = f * 1000000.0 / static_cast<double>(w);
  CRV_LOG1(3, "<%s><total average %f micro %f Fps>", kName, static_cast<double>(w) / f, rate);
  // Strictly greater, so the placement tried first wins a tie.
  if (rate > fastestTotal_) {
    CRV_LOG1(3, "Change fastest fps %f->%f", fastestTotal_, rate);
    fastestTotal_ = rate;
    if (fastest != nullptr) *fastest = pattern.settings;
  }
  if (pattern.settings.size() == 1 && rate > fastestSingle_) {
    CRV_LOG1(3, "Change single fps %f->%f", fastestSingle_, rate);
    fastestSingle_ = rate;
    // 0 stands for the CPU here and is also the value Calibrate starts with, so it does not show
    // whether a single run was measured.
    if (single != nullptr) *single = pattern.settings.front().kind == DEVICE_KIND_GPU ? pattern.settings.front().device : 0;
  }
}
