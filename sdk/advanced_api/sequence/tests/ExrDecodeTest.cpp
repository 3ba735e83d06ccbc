// The OpenEXR frame decoding: files of every layout oiiotool writes read to
// the planes OpenImageIO reads from them, on one thread and on several;
// the chunk decoder takes the uncompressed and ZIP kinds and leaves the
// rest to the library; damaged files fail cleanly; and the byte transforms
// and the half widening hold for every length and every value.
#include "SeqTestSupport.h"
#include "TestSupport.h"
#include "sequence/ExrZip.h"
#include "sequence/SeqExrDecode.h"
#include "sequence/SeqFrameDecoder.h"
#include "sequence/SeqReader.h"

#include <Imath/half.h>
#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfInputFile.h>
#include <OpenImageIO/imagebuf.h>
#include <gtest/gtest.h>

#include <cstring>
#include <exception>
#include <random>

using namespace seq_test;

namespace {

constexpr std::uint32_t kExrW = 37;
constexpr std::uint32_t kExrH = 41;  // ZIP chunks of 16, 16 and 9 lines

// A picture with a gradient and a grain, so that ZIP chunks are compressed
// and differ from each other.
const char* const kExrPicture =
    "--pattern fill:topleft=0.9,0.1,0.1:topright=0.1,0.9,0.1:bottomleft=0.1,0.1,0.9:bottomright=3,2,1 37x41 3 "
    "--pattern noise:type=gaussian:mean=0:stddev=0.05 37x41 3 --add";

struct ExrKind {
  const char* name;
  std::string args;  // after the picture
  bool chunked;      // taken by the chunk decoder
};

// The float planes CSeqReader reads from a file with `threads` threads.
std::vector<std::uint8_t> ReadExrPlanes(const fs::path& file, std::int32_t threads, std::uint32_t* plane) {
  CSeqReader reader;
  if (reader.Open(file.wstring(), threads) != 1) return {};
  std::vector<std::uint8_t> data(reader.GetFrameSize(), 0xAB);
  *plane = reader.GetPlaneSize();
  if (reader.GetFrame(0, data.data(), static_cast<std::int32_t>(data.size()), nullptr, false) != 0) return {};
  return data;
}

// The R, G and B planes as the OpenEXR library's own reader decodes them
// (floats, rows of kExrW, planes `plane` bytes apart).
std::vector<std::uint8_t> LibraryPlanes(const fs::path& file, std::uint64_t plane) {
  Imf::InputFile in(file.c_str());
  const Imath::Box2i window = in.header().dataWindow();
  std::vector<std::uint8_t> out(3 * plane, 0);
  Imf::FrameBuffer frame;
  const char* names[3] = {"R", "G", "B"};
  for (int c = 0; c < 3; ++c) {
    frame.insert(names[c], Imf::Slice::Make(Imf::FLOAT, out.data() + c * plane, window, 4, 4 * std::size_t{kExrW}));
  }
  in.setFrameBuffer(frame);
  in.readPixels(window.min.y, window.max.y);
  return out;
}

class ExrDecodingThreaded : public testing::Test {
 protected:
  void SetUp() override {
    if (!testsupport::HaveTool("oiiotool")) GTEST_SKIP() << "oiiotool missing";
  }
  fs::path MakeExr(const std::string& name, const std::string& args, std::uint32_t channels = 3) {
    std::string picture = kExrPicture;
    if (channels == 4) {
      picture = "--pattern fill:topleft=0.9,0.1,0.1,1:topright=0.1,0.9,0.1,0.5:bottomleft=0.1,0.1,0.9,0:"
                "bottomright=3,2,1,1 37x41 4 --pattern noise:type=gaussian:mean=0:stddev=0.05 37x41 4 --add";
    }
    const fs::path out = dir_ / name;
    EXPECT_TRUE(Tool("oiiotool", picture + " " + args + " -o " + Q(out))) << name;
    return out;
  }
  testsupport::TempDir dir_;
};

TEST_F(ExrDecodingThreaded, EveryLayoutReadsTheSamePlanesAsOpenImageIo) {
  const ExrKind kinds[] = {
      {"none", "-d half --compression none", true},
      {"zips", "-d half --compression zips", true},
      {"zip", "-d half --compression zip", true},
      {"float_zip", "-d float --compression zip", true},
      {"float_none", "-d float --compression none", true},
      {"window", "-d half --compression zip --origin +5+3 --fullsize 50x50+0+0", true},
      {"rle", "-d half --compression rle", false},
      {"piz", "-d half --compression piz", false},
      {"pxr24", "-d float --compression pxr24", false},
      {"tiled", "-d half --compression zip --tile 16 16", false},
  };
  for (const ExrKind& k : kinds) {
    SCOPED_TRACE(k.name);
    const fs::path file = MakeExr(std::string(k.name) + "_0001.exr", k.args);
    OIIO::ImageBuf reference(file.string());
    ASSERT_TRUE(reference.read(0, 0, true, OIIO::TypeDesc::FLOAT));
    ASSERT_EQ(reference.spec().width, static_cast<int>(kExrW));
    ASSERT_EQ(reference.spec().height, static_cast<int>(kExrH));

    for (const std::int32_t threads : {1, 3}) {
      SCOPED_TRACE(threads);
      std::uint32_t plane = 0;
      const std::vector<std::uint8_t> data = ReadExrPlanes(file, threads, &plane);
      ASSERT_FALSE(data.empty());
      ASSERT_EQ(plane, (4 * kExrW * kExrH + 15) / 16 * 16);
      const OIIO::ROI window = reference.roi();
      for (std::uint32_t y = 0; y < kExrH; ++y) {
        for (std::uint32_t x = 0; x < kExrW; ++x) {
          for (int c = 0; c < 3; ++c) {
            float ours = 0;
            std::memcpy(&ours, data.data() + c * plane + 4 * (std::size_t{y} * kExrW + x), 4);
            ASSERT_EQ(ours, reference.getchannel(window.xbegin + static_cast<int>(x),
                                                 window.ybegin + static_cast<int>(y), 0, c))
                << x << "," << y << " channel " << c;
          }
        }
      }
    }

    // The chunk decoder takes its kinds and gives the library's planes bit
    // for bit.
    const Bytes bytes = ReadBytes(file);
    const std::uint64_t plane = CSeqFrameDecoder::PlaneStride(kExrW, kExrH, 4);
    std::vector<std::uint8_t> chunked(3 * plane, 0);
    EXPECT_EQ(seq::DecodeExrPlanes(bytes.data(), bytes.size(), kExrW, kExrH, chunked.data(), plane, 2), k.chunked);
    if (k.chunked) {
      const std::vector<std::uint8_t> library = LibraryPlanes(file, plane);
      ASSERT_EQ(library.size(), chunked.size());
      for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(std::memcmp(chunked.data() + c * plane, library.data() + c * plane, 4 * kExrW * kExrH), 0) << c;
      }
    }
  }
}

TEST_F(ExrDecodingThreaded, AlphaAndOtherChannelsAreSkipped) {
  const fs::path file = MakeExr("rgba_0001.exr", "-d half --compression zip", 4);
  std::uint32_t plane = 0;
  const std::vector<std::uint8_t> data = ReadExrPlanes(file, 2, &plane);
  ASSERT_FALSE(data.empty());
  OIIO::ImageBuf reference(file.string());
  ASSERT_TRUE(reference.read(0, 0, true, OIIO::TypeDesc::FLOAT));
  const Bytes bytes = ReadBytes(file);
  std::vector<std::uint8_t> chunked(3 * std::size_t{plane}, 0);
  ASSERT_TRUE(seq::DecodeExrPlanes(bytes.data(), bytes.size(), kExrW, kExrH, chunked.data(), plane, 4));
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(std::memcmp(chunked.data() + c * plane, data.data() + c * plane, 4 * kExrW * kExrH), 0);
    float ours = 0;
    std::memcpy(&ours, data.data() + c * plane + 4 * (std::size_t{20} * kExrW + 30), 4);
    EXPECT_EQ(ours, reference.getchannel(30, 20, 0, c));
  }
}

// The size of each header attribute's name, type and value, to find the
// line offset table behind the header.
std::size_t ExrHeaderEnd(const Bytes& b) {
  std::size_t p = 8;
  while (p < b.size() && b[p] != 0) {
    while (b.at(p) != 0) ++p;  // name
    ++p;
    while (b.at(p) != 0) ++p;  // type
    ++p;
    std::uint32_t size = 0;
    std::memcpy(&size, &b.at(p), 4);
    p += 4 + size;
  }
  return p + 1;
}

std::uint64_t OffsetAt(const Bytes& b, std::size_t at) {
  std::uint64_t v = 0;
  std::memcpy(&v, &b.at(at), 8);
  return v;
}

TEST_F(ExrDecodingThreaded, DamagedFilesFailWithoutHarm) {
  const Bytes good = ReadBytes(MakeExr("good.exr", "-d half --compression zip"));
  const std::size_t table = ExrHeaderEnd(good);
  const std::uint64_t chunk0 = OffsetAt(good, table);
  const std::uint64_t chunk1 = OffsetAt(good, table + 8);
  ASSERT_LT(chunk0, chunk1);
  ASSERT_LT(chunk1, good.size());

  // `rebuilt`: the library's reader, which the frame decoder falls back to,
  // finds the chunks behind a bad offset table itself and reads the picture.
  struct Damage {
    const char* name;
    Bytes bytes;
    bool rebuilt = false;
  };
  std::vector<Damage> damages;
  auto with = [&good](auto change) {
    Bytes b = good;
    change(b);
    return b;
  };
  damages.push_back({"cut in the header", Bytes(good.begin(), good.begin() + 40)});
  damages.push_back({"cut after the table", Bytes(good.begin(), good.begin() + std::ptrdiff_t(table + 24))});
  damages.push_back({"cut in the last chunk", Bytes(good.begin(), good.end() - 10)});
  damages.push_back({"offset past the end", with([&](Bytes& b) {
                       const std::uint64_t far = b.size() + 1000;
                       std::memcpy(&b[table + 8], &far, 8);
                     }),
                     true});
  damages.push_back({"huge packed size", with([&](Bytes& b) {
                       const std::uint32_t huge = 0x7FFFFFF0u;
                       std::memcpy(&b[chunk0 + 4], &huge, 4);
                     })});
  damages.push_back({"wrong line number", with([&](Bytes& b) {
                       const std::int32_t y = 7;
                       std::memcpy(&b[chunk1], &y, 4);
                     })});
  damages.push_back({"scrambled stream", with([&](Bytes& b) {
                       for (std::uint64_t i = chunk0 + 8; i < chunk1; ++i) b[i] = static_cast<std::uint8_t>(i * 37);
                     })});
  damages.push_back({"stream one byte short", with([&](Bytes& b) {
                       std::uint32_t size = 0;
                       std::memcpy(&size, &b[chunk0 + 4], 4);
                       size -= 1;
                       std::memcpy(&b[chunk0 + 4], &size, 4);
                     })});

  const std::uint64_t plane = CSeqFrameDecoder::PlaneStride(kExrW, kExrH, 4);
  std::vector<std::uint8_t> expected(3 * plane, 0);
  ASSERT_TRUE(seq::DecodeExrPlanes(good.data(), good.size(), kExrW, kExrH, expected.data(), plane, 3));
  std::vector<std::uint8_t> planes(3 * plane, 0);
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.name);
    EXPECT_FALSE(seq::DecodeExrPlanes(d.bytes.data(), d.bytes.size(), kExrW, kExrH, planes.data(), plane, 3));
    // The frame decoder falls back to the library's reader, which reports
    // the damage its own way (false or an exception); nothing is read or
    // written out of bounds.
    const CSeqFrameDecoder decoder(kExrW, kExrH, CSeqFrameDecoder::FORMAT_EXR_HALF, 3);
    bool decoded = true;
    try {
      decoded = decoder.Decode(d.bytes.data(), d.bytes.size(), planes.data(), planes.size());
    } catch (const std::exception&) {
      decoded = false;
    }
    EXPECT_EQ(decoded, d.rebuilt);
    if (decoded) {
      EXPECT_EQ(planes, expected);
    }
  }
  // A destination too small or a different picture size is refused.
  EXPECT_FALSE(seq::DecodeExrPlanes(good.data(), good.size(), kExrW, kExrH, planes.data(), plane - 16, 3));
  EXPECT_FALSE(seq::DecodeExrPlanes(good.data(), good.size(), kExrW + 1, kExrH, planes.data(), 2 * plane, 3));
  EXPECT_TRUE(seq::DecodeExrPlanes(good.data(), good.size(), kExrW, kExrH, planes.data(), plane, 3));
}

TEST(ExrZipCoding, ChunksOfEveryLengthComeBack) {
  std::mt19937 random(7);
  for (std::size_t n : {0u, 1u, 2u, 3u, 15u, 16u, 17u, 31u, 32u, 33u, 63u, 64u, 65u, 97u, 1000u, 4099u, 70001u}) {
    SCOPED_TRACE(n);
    Bytes raw(n);
    for (std::size_t i = 0; i < n; ++i) raw[i] = static_cast<std::uint8_t>(i % 7 == 0 ? random() : i / 5);
    Bytes coded(n), back(n);
    exrzip::Predict(raw.data(), n, coded.data());
    exrzip::Unpredict(coded.data(), n, back.data());
    EXPECT_EQ(back, raw);

    CExrDeflater deflater;
    CExrInflater inflater;
    std::vector<std::uint8_t> packed;
    std::size_t packedBytes = 0;
    ASSERT_TRUE(deflater.Encode(raw.data(), n, packed, &packedBytes));
    ASSERT_LE(packedBytes, n);
    Bytes decoded(n);
    if (packedBytes < n) {
      ASSERT_TRUE(inflater.Decode(packed.data(), packedBytes, decoded.data(), n));
      EXPECT_EQ(decoded, raw);
      // A stream holding more or fewer bytes than the chunk is refused.
      if (n > 1) {
        EXPECT_FALSE(inflater.Decode(packed.data(), packedBytes, decoded.data(), n - 1));
      }
    } else {
      EXPECT_EQ(Bytes(packed.begin(), packed.begin() + std::ptrdiff_t(n)), raw);  // stored raw
    }
  }
}

TEST(ExrZipCoding, EveryHalfWidensAsTheLibraryWidensIt) {
  std::vector<std::uint8_t> halves(2 * 65536);
  for (std::uint32_t v = 0; v < 65536; ++v) {
    const auto h = static_cast<std::uint16_t>(v);
    std::memcpy(&halves[2 * v], &h, 2);
  }
  // Each start of the output within a 32-byte line, and an odd one.
  for (const std::size_t shift : {0u, 4u, 12u, 28u, 1u}) {
    SCOPED_TRACE(shift);
    std::vector<std::uint8_t> out(4 * 65536 + 64);
    std::uint8_t* at = out.data() + (32 - reinterpret_cast<std::uintptr_t>(out.data()) % 32) % 32 + shift;
    exrzip::HalvesToFloats(halves.data(), 65536, at);
    for (std::uint32_t v = 0; v < 65536; ++v) {
      Imath::half h;
      h.setBits(static_cast<std::uint16_t>(v));
      const float expected = h;
      ASSERT_EQ(std::memcmp(at + 4 * std::size_t{v}, &expected, 4), 0) << std::hex << v;
    }
  }
}

}  // namespace
