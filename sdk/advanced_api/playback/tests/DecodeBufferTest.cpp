// The decode buffers: the file buffer's capacity rules; the developed-frame
// buffer in host memory, on PoCL's processor device (the machine's own
// OpenCL runtime), and on the RAW development tests' stand-in runtime for
// the failures and the calls made.
#include "PlaybackTestSupport.h"
#include "playback/RawCtlBufDec.h"
#include "playback/RawCtlBufRawF.h"
#include "rawdev/RawDevObject.h"
#include "rawdev/tests/DeviceTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using playback_test::ClQueue;
using playback_test::Containing;
using playback_test::LogLines;

// Builds a three-plane layout from byte sizes alone: 8-bit samples in a single row, with the width
// a quarter of the size, so 4000 bytes give a width of 1000. A size of 0 describes a plane that
// the tests expect to stay null.
RawCtlBufLayout Layout(std::uint32_t size0, std::uint32_t size1, std::uint32_t size2, std::uint8_t flag = 0) {
  RawCtlBufLayout layout;
  const std::uint32_t sizes[3] = {size0, size1, size2};
  for (int i = 0; i < 3; ++i) {
    layout.planes[i].size = sizes[i];
    layout.planes[i].width = sizes[i] / 4;
    layout.planes[i].height = 1;
    layout.planes[i].bits = 8;
  }
  layout.flag = flag;
  return layout;
}

// Compares byte by byte and stops at the first non-zero one. A size of 0 gives true without
// reading p.
bool AllZero(const void* p, std::uint32_t size) {
  const auto* b = static_cast<const std::uint8_t*>(p);
  for (std::uint32_t i = 0; i < size; ++i) {
    if (b[i] != 0) return false;
  }
  return true;
}

// The stand-in runtime with one GPU, loaded the way the engine loads OpenCL.
class FakeClBuffers : public ::testing::Test {
 protected:
  // The loader is built from the path of the fake runtime, so fake has to exist first. The GPU is
  // added in the body, before a test makes its ClQueue.
  FakeClBuffers() : loader(fake.path()) { fake.AddGpu("Fake GPU"); }

  int Calls(const char* f) const { return fake.Calls(f); }
  // Sums only the calls that make, map, unmap, finish or release buffers. Context and queue
  // creation are left out, so a test can build a ClQueue and still expect 0 here.
  int AllCalls() const {
    int n = 0;
    for (const char* f : {"clCreateBuffer", "clEnqueueMapBuffer", "clEnqueueUnmapMemObject", "clFinish",
                          "clReleaseMemObject"}) {
      n += fake.Calls(f);
    }
    return n;
  }

  // Declaration order matters: members are constructed from top to bottom and destroyed in
  // reverse, so the loader is made after the runtime it loads and goes before it.
  device_test::FakeOpenCl fake;
  COpenClLoader loader;
};

}  // namespace

// ---------------------------------------------------------------- file buffer

TEST(FileBuffer, AllocateKeepsMemoryThatIsLargeEnoughAndGrowsOtherwise) {
  CRawCtlBufRawF b;
  EXPECT_EQ(b.GetNumber(), 1u);
  EXPECT_EQ(b.GetData(), nullptr);
  std::uint8_t* first = b.Allocate(1000);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(b.GetCapacity(), 1000u);
  // These three values mark the header. They show whether a later Allocate kept the buffer as it
  // was or cleaned it first.
  b.m_useCount = 1;
  b.m_frameNumber = 12;
  b.m_clipIndex = 3;
  EXPECT_EQ(b.Allocate(1000), first);  // kept
  EXPECT_EQ(b.Allocate(10), first);
  EXPECT_EQ(b.m_useCount, 1u);
  // One byte above the capacity of 1000 is the smallest request that forces new memory.
  std::uint8_t* grown = b.Allocate(1001);
  ASSERT_NE(grown, nullptr);
  EXPECT_EQ(b.GetCapacity(), 1001u);
  // Growing cleaned first: header reset, clip index kept.
  EXPECT_EQ(b.m_useCount, 0u);
  EXPECT_EQ(b.m_frameNumber, -1);
  EXPECT_EQ(b.m_clipIndex, 3);
  EXPECT_EQ(b.GetNumber(), 1u);
  b.Clean();
  EXPECT_EQ(b.GetCapacity(), 0u);
  // After Clean there is no memory to keep, and a request for 0 bytes yields null, not an empty
  // block.
  EXPECT_EQ(b.Allocate(0), nullptr);
}

TEST(FileBuffer, SetDataAcceptsExactlyWhatFits) {
  CRawCtlBufRawF b;
  EXPECT_FALSE(b.SetData(1, 0));  // no memory yet
  ASSERT_NE(b.Allocate(4096), nullptr);
  struct Case {
    std::uint32_t size;
    std::uint32_t offset;
    bool ok;
  };
  // The capacity is 4096, and size plus offset may reach it but not pass it: 4000 + 96 = 4096
  // fits, 4000 + 97 = 4097 does not. An offset past the end is refused even for 0 bytes.
  // 0xFFFFFFFF + 2 would wrap to 1 and look small, so the check must not rely on a 32-bit sum.
  const Case cases[] = {
      {4096, 0, true},  {4000, 96, true}, {4000, 97, false}, {4097, 0, false},
      {0, 4097, false}, {0xFFFFFFFFu, 2, false},  // the sum wraps in 32 bits
      {0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.size) + "+" + std::to_string(c.offset));
    // Each case starts from the known range of 512 bytes at 16, so a refused call can be seen to
    // leave the old range in place.
    ASSERT_TRUE(b.SetData(512, 16));
    EXPECT_EQ(b.SetData(c.size, c.offset), c.ok);
    if (c.ok) {
      EXPECT_EQ(b.GetDataSize(), c.size);
      EXPECT_EQ(b.GetDataOffset(), c.offset);
    } else {  // unchanged
      EXPECT_EQ(b.GetDataSize(), 512u);
      EXPECT_EQ(b.GetDataOffset(), 16u);
    }
  }
  ASSERT_TRUE(b.SetData(100, 28));
  // Allocate serves here to read the base address: 4096 is within the capacity, so it returns the
  // memory already held, and the difference is the offset of 28.
  EXPECT_EQ(static_cast<std::uint8_t*>(b.GetData()) - b.Allocate(4096), 28);
}

// ---------------------------------------------------------------- host memory

TEST(DecodeBuffer, HostPlanesAreAlignedZeroFilledAndSizeZeroPlanesStayNull) {
  CRawCtlBufDec b;
  const RawCtlBufLayout layout = Layout(4000, 1000, 0, 7);
  // Host memory needs neither a context nor a queue, so both are null.
  std::vector<std::string> lines = LogLines([&] { ASSERT_TRUE(b.Allocate(&layout, true, false, 0, nullptr, nullptr)); });
  EXPECT_EQ(b.GetMemoryKind(), CRawCtlBufDec::MEMORY_HOST);
  EXPECT_EQ(b.GetLayoutFlag(), 7);
  // Only planes 0 and 1 have a size. Each starts on a 256-byte boundary and has no OpenCL memory
  // object behind it.
  for (std::uint32_t i = 0; i < 2; ++i) {
    void* p = b.GetPlane(i);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 256, 0u);
    EXPECT_EQ(b.GetPlaneSize(i), layout.planes[i].size);
    EXPECT_TRUE(AllZero(p, b.GetPlaneSize(i)));
    EXPECT_EQ(b.GetPlaneRecord(i).width, layout.planes[i].width);
    EXPECT_EQ(b.GetMemObject(i), nullptr);
  }
  EXPECT_EQ(b.GetPlane(2), nullptr);
  EXPECT_EQ(b.GetPlaneSize(2), 0u);
  // Index 3 is one past the last plane. It answers null and 0 like an empty plane, so a caller may
  // ask without checking the range.
  EXPECT_EQ(b.GetPlane(3), nullptr);
  EXPECT_EQ(b.GetPlaneSize(3), 0u);
  // One line is logged for each plane made, with its size and its index out of three. The plane of
  // size 0 adds none, hence two lines.
  EXPECT_EQ(Containing(lines, "<CRawCtlBufDec::Allocate><").size(), 2u);
  EXPECT_EQ(Containing(lines, " CPU 4000 0/3 ").size(), 1u);
  EXPECT_EQ(Containing(lines, " CPU 1000 1/3 ").size(), 1u);

  // Set so that the checks after Clean can tell the two apart: the frame number returns to -1,
  // while the clip index survives.
  b.m_frameNumber = 5;
  b.m_clipIndex = 2;
  lines = LogLines([&] { b.Clean(); });
  EXPECT_EQ(Containing(lines, "<CRawCtlBufDec::Clean><").size(), 2u);
  EXPECT_EQ(b.GetPlane(0), nullptr);
  EXPECT_EQ(b.GetPlaneSize(0), 0u);
  EXPECT_EQ(b.GetLayoutFlag(), 0);
  EXPECT_EQ(b.m_frameNumber, -1);
  EXPECT_EQ(b.m_clipIndex, 2);
  EXPECT_EQ(b.GetNumber(), 0u);
  // An empty buffer cleans silently.
  lines = LogLines([&] { b.Clean(); });
  EXPECT_TRUE(Containing(lines, "CRawCtlBufDec").empty());
  EXPECT_FALSE(b.Allocate(nullptr, true, false, 0, nullptr, nullptr));
}

// ---------------------------------------------------------------- stand-in OpenCL

TEST_F(FakeClBuffers, PinnedPlanesAreMappedAndCleanUnmapsAndReleasesThem) {
  ClQueue q(loader, CL_DEVICE_TYPE_GPU);
  ASSERT_TRUE(q.ok());
  CRawCtlBufDec b(&loader);
  const RawCtlBufLayout layout = Layout(256, 128, 0);
  ASSERT_TRUE(b.Allocate(&layout, true, true, 0x1000, q.context(), q.queue()));
  EXPECT_EQ(b.GetMemoryKind(), CRawCtlBufDec::MEMORY_PINNED);
  EXPECT_EQ(b.GetDevice(), 0x1000u);
  // One memory object for each plane with a size; plane 2 has none.
  EXPECT_EQ(fake.LiveBuffers(), 2);
  for (std::uint32_t i = 0; i < 2; ++i) {
    ASSERT_NE(b.GetPlane(i), nullptr);
    EXPECT_NE(b.GetPlane(i), static_cast<void*>(b.GetMemObject(i)));  // a mapping
    std::memset(b.GetPlane(i), 0x5a, b.GetPlaneSize(i));               // host-writable
  }
  EXPECT_EQ(b.GetPlane(2), nullptr);
  EXPECT_EQ(Calls("clEnqueueMapBuffer"), 2);
  b.Clean();
  EXPECT_EQ(Calls("clEnqueueUnmapMemObject"), 2);
  EXPECT_EQ(Calls("clReleaseMemObject"), 2);
  EXPECT_EQ(fake.LiveBuffers(), 0);
}

TEST_F(FakeClBuffers, FailingSecondCreateReleasesTheFirstPlane) {
  ClQueue q(loader, CL_DEVICE_TYPE_GPU);
  ASSERT_TRUE(q.ok());
  CRawCtlBufDec b(&loader);
  const RawCtlBufLayout layout = Layout(256, 128, 64);
  // The second create call belongs to plane 1, so plane 0 is already created and mapped when the
  // failure comes.
  fake.FailCall("clCreateBuffer", 2);
  std::vector<std::string> lines =
      LogLines([&] { EXPECT_FALSE(b.Allocate(&layout, true, true, 0, q.context(), q.queue())); });
  // Allocation stops at the failure: plane 2 also has a size, but no third create is tried.
  EXPECT_EQ(Calls("clCreateBuffer"), 2);
  EXPECT_EQ(Calls("clEnqueueUnmapMemObject"), 1);  // plane 0's mapping undone
  EXPECT_EQ(fake.LiveBuffers(), 0);                // and its memory released
  EXPECT_EQ(b.GetPlane(0), nullptr);
  EXPECT_EQ(b.GetMemObject(0), nullptr);
  // The line carries the OpenCL error code, the requested size of 128 and plane 1 of 3.
  EXPECT_EQ(Containing(lines, "<CRawCtlBufDec::Allocate><clCreateBuffer failed: -4 128 1/3>").size(), 1u);
  EXPECT_EQ(Containing(lines, "[ERROR] <CRawCtlBufDec::Allocate><clCreateBuffer").size(), 1u);
}

TEST_F(FakeClBuffers, FailingMapReleasesWhatWasMade) {
  ClQueue q(loader, CL_DEVICE_TYPE_GPU);
  ASSERT_TRUE(q.ok());
  CRawCtlBufDec b(&loader);
  const RawCtlBufLayout layout = Layout(256, 128, 0);
  // Here plane 1 already has its memory object when its mapping fails. Both objects must be
  // released, but only plane 0 has a mapping to undo, so one unmap is expected.
  fake.FailCall("clEnqueueMapBuffer", 2);
  std::vector<std::string> lines =
      LogLines([&] { EXPECT_FALSE(b.Allocate(&layout, true, true, 0, q.context(), q.queue())); });
  EXPECT_EQ(fake.LiveBuffers(), 0);
  EXPECT_EQ(Calls("clEnqueueUnmapMemObject"), 1);
  EXPECT_EQ(Containing(lines, "<CRawCtlBufDec::Allocate><clEnqueueMapBuffer failed: ").size(), 1u);
}

TEST_F(FakeClBuffers, PinnedWithoutQueueMakesNothing) {
  ClQueue q(loader, CL_DEVICE_TYPE_GPU);
  ASSERT_TRUE(q.ok());
  CRawCtlBufDec b(&loader);
  const RawCtlBufLayout layout = Layout(256, 0, 0);
  // Mapping goes through a queue, so a pinned request without one is refused before the first
  // create call, even though the context is valid.
  EXPECT_FALSE(b.Allocate(&layout, true, true, 0, q.context(), nullptr));
  EXPECT_EQ(AllCalls(), 0);
  EXPECT_EQ(b.GetPlane(0), nullptr);
}

TEST_F(FakeClBuffers, DevicePlaneIsTheMemoryObjectAndCleanOnlyReleasesIt) {
  ClQueue q(loader, CL_DEVICE_TYPE_GPU);
  ASSERT_TRUE(q.ok());
  CRawCtlBufDec b(&loader);
  // The gap at plane 1 shows that an empty plane does not end the allocation: plane 2 is still
  // made.
  const RawCtlBufLayout layout = Layout(256, 0, 64);
  // The pinned flag does not matter without host memory.
  ASSERT_TRUE(b.Allocate(&layout, false, true, 0, q.context(), q.queue()));
  EXPECT_EQ(b.GetMemoryKind(), CRawCtlBufDec::MEMORY_DEVICE);
  // For device memory the plane pointer is the memory object handle itself, not an address the
  // host may read or write.
  EXPECT_EQ(b.GetPlane(0), static_cast<void*>(b.GetMemObject(0)));
  EXPECT_EQ(b.GetPlane(2), static_cast<void*>(b.GetMemObject(2)));
  EXPECT_EQ(b.GetPlane(1), nullptr);
  EXPECT_EQ(Calls("clEnqueueMapBuffer"), 0);
  // Counted before Clean, so that only a clFinish made by Clean itself would show up as a
  // difference.
  const int finishes = Calls("clFinish");
  b.Clean();
  EXPECT_EQ(Calls("clReleaseMemObject"), 2);
  EXPECT_EQ(Calls("clEnqueueUnmapMemObject"), 0);
  EXPECT_EQ(Calls("clFinish"), finishes);
  EXPECT_EQ(fake.LiveBuffers(), 0);
}

TEST_F(FakeClBuffers, FailingDeviceCreateReleasesEarlierPlanes) {
  ClQueue q(loader, CL_DEVICE_TYPE_GPU);
  ASSERT_TRUE(q.ok());
  CRawCtlBufDec b(&loader);
  const RawCtlBufLayout layout = Layout(256, 128, 64);
  // Planes 0 and 1 exist when the third create fails, so two releases are due. The null queue is
  // accepted because device planes are not mapped.
  fake.FailCall("clCreateBuffer", 3);
  EXPECT_FALSE(b.Allocate(&layout, false, false, 0, q.context(), nullptr));
  EXPECT_EQ(fake.LiveBuffers(), 0);
  EXPECT_EQ(Calls("clReleaseMemObject"), 2);
}

TEST_F(FakeClBuffers, CleanOfAnEmptyBufferCallsNothing) {
  CRawCtlBufDec b(&loader);
  b.Clean();
  EXPECT_EQ(AllCalls(), 0);
  // Nor does a host buffer's.
  const RawCtlBufLayout layout = Layout(64, 0, 0);
  ASSERT_TRUE(b.Allocate(&layout, true, false, 0, nullptr, nullptr));
  b.Clean();
  EXPECT_EQ(AllCalls(), 0);
}

// ---------------------------------------------------------------- PoCL

// The machine's OpenCL runtime through the RAW development object's loader,
// as the stages use it: PoCL's processor device. Skipped when the machine
// has no OpenCL device, except under CI, where the runtime is installed.
TEST(PoclBuffers, HostPinnedAndDevicePlanes) {
  CRawDevelopment* development = CRawDevelopment::GetInstance();
  ASSERT_NE(development, nullptr);
  const COpenClLoader& cl = development->OpenCl();
  ClQueue q(cl, CL_DEVICE_TYPE_CPU);
  if (!q.ok()) {
    if (std::getenv("CI") != nullptr && std::string(std::getenv("CI")) == "true") {
      FAIL() << "no OpenCL processor device (pocl-opencl-icd)";
    }
    GTEST_SKIP() << "no OpenCL processor device";
  }
  const RawCtlBufLayout layout = Layout(4096, 2048, 0);

  CRawCtlBufDec host;
  ASSERT_TRUE(host.Allocate(&layout, true, false, 0, nullptr, nullptr));

  // The buffers are declared after q and are therefore destroyed before it, while the context and
  // queue they were made with still exist.
  CRawCtlBufDec pinned;
  ASSERT_TRUE(pinned.Allocate(&layout, true, true, 0, q.context(), q.queue()));
  for (std::uint32_t i = 0; i < 2; ++i) {
    ASSERT_NE(pinned.GetPlane(i), nullptr);
    EXPECT_NE(pinned.GetPlane(i), static_cast<void*>(pinned.GetMemObject(i)));
    std::memset(pinned.GetPlane(i), 0x33, pinned.GetPlaneSize(i));
  }
  EXPECT_EQ(pinned.GetPlane(2), nullptr);

  CRawCtlBufDec device;
  ASSERT_TRUE(device.Allocate(&layout, false, false, 0, q.context(), nullptr));
  EXPECT_EQ(device.GetPlane(0), static_cast<void*>(device.GetMemObject(0)));
  // The comparison above would also hold if both sides were null, so the object is checked on its
  // own.
  ASSERT_NE(device.GetMemObject(0), nullptr);
  EXPECT_EQ(device.GetPlane(2), nullptr);

  pinned.Clean();
  device.Clean();
  EXPECT_EQ(pinned.GetPlane(0), nullptr);
  EXPECT_EQ(device.GetMemObject(0), nullptr);
  // The pinned buffer can be made again after its clean.
  EXPECT_TRUE(pinned.Allocate(&layout, true, true, 0, q.context(), q.queue()));
}
