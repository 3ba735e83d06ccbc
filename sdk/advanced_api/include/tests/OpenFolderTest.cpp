// A caller of the engine that opens a folder of clips and lists them with
// their metadata, seeing only the exported headers and libFendrel.so. The
// clips are written by the ffmpeg command line, an independent MXF writer.
#include <fendrel/Clip.h>
#include <fendrel/ColorParam.h>
#include <fendrel/Host.h>
#include <fendrel/Result.h>
#include <fendrel/Structure.h>
#include <fendrel/Timecode.h>

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace corvel;

namespace {

// Owns a fresh temporary folder and deletes it with its contents. Copying is disabled because two
// owners would remove the same folder.
class Folder {
 public:
  Folder() {
    std::string pattern = (fs::temp_directory_path() / "qm-open-XXXXXX").string();
    // mkdtemp writes the unique name into pattern itself, so pattern holds the real path
    // afterwards.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~Folder() {
    std::error_code ec;
    // The error_code overload reports a failed removal through ec instead of throwing, since an
    // exception leaving a destructor would end the program.
    fs::remove_all(path_, ec);
  }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// A ProRes MXF clip of `frames` frames at 25 fps starting at `timecode`.
bool MakeClip(const fs::path& file, int frames, const std::string& timecode) {
  // The frame count alone sets the length: 3 frames at 25 fps make a clip of 0.12 seconds.
  // -nostdin keeps ffmpeg from reading the test's own input.
  const std::string command =
      "ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi -i testsrc=size=64x48:rate=25 -frames:v " +
      std::to_string(frames) + " -c:v prores_aw -profile:v 3 -pix_fmt yuv422p10le -timecode " + timecode +
      " -f mxf '" + file.string() + "'";
  return std::system(command.c_str()) == 0;
}

// Waits for the rescan's one state change.
class Completion : public IStateListener {
 public:
  // Runs on the notifying thread; a null result is recorded as -1, which matches no completed
  // state.
  RESULT NotifyStateChanged(CResult* result, std::uint32_t) override {
    std::lock_guard lock(mutex_);
    states_.push_back(result != nullptr ? result->GetState() : -1);
    changed_.notify_all();
    return rc::OK;
  }
  RESULT NotifyEvent(CResult*, std::uint32_t) override { return rc::OK; }
  RESULT NotifyProgress(CResult*, std::uint32_t) override { return rc::OK; }

  // Answers a copy of the states recorded by the time it wakes, or an empty list after a timeout.
  // Comparing it with a one-element list therefore checks both that a change came and which one.
  std::vector<std::int32_t> Wait() {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, testsupport::kWorkWait, [&] { return !states_.empty(); });
    return states_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::int32_t> states_;
};

TEST(ExportedApi, OpensAFolderAndListsItsClipsWithMetadata) {
  if (!testsupport::HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
  Folder folder;
  const fs::path clips = folder.path() / "CLIPS";
  fs::create_directories(clips);
  ASSERT_TRUE(MakeClip(clips / "A001C001.MXF", 3, "01:00:00:00"));
  ASSERT_TRUE(MakeClip(clips / "A001C002.MXF", 5, "10:20:30:12"));
  const std::wstring root = clips.wstring();

  IHostManager* manager = nullptr;
  ASSERT_GE(Initialize(nullptr, &manager), 0);
  ILocalHost* host = nullptr;
  ASSERT_GE(manager->CreateLocalHost(&host), 0);

  bool exists = false;
  // exists and single start at the opposite of the expected values, so the checks below show that
  // the call wrote them.
  bool single = true;
  std::int32_t flags = 0;
  ASSERT_EQ(host->StructureExists(root.c_str(), 4, &exists, &single, &flags), rc::OK);
  EXPECT_TRUE(exists);
  EXPECT_FALSE(single);
  EXPECT_EQ(flags, media::MXF);

  IStructure* structure = nullptr;
  ASSERT_EQ(host->CreateStructure(root.c_str(), 4, &structure), rc::OK);
  IStructureOperator* op = nullptr;
  ASSERT_EQ(structure->GetOperator(&op), rc::OK);
  Completion completion;
  // The listener is added before Update; otherwise a fast rescan could finish unnoticed and Wait
  // would run into its timeout.
  ASSERT_EQ(op->AddStateListener(&completion), rc::OK);
  CStructureOperationResult result;
  ASSERT_EQ(op->Update(true, &result), rc::OK);
  // The result and the clip list are read only after this wait, because Update(true) may return
  // before the rescan is done.
  EXPECT_EQ(completion.Wait(), std::vector<std::int32_t>{CResult::RESULT_STATE_COMPLETED});
  EXPECT_EQ(result.GetState(), CResult::RESULT_STATE_COMPLETED);

  std::vector<IClip*> list;
  ASSERT_EQ(structure->GetClipList(&list), rc::OK);
  ASSERT_EQ(list.size(), 2u);

  struct Expected {
    std::uint32_t frames;
    std::wstring start;
  };
  // Keyed by clip name, so the test does not depend on the order in which the engine lists the
  // clips.
  const std::map<std::wstring, Expected> expected = {
      {L"A001C001.MXF", {3, L"01:00:00:00"}},
      {L"A001C002.MXF", {5, L"10:20:30:12"}},
  };
  for (IClip* clip : list) {
    std::wstring name;
    ASSERT_EQ(clip->GetClipName(&name), rc::OK);
    const auto want = expected.find(name);
    ASSERT_NE(want, expected.end()) << fs::path(name);

    std::wstring path;
    EXPECT_EQ(clip->GetClipPath(&path), rc::OK);
    EXPECT_EQ(path, root + L"/" + name);
    std::int32_t state = 0;
    EXPECT_EQ(clip->GetClipState(&state), rc::OK);
    EXPECT_EQ(state, 1);
    IClip* byPath = nullptr;
    EXPECT_EQ(structure->GetClip(path.c_str(), &byPath), rc::OK);
    // The lookup by path must answer the very same object as the list, not an equal copy.
    EXPECT_EQ(byPath, clip);

    IClipMeta* meta = nullptr;
    ASSERT_EQ(clip->GetClipMeta(&meta), rc::OK);
    ASSERT_NE(meta, nullptr);
    std::uint32_t codec = 0;
    EXPECT_EQ(meta->GetVideoCodec(&codec), rc::OK);
    EXPECT_EQ(codec, 18u);  // ProRes
    CTimecode start;
    EXPECT_EQ(meta->GetStartTimecode(&start), rc::OK);
    EXPECT_EQ(start.GetString(false, false), want->second.start);
    CTimecode duration;
    EXPECT_EQ(meta->GetDurationTimecode(&duration), rc::OK);
    // The duration timecode counts frames from 0, so its frame number is the clip length: 3 or 5.
    EXPECT_EQ(duration.GetFrame(), want->second.frames);

    CLIP_INFO info;
    ASSERT_EQ(meta->GetClipInfo(0, &info), rc::OK);
    EXPECT_TRUE(info.bValid);
    EXPECT_EQ(info.displayName, name);
    EXPECT_EQ(info.duration.GetFrame(), want->second.frames);
    // No sidecar beside the clip.
    EXPECT_EQ(meta->GetClipInfo(1, &info), rc::FAIL);

    // The QuickTime display rows reach the caller through the exported list.
    DisplayMetaList rows;
    ASSERT_EQ(meta->GetDisplayMeta(0, &rows), rc::OK);
    EXPECT_FALSE(rows.empty());
    EXPECT_NE(rows.Find(L"Duration"), nullptr);

    ColorParam colour;
    EXPECT_EQ(meta->GetDefaultColorParam(0, &colour), rc::OK);
    EXPECT_EQ(colour.ict_lut_name, L"TGamut3Cine/R709(800%)");
  }

  // The engine holds a pointer to completion, so it is removed while the object still exists. The
  // structure, the host and the engine then go in the reverse order of their creation.
  ASSERT_EQ(op->RemoveStateListener(&completion), rc::OK);
  EXPECT_EQ(host->DeleteStructure(structure), rc::OK);
  EXPECT_EQ(manager->DeleteLocalHost(), rc::OK);
  EXPECT_EQ(Finalize(), rc::OK);
}

// The clips of a folder through libFendrel.so: the listener waits for the
// rescan, the clip names come back sorted.
class Scan {
 public:
  explicit Scan(const fs::path& root) : root_(root.wstring()) {
    // The || stops at a failed Initialize, so a null manager_ is never used. Only negative codes
    // count as failure.
    if (Initialize(nullptr, &manager_) < 0 || manager_->CreateLocalHost(&host_) < 0) {
      throw std::runtime_error("no host");
    }
  }
  // Tears down in the order structure, host, engine, so a later Scan in the same process starts
  // with a fresh Initialize.
  ~Scan() {
    if (structure_ != nullptr) host_->DeleteStructure(structure_);
    manager_->DeleteLocalHost();
    Finalize();
  }
  Scan(const Scan&) = delete;
  Scan& operator=(const Scan&) = delete;

  // Rescans the folder; the names of its clips.
  std::vector<std::wstring> Clips() {
    // The structure is created on the first call and kept; further calls rescan the same one.
    if (structure_ == nullptr) {
      EXPECT_EQ(host_->CreateStructure(root_.c_str(), 4, &structure_), rc::OK);
      // EXPECT_EQ records a failure but carries on, so the null pointer needs its own way out.
      if (structure_ == nullptr) return {};
    }
    IStructureOperator* op = nullptr;
    EXPECT_EQ(structure_->GetOperator(&op), rc::OK);
    Completion completion;
    EXPECT_EQ(op->AddStateListener(&completion), rc::OK);
    CStructureOperationResult result;
    EXPECT_EQ(op->Update(true, &result), rc::OK);
    EXPECT_EQ(completion.Wait(), std::vector<std::int32_t>{CResult::RESULT_STATE_COMPLETED});
    // completion lives only for this call, so it must be taken off the operator before the
    // function returns.
    EXPECT_EQ(op->RemoveStateListener(&completion), rc::OK);
    std::vector<IClip*> list;
    EXPECT_EQ(structure_->GetClipList(&list), rc::OK);
    std::vector<std::wstring> names;
    for (IClip* clip : list) {
      std::wstring name;
      clip->GetClipName(&name);
      names.push_back(name);
    }
    // The names keep the order of GetClipList; the callers with several clips sort them before
    // comparing.
    return names;
  }

 private:
  std::wstring root_;
  IHostManager* manager_ = nullptr;
  ILocalHost* host_ = nullptr;
  // Null until the first Clips call; the destructor deletes it only if it was created.
  IStructure* structure_ = nullptr;
};

// True only when the command exits with 0. Its output is discarded, so tool messages do not mix
// with the test's.
bool Shell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// Binary mode keeps the bytes of a DPX file unchanged. A file that cannot be opened gives an empty
// string.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Peak resident memory (VmHWM) in KB since the last reset; -1 when unknown.
long PeakKB() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    // Skips the six characters of "VmHWM:"; strtol passes over the blanks and stops at the unit,
    // so "VmHWM:   20480 kB" gives 20480.
    if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return -1;
}

// On Linux, writing 5 to clear_refs sets the peak back to the memory resident now. False when the
// file cannot be opened or written.
bool ResetPeak() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  // The write reaches the kernel only on the flush; without it a refusal would not yet show in the
  // stream state tested below.
  clear.flush();
  return static_cast<bool>(clear);
}

// While alive, the process's standard output and standard error go to files.
class Redirect {
 public:
  // Works on descriptors 1 and 2 rather than on a stream object, so output from the engine library
  // and the libraries it loads is caught too.
  Redirect(const fs::path& out, const fs::path& err) {
    // Text buffered before the switch must still go to the original output, not into the files.
    std::fflush(stdout);
    std::fflush(stderr);
    // The duplicates keep the original outputs open, so the destructor can put them back.
    savedOut_ = ::dup(1);
    savedErr_ = ::dup(2);
    const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(o, 1);
    ::dup2(e, 2);
    ::close(o);
    ::close(e);
  }
  ~Redirect() {
    // Flushed before the descriptors are restored, so that text still buffered ends up in the
    // files.
    std::fflush(stdout);
    std::fflush(stderr);
    ::dup2(savedOut_, 1);
    ::dup2(savedErr_, 2);
    ::close(savedOut_);
    ::close(savedErr_);
  }
  Redirect(const Redirect&) = delete;
  Redirect& operator=(const Redirect&) = delete;

 private:
  int savedOut_ = -1;
  int savedErr_ = -1;
};

// DPX files whose headers ask an image library for gigabytes (a user-data
// size of 0xF0000000, random bytes after the magic), among good clips: the
// caller gets the good clips, lives, and its memory stays near that of
// scanning a folder of one good sequence (which loads the image library,
// a cost paid once, with the first sequence).
TEST(ExportedApiThreaded, HostileDpxFilesAmongGoodClips) {
  if (!testsupport::HaveTool("ffmpeg") || !testsupport::HaveTool("oiiotool"))
    GTEST_SKIP() << "ffmpeg or oiiotool is not installed";
  Folder folder;
  const fs::path good = folder.path() / "GOOD";
  const fs::path clips = folder.path() / "MIXED";
  fs::create_directories(good);
  fs::create_directories(clips);
  ASSERT_TRUE(MakeClip(clips / "A001C001.MXF", 3, "01:00:00:00"));
  ASSERT_TRUE(Shell("oiiotool --create 320x240 3 -d uint10 -o '" + (clips / "good_0001.dpx").string() + "'"));
  // Two consecutively numbered files form one sequence, which the scan lists once under its first
  // name, as the expected names below show.
  fs::copy_file(clips / "good_0001.dpx", clips / "good_0002.dpx");
  fs::copy_file(clips / "good_0001.dpx", good / "good_0001.dpx");
  // The user-data size field at offset 32, in the file's byte order.
  std::string bytes = ReadAll(clips / "good_0001.dpx");
  // Bytes 32 to 35 are overwritten below, so the file must reach past them.
  ASSERT_GT(bytes.size(), 36u);
  // A DPX file starting with "SDPX" is big-endian; the reversed magic means little-endian.
  const bool big = bytes.compare(0, 4, "SDPX") == 0;
  for (int i = 0; i < 4; ++i) {
    // Puts 0xF0 in the most significant byte: F0 00 00 00 for big-endian, 00 00 00 F0 for
    // little-endian. Both read as 0xF0000000, or 4026531840 bytes.
    bytes[32 + static_cast<std::size_t>(i)] = static_cast<char>((big ? i == 0 : i == 3) ? 0xF0 : 0x00);
  }
  std::ofstream(clips / "user_0001.dpx", std::ios::binary) << bytes;
  // The fixed seed gives the same noise on every run, so a failure can be repeated.
  std::mt19937 gen(4000);
  std::string noise = "SDPX";
  for (int i = 0; i < 4000; ++i) noise.push_back(static_cast<char>(gen() & 0xFF));
  std::ofstream(clips / "noise_0001.dpx", std::ios::binary) << noise;

  // Without a reset the peak would include everything the process did earlier, and the comparison
  // would mean nothing.
  if (!ResetPeak()) GTEST_SKIP() << "the peak memory cannot be reset here";
  {
    // This scan comes first so that its peak already contains the cost of loading the image
    // library; the second measurement is then compared on equal terms.
    Scan scan(good);
    EXPECT_EQ(scan.Clips(), (std::vector<std::wstring>{L"good_0001.dpx"}));
  }
  const long goodPeak = PeakKB();
  // Starts the second measurement from the memory now in use instead of the first scan's peak.
  ASSERT_TRUE(ResetPeak());
  std::vector<std::wstring> names;
  {
    Scan scan(clips);
    names = scan.Clips();
  }
  const long mixedPeak = PeakKB();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::wstring>{L"A001C001.MXF", L"good_0001.dpx"}));
  // The values are in KB, so the limit is 100 MB, far below the nearly 4 GB that honouring the
  // forged size would take.
  EXPECT_LT(mixedPeak - goodPeak, 100 * 1024) << mixedPeak << " KB against " << goodPeak << " KB";
}

// A command-line caller writes its own data to standard output: scanning MXF
// and QuickTime clips leaves it empty, and the engine's console lines go to
// standard error.
TEST(ExportedApiThreaded, ScanningLeavesStandardOutputToTheCaller) {
  if (!testsupport::HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
  Folder folder;
  const fs::path clips = folder.path() / "CLIPS";
  fs::create_directories(clips);
  ASSERT_TRUE(MakeClip(clips / "A001C001.MXF", 3, "01:00:00:00"));
  ASSERT_TRUE(Shell("ffmpeg -nostdin -y -f lavfi -i testsrc=size=64x48:rate=25 -frames:v 3 -c:v prores_ks '" +
                    (clips / "B001.mov").string() + "'"));
  std::vector<std::wstring> names;
  {
    // Declared before the scan and so destroyed after it: whatever the engine prints while
    // shutting down is captured as well, and both files are complete when the block ends.
    const Redirect redirect(folder.path() / "out.txt", folder.path() / "err.txt");
    Scan scan(clips);
    names = scan.Clips();
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::wstring>{L"A001C001.MXF", L"B001.mov"}));
  EXPECT_EQ(ReadAll(folder.path() / "out.txt"), "");
  const std::string errors = ReadAll(folder.path() / "err.txt");
  // The blank before the line break belongs to the expected text.
  EXPECT_NE(errors.find("Execute AddMxf \n"), std::string::npos) << errors;
  EXPECT_NE(errors.find("Execute add mov \n"), std::string::npos) << errors;
  EXPECT_NE(errors.find(" MOV - FPS 25\n"), std::string::npos) << errors;
}

TEST(ExportedApi, EngineEntryPoints) {
  SDK_VERSION version;
  ASSERT_EQ(GetSDKVersion(&version), rc::OK);
  EXPECT_EQ(version.name, L"K90RAW SDK");
  EXPECT_EQ(version.versionWord1, 0x00010000u);
  EXPECT_EQ(version.versionWord2, 0x03200006u);
  EXPECT_EQ(GetSDKVersion(nullptr), rc::INVALID_ARG);

  IHostManager* first = nullptr;
  ASSERT_EQ(Initialize(nullptr, &first), rc::OK);
  IHostManager* second = nullptr;
  // A second Initialize reports ALREADY_DONE but still fills in the pointer, with the existing
  // manager; CreateLocalHost below behaves the same way.
  EXPECT_EQ(Initialize(nullptr, &second), rc::ALREADY_DONE);
  EXPECT_EQ(first, second);
  ILocalHost* host = nullptr;
  EXPECT_EQ(first->CreateLocalHost(&host), rc::OK);
  ILocalHost* again = nullptr;
  EXPECT_EQ(first->CreateLocalHost(&again), rc::ALREADY_DONE);
  EXPECT_EQ(again, host);
  // Starts as true so that the check below shows the call clears it even when it answers NO_MEDIA.
  // The other two outputs are optional and passed as null.
  bool exists = true;
  EXPECT_EQ(host->StructureExists(L"/nonexistent/quillmar/path", 4, &exists, nullptr, nullptr), rc::NO_MEDIA);
  EXPECT_FALSE(exists);
  EXPECT_EQ(Finalize(), rc::OK);
  // Repeating Finalize is allowed and answers OK again.
  EXPECT_EQ(Finalize(), rc::OK);
}

}  // namespace
