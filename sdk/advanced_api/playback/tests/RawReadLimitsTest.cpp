// RAW clips on real file systems: a loop-mounted ext4 volume with 4096-byte
// sectors read unbuffered, a tmpfs read buffered, and the read stage's
// buffer limit of 104,857,600 bytes at its edge on both (sparse files, so
// that pictures of 100 MB cost no disk).
#include "playback/RawCtlMngRd.h"
#include "playback/RawCtlReader.h"

#include "LogCapture.h"
#include "MxfFixture.h"
#include "RawClipFixture.h"
#include "TestSupport.h"
#include "Tools.h"
#include "mxf/MxfValidator.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

namespace fs = std::filesystem;
using playback_test::RawClip;
using playback_test::RawPicture;
using testsupport::Bytes;

namespace {

// A private mount for the life of the object: an ext4 image on a loop
// device of a chosen logical sector size, or a tmpfs. Empty (with the
// reason) where this machine refuses to mount.
class Mounted {
 public:
  static std::unique_ptr<Mounted> Ext4(const fs::path& work, std::uint64_t bytes, std::uint32_t sector,
                                       std::string* why) {
    auto m = std::unique_ptr<Mounted>(new Mounted(work / "ext4"));
    const fs::path image = work / "ext4.img";
    {
      std::ofstream(image).close();
    }
    fs::resize_file(image, bytes);
    auto [rc, device] = testsupport::Run("losetup --find --show --sector-size " + std::to_string(sector) + " '" +
                                         image.string() + "'");
    while (!device.empty() && (device.back() == '\n' || device.back() == ' ')) device.pop_back();
    if (rc != 0 || device.empty()) {
      *why = "losetup refused a loop device";
      return {};
    }
    m->m_device = device;
    if (testsupport::Run("mkfs.ext4 -q -F -b 4096 " + device).first != 0) {
      *why = "mkfs.ext4 failed on " + device;
      return {};
    }
    if (testsupport::Run("mount -t ext4 " + device + " '" + m->m_dir.string() + "'").first != 0) {
      *why = "mounting ext4 was refused";
      return {};
    }
    m->m_mounted = true;
    return m;
  }
  // Our own tmpfs; where mounting is refused, the system's /dev/shm (a
  // tmpfs too) stands in.
  static std::unique_ptr<Mounted> Tmpfs(const fs::path& work, std::uint64_t bytes, std::string* why) {
    auto m = std::unique_ptr<Mounted>(new Mounted(work / "tmpfs"));
    if (testsupport::Run("mount -t tmpfs -o size=" + std::to_string(bytes) + " tmpfs '" + m->m_dir.string() + "'")
            .first == 0) {
      m->m_mounted = true;
      return m;
    }
    std::error_code ec;
    if (!fs::is_directory("/dev/shm", ec)) {
      *why = "no tmpfs could be mounted and there is no /dev/shm";
      return {};
    }
    m->m_dir = fs::path("/dev/shm") / ("qm-raw-" + std::to_string(::getpid()) + "-" + work.filename().string());
    fs::create_directories(m->m_dir);
    m->m_ownFolder = true;
    return m;
  }
  ~Mounted() {
    std::error_code ec;
    if (m_mounted) testsupport::Run("umount '" + m_dir.string() + "'");
    if (!m_device.empty()) testsupport::Run("losetup -d " + m_device);
    if (m_ownFolder) fs::remove_all(m_dir, ec);
  }
  Mounted(const Mounted&) = delete;
  Mounted& operator=(const Mounted&) = delete;

  const fs::path& path() const { return m_dir; }

 private:
  explicit Mounted(const fs::path& dir) : m_dir(dir) { fs::create_directories(m_dir); }

  fs::path m_dir;
  std::string m_device;
  bool m_mounted = false;
  bool m_ownFolder = false;
};

// A one-frame K90 clip whose picture is `size` bytes: a recognisable head
// and tail around zeros, which are then punched out of the file so that it
// takes next to no space. Returns the picture.
Bytes WriteSparsePicture(const fs::path& file, std::uint32_t size) {
  Bytes picture(size, 0);
  for (std::size_t i = 0; i < 4096 && i < picture.size(); ++i) {
    picture[i] = static_cast<std::uint8_t>(i * 7 + 1);
    picture[picture.size() - 1 - i] = static_cast<std::uint8_t>(i * 13 + 5);
  }
  testsupport::KitClip clip = testsupport::K90Clip(1, 0, 0, 9);
  clip.picture = [&picture](int) { return picture; };
  testsupport::WriteKitMxf(file, clip);
  CMxfValidator v;
  EXPECT_TRUE(v.Validate(file.wstring()));
  const MxfPosInf& fi = v.GetPosInf();
  const std::uint64_t p = fi.firstEssenceOffset + fi.pictureOffset + fi.pictureKeyLengthSize;
  const std::uint64_t from = (p + 8192 + 4095) / 4096 * 4096;
  const std::uint64_t to = (p + size - 8192) / 4096 * 4096;
  const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
  EXPECT_LE(0, fd);
  if (fd >= 0) {
    EXPECT_EQ(0, ::fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, static_cast<off_t>(from),
                             static_cast<off_t>(to - from)))
        << std::strerror(errno);
    ::close(fd);
  }
  struct stat st {};
  EXPECT_EQ(0, ::stat(file.c_str(), &st));
  EXPECT_LT(static_cast<std::uint64_t>(st.st_blocks) * 512, std::uint64_t{size} / 8) << "the file is not sparse";
  return picture;
}

class LimitsFakeOwner : public CRawCtlMng {
 public:
  LimitsFakeOwner() { SetLink(std::make_shared<CRawCtlMngSeq>()); }
  std::int32_t GetState() override { return 4; }
};

class RawVolumes : public ::testing::Test {
 protected:
  testsupport::TempDir dir;
  std::unique_ptr<Mounted> mount_;

  // Reads every frame, last first, into a buffer 100 bytes past a page
  // boundary. Direct reads land on the next sector boundary with the
  // picture's offset within its first sector; buffered reads at the start.
  static void ExpectPictures(CRawCtlReader& r, int frames, std::uint32_t seed, std::uint32_t sector) {
    const RawChunkEntry* e = r.GetFrameInfo(0);
    ASSERT_NE(nullptr, e);
    const MxfPosInf& fi = e->fileInfo;
    for (int f = frames - 1; f >= 0; --f) {
      const Bytes expected = RawPicture(f, seed);
      std::vector<std::uint8_t> buf(expected.size() + 5 * 4096);
      std::uint8_t* page = buf.data() + (4096 - reinterpret_cast<std::uintptr_t>(buf.data()) % 4096) % 4096;
      std::uint8_t* caller = page + 100;
      const auto room = static_cast<std::uint32_t>(expected.size() + 3 * 4096);
      std::uint32_t size = 0, offset = 0, chunk = 0;
      std::int32_t inChunk = 0;
      ASSERT_TRUE(r.ReadPicture(static_cast<std::uint32_t>(f), caller, room, &size, &offset, &chunk, &inChunk)) << f;
      ASSERT_EQ(expected.size(), size);
      EXPECT_EQ(0, std::memcmp(caller + offset, expected.data(), size)) << "frame " << f;
      const std::uint64_t p = fi.firstEssenceOffset + std::uint64_t{fi.contentPackageSize} * static_cast<unsigned>(f) +
                              fi.pictureOffset + fi.pictureKeyLengthSize;
      const std::uint32_t expectedOffset = sector == 0 ? 0 : static_cast<std::uint32_t>(p % sector) + (sector - 100);
      EXPECT_EQ(expectedOffset, offset) << "frame " << f;
    }
  }
};

TEST_F(RawVolumes, ALoopMountedExt4VolumeIsReadUnbuffered) {
  std::string why;
  mount_ = Mounted::Ext4(dir.path(), 64ull << 20, 4096, &why);
  if (!mount_) GTEST_SKIP() << "cannot exercise the volume: " << why;
  const fs::path file = mount_->path() / "A001.mxf";
  testsupport::WriteKitMxf(file, RawClip(4, 3));
  CRawCtlReader r;
  const std::vector<RawChunkRecord> list{RawChunkRecord{file.wstring(), 0, 0, 0}};
  ASSERT_TRUE(r.OpenFile(&list));
  EXPECT_EQ(4096, r.GetAlignment());
  const RawChunkEntry* e = r.GetFrameInfo(0);
  ASSERT_NE(nullptr, e);
  ASSERT_TRUE(e->file);
  EXPECT_TRUE(e->file->IsUnbuffered());
  ExpectPictures(r, 4, 3, 4096);
  // A partial read stays sector-aligned and yields the bitstream prefix.
  r.Close();
  r.SetDecodeModes({0x300}, 0);
  ASSERT_TRUE(r.OpenFile(&list));
  const Bytes whole = RawPicture(2, 3);
  std::uint32_t prefix = 0;
  {
    tolvane_dev::TolvaneInternal* t = tolvane_dev::TolvaneInternal::create();
    ASSERT_EQ(0, t->getBitstreamSize(whole.data(), 0x300, tolvane_dev::DEBAYER_QUALITY(0), &prefix));
    tolvane_dev::TolvaneInternal::destroy(t);
  }
  ASSERT_GT(prefix, 0u);
  ASSERT_LT(std::size_t{prefix}, whole.size());
  std::vector<std::uint8_t> buf(whole.size() + 3 * 4096);
  std::uint32_t size = 0, offset = 0, chunk = 0;
  std::int32_t inChunk = 0;
  ASSERT_TRUE(r.ReadPicture(2, buf.data(), static_cast<std::uint32_t>(buf.size()), &size, &offset, &chunk, &inChunk));
  EXPECT_EQ(prefix, size);
  EXPECT_EQ(0, std::memcmp(buf.data() + offset, whole.data(), size));
}

TEST_F(RawVolumes, ATmpfsIsReadBuffered) {
  std::string why;
  mount_ = Mounted::Tmpfs(dir.path(), 64ull << 20, &why);
  if (!mount_) GTEST_SKIP() << "cannot exercise the volume: " << why;
  const fs::path file = mount_->path() / "A001.mxf";
  testsupport::WriteKitMxf(file, RawClip(4, 5));
  CRawCtlReader r;
  const std::vector<RawChunkRecord> list{RawChunkRecord{file.wstring(), 0, 0, 0}};
  ASSERT_TRUE(r.OpenFile(&list));
  EXPECT_EQ(0, r.GetAlignment());
  const RawChunkEntry* e = r.GetFrameInfo(3);
  ASSERT_NE(nullptr, e);
  ASSERT_TRUE(e->file);
  EXPECT_FALSE(e->file->IsUnbuffered());
  ExpectPictures(r, 4, 5, 0);
}

// One clip whose chunks lie on both volumes: each chunk is read its own way,
// the alignment is the larger sector size.
TEST_F(RawVolumes, AChunkListAcrossBothVolumesReadsEachChunkItsOwnWay) {
  std::string why;
  std::unique_ptr<Mounted> ext4 = Mounted::Ext4(dir.path(), 64ull << 20, 4096, &why);
  if (!ext4) GTEST_SKIP() << "cannot exercise the volume: " << why;
  std::unique_ptr<Mounted> tmpfs = Mounted::Tmpfs(dir.path(), 64ull << 20, &why);
  if (!tmpfs) GTEST_SKIP() << "cannot exercise the volume: " << why;
  const fs::path first = ext4->path() / "A001C001.mxf";
  const fs::path second = tmpfs->path() / "A001C002.mxf";
  testsupport::WriteKitMxf(first, RawClip(3, 7));
  testsupport::WriteKitMxf(second, RawClip(3, 8));
  const std::vector<RawChunkRecord> list{RawChunkRecord{L"", 0, 5, 0}, RawChunkRecord{first.wstring(), 0, 2, 0},
                                         RawChunkRecord{second.wstring(), 3, 5, 0}};
  CRawCtlReader r;
  ASSERT_TRUE(r.OpenFile(&list));
  EXPECT_EQ(4096, r.GetAlignment());
  ASSERT_NE(nullptr, r.GetFrameInfo(1));
  ASSERT_NE(nullptr, r.GetFrameInfo(4));
  EXPECT_TRUE(r.GetFrameInfo(1)->file->IsUnbuffered());
  EXPECT_FALSE(r.GetFrameInfo(4)->file->IsUnbuffered());
  for (std::uint32_t f : {5u, 0u, 3u, 2u}) {
    const Bytes expected = RawPicture(static_cast<int>(f % 3), f < 3 ? 7 : 8);
    std::vector<std::uint8_t> buf(expected.size() + 3 * 4096);
    std::uint32_t size = 0, offset = 0, chunk = 0;
    std::int32_t inChunk = 0;
    ASSERT_TRUE(r.ReadPicture(f, buf.data(), static_cast<std::uint32_t>(buf.size()), &size, &offset, &chunk, &inChunk))
        << f;
    EXPECT_EQ(f < 3 ? 0u : 1u, chunk);  // the entry list holds the chunk records only
    EXPECT_EQ(static_cast<std::int32_t>(f % 3), inChunk);
    ASSERT_EQ(expected.size(), size);
    EXPECT_EQ(0, std::memcmp(buf.data() + offset, expected.data(), size)) << f;
    if (f >= 3) {
      EXPECT_EQ(0u, offset);
    }
  }
}

// The read stage refuses a clip whose buffers (largest picture plus three
// sectors) would pass 104,857,600 bytes; at the limit it reads the picture.
TEST(ReadStageLimitThreaded, BufferLimitAtItsEdgeBufferedAndUnbuffered) {
  struct Case {
    const char* volume;
    std::uint32_t sector;
  };
  for (const Case c : {Case{"tmpfs", 0}, Case{"ext4", 4096}}) {
    SCOPED_TRACE(c.volume);
    testsupport::TempDir work;
    std::string why;
    std::unique_ptr<Mounted> m = c.sector == 0 ? Mounted::Tmpfs(work.path(), 260ull << 20, &why)
                                               : Mounted::Ext4(work.path(), 300ull << 20, c.sector, &why);
    if (!m) GTEST_SKIP() << "cannot exercise the volume: " << why;
    const std::uint32_t limit = 104857600 - 3 * c.sector;
    // One byte over: refused with -6.
    {
      const fs::path file = m->path() / "over.mxf";
      WriteSparsePicture(file, limit + 1);
      LimitsFakeOwner owner;
      CRawCtlMngRd rd(&owner);
      testsupport::LogCapture log;
      const std::vector<RawChunkRecord> list{RawChunkRecord{file.wstring(), 0, 0, 0}};
      EXPECT_EQ(-6, rd.Initialize(&list, 1));
      EXPECT_TRUE(log.Has("CRawCtlMngRd::Initialize: Picture size too large 104857601"));
      EXPECT_EQ(-1, rd.ReadReq(0, 1, 1, std::make_shared<_SRawPlayCmd>()));
      fs::remove(file);
    }
    // At the limit: accepted, and the whole picture arrives.
    const fs::path file = m->path() / "edge.mxf";
    const Bytes picture = WriteSparsePicture(file, limit);
    LimitsFakeOwner owner;
    CRawCtlMngRd rd(&owner);
    const std::vector<RawChunkRecord> list{RawChunkRecord{file.wstring(), 0, 0, 0}};
    ASSERT_EQ(0, rd.Initialize(&list, 1));
    ASSERT_EQ(0, rd.ReadReq(0, 1, 1, std::make_shared<_SRawPlayCmd>()));
    RawCtlContPtr got;
    const auto end = std::chrono::steady_clock::now() + testsupport::kWorkWait;
    while (!got && std::chrono::steady_clock::now() < end) {
      got = rd.GetOutBuf();
      if (!got) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(got);
    EXPECT_EQ(0, got->m_status);
    CRawCtlBuf* b = got->GetBuf();
    ASSERT_EQ(limit, b->GetDataSize());
    EXPECT_EQ(0, std::memcmp(b->GetData(), picture.data(), picture.size()));
    got.reset();
    rd.Terminate();
  }
}

}  // namespace
