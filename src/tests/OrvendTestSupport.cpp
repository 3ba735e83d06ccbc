/*
 * Runs rebuild jobs on interrupted recordings and checks the files they leave. WritePair lays out
 * the input, Recover runs the job and gathers what it reports in an Outcome, and ExpectRebuilt
 * compares the target with bytes worked out from the recording's layout, then reads it again
 * through the kit's parsers. The start and finish times in the Outcome tie the two together,
 * because the new time stamps must fall between them. FaultyFiles passes file calls on to the real
 * ones, logging them and failing a chosen one.
 */
#include "OrvendTestSupport.h"

#include "grvn/HeaderMetadata.h"
#include "grvn/Index.h"
#include "grvn/KLV.h"
#include "grvn/Partition.h"
#include "grvn/RIP.h"
#include "grvn/RandomReader.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

namespace orvendtest {

namespace {

// The position in this table is the code, so the order of the texts matters: code 7 is the missing
// header partition.
constexpr const char* kMessages[16] = {
    "Unknown error.",
    "Not enough memory.",
    "Unable to read rsv/mxf file.",
    "Unable to read mxf file.",
    "Unable to read rsv file.",
    "Unable to write target file.",
    "There is not enough space on the disk.",
    "No valid header partition was found in mxf/rsv file.",
    "Empty rsv file.",
    "Unable to open rsv file.",
    "Unable to create target file.",
    "No Metadata Package Set was found in header partition.",
    "No Timecode Track Set was found in header partition.",
    "Unsupported Quality type.",
    "Unsupported Edit Rate.",
    "User canceled.",
};

// Writes the lowest bytes of value, most significant first: 0x1234 in 4 bytes becomes 00 00 12 34.
// Higher bytes that do not fit are dropped.
void PutBe(std::uint8_t* p, std::uint64_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i, value >>= 8) p[i] = static_cast<std::uint8_t>(value);
}

// timegm reads the fields as UTC, which makes the result comparable with std::time; mktime would
// shift it by the local zone. Quarter milliseconds are ignored, so callers check them.
std::time_t Seconds(const MXFTimestamp& t) {
  std::tm tm{};
  tm.tm_year = t.year - 1900;
  tm.tm_mon = t.month - 1;
  tm.tm_mday = t.day;
  tm.tm_hour = t.hour;
  tm.tm_min = t.minute;
  tm.tm_sec = t.second;
  return ::timegm(&tm);
}

}  // namespace

bool InCI() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::string(ci) == "true";
}

// The command goes through the shell, and its error output is not captured unless it redirects it.
// Gives -1 when the pipe cannot be opened or the command did not exit normally, for instance on a
// signal.
std::pair<int, std::string> RunCommand(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return {-1, out};
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  const int status = ::pclose(pipe);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

// Inside single quotes the shell leaves all characters alone but the quote itself, which is
// written by closing, escaping and reopening: a'b becomes 'a'\''b'.
std::string Quote(const fs::path& p) {
  std::string q = "'";
  for (char c : p.string()) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

std::string Message(int code) { return code >= 0 && code < 16 ? kMessages[code] : ""; }

// A ClipRecoveryException is turned into fields of the Outcome, with status left at -1; other
// exceptions pass on to the caller.
Outcome Recover(const fs::path& target, const fs::path& reserve,
                const std::function<void(ClipRecovery&, RecordingSink&)>& prepare) {
  Outcome out;
  RecordingSink sink;
  // Declared after the sink, so it is destroyed first and its callback pointer does not outlive
  // the sink.
  ClipRecovery job(target.wstring(), reserve.wstring());
  job.setCallback(&sink);
  if (prepare) prepare(job, sink);
  // Capturing starts after prepare, so console holds the job's output without anything prepare
  // printed.
  testing::internal::CaptureStdout();
  out.started = std::time(nullptr);
  try {
    out.status = job.doClipRecovery();
  } catch (const ClipRecoveryException& e) {
    out.threw = true;
    out.code = e.code();
    out.what = e.what();
    out.function = e.function();
    out.file = e.file();
    out.line = e.line();
  }
  out.finished = std::time(nullptr);
  out.console = testing::internal::GetCapturedStdout();
  out.progress = sink.values;
  return out;
}

// The target is only named here, not created.
Pair WritePair(const fs::path& dir, const Bytes& stream, std::size_t cut, std::size_t zeroFill) {
  Pair p{dir / "A001.mxf", dir / "A001.rsv", dir / "A001_rebuilt.mxf"};
  recorder::writeInterrupted(stream, cut, zeroFill, p.clip, p.reserve);
  return p;
}

// The damage is done to a copy of each unit before it is appended; the header stays as recorded.
// Unit n starts at header length + n * unit size as long as damage keeps the sizes.
Bytes Stream(const recorder::Recording& recording, std::uint64_t count,
             const std::function<void(std::uint64_t, Bytes&)>& damage) {
  Bytes out = recording.header();
  for (std::uint64_t n = 0; n < count; ++n) {
    Bytes unit = recording.editUnit(n);
    if (damage) damage(n, unit);
    out.insert(out.end(), unit.begin(), unit.end());
  }
  return out;
}

std::set<std::string> Names(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

// Reads 8 bytes: a big-endian year, then month, day, hour, minute, second and a last byte that
// must be 0. 07 E8 03 0F 0C 00 00 00 is 15 March 2024, 12:00:00. The -1 for other stamps lies
// before any run's start and so fails the range check in ExpectRebuilt.
std::time_t StampSeconds(const std::uint8_t* s) {
  if (s[7] != 0) return -1;
  MXFTimestamp t;
  t.year = static_cast<std::uint16_t>(s[0] << 8 | s[1]);
  t.month = s[2];
  t.day = s[3];
  t.hour = s[4];
  t.minute = s[5];
  t.second = s[6];
  return Seconds(t);
}

// Builds the expected header and footer from the recording and compares them byte for byte. A
// failed ASSERT leaves this function but not the calling test.
void ExpectRebuilt(const fs::path& file, const recorder::Recording& recording, const Bytes& stream,
                   std::uint64_t kept, const Outcome& run) {
  const recorder::Layout& layout = recording.layout();
  const std::size_t unit = recording.options().editUnitSize;
  const std::string text = testsupport::ReadFile(file);
  const Bytes got(text.begin(), text.end());
  const std::uint64_t footerAt = layout.headerLength + kept * unit;
  // The footer repeats the header up to its index segment, hence indexOffset bytes. The random
  // index pack has 16 key bytes, 4 length bytes, two entries of 12 and a closing 4-byte size: 48.
  // Later comparisons rely on this size.
  ASSERT_EQ(got.size(), footerAt + layout.indexOffset + 48) << "header, units, footer, random index pack";

  // The header: the recorder's bytes with durations, time stamps and the
  // partition offsets patched, nothing else.
  Bytes header = recording.header();
  auto put = [&](std::size_t at, std::uint64_t value) { PutBe(header.data() + at, value, 8); };
  // 92, 87 and 120 are the positions of the eight-byte Duration values from each set's key.
  for (std::size_t at : layout.sequences) put(at + 92, kept);
  for (std::size_t at : layout.timecodeComponents) put(at + 87, kept);
  for (std::size_t at : layout.sourceClips) put(at + 120, kept);
  put(28, 0);
  put(44, footerAt);
  std::vector<std::size_t> stamps = {layout.preface + 206, layout.identification + 182, layout.sourcePackage + 224,
                                     layout.sourcePackage + 236};
  if (recording.options().materialPackage) {
    stamps.push_back(layout.materialPackage + 204);
    stamps.push_back(layout.materialPackage + 216);
  }
  // The exact second cannot be predicted, so each stamp is checked against the run's time span and
  // then copied into the expected header. Without the copy the comparison below would fail on it.
  for (std::size_t at : stamps) {
    const std::time_t t = StampSeconds(got.data() + at);
    EXPECT_GE(t, run.started) << "time stamp at " << at;
    EXPECT_LE(t, run.finished) << "time stamp at " << at;
    std::memcpy(header.data() + at, got.data() + at, 8);
  }
  EXPECT_TRUE(std::equal(header.begin(), header.end(), got.begin())) << "header partition";

  // The footer: the patched header metadata behind a footer partition pack.
  Bytes footer(header.begin(), header.begin() + static_cast<std::ptrdiff_t>(layout.indexOffset));
  // Key byte 13 holds the partition kind; 0x04 makes it a footer. The copy was taken after the
  // patches, so it has the new durations and stamps.
  footer[13] = 0x04;
  PutBe(footer.data() + 28, footerAt, 8);
  // The footer's own pack names itself as the footer partition.
  PutBe(footer.data() + 44, footerAt, 8);
  // No index table and no essence belong to the footer, so its index byte count and both stream
  // IDs are zero.
  PutBe(footer.data() + 60, 0, 8);
  PutBe(footer.data() + 68, 0, 4);
  PutBe(footer.data() + 80, 0, 4);
  EXPECT_TRUE(std::equal(footer.begin(), footer.end(), got.begin() + static_cast<std::ptrdiff_t>(footerAt)))
      << "footer partition";

  // The kit's parsers on the partition packs and the random index pack.
  const auto packAt = [&](std::uint64_t at) {
    const grvn::KLVPacketHeader h = grvn::parseKLVHeader(got.data() + at, got.size() - at, at);
    EXPECT_TRUE(grvn::isClosedPartition(h.key) && grvn::isCompletePartition(h.key));
    return std::make_pair(h.key, grvn::parsePartitionPack(got.data() + h.valueOffset(), h.length));
  };
  const auto [headerKey, headerPack] = packAt(0);
  const auto [footerKey, footerPack] = packAt(footerAt);
  EXPECT_EQ(grvn::partitionKindOf(headerKey), grvn::PartitionKind::Header);
  EXPECT_EQ(grvn::partitionKindOf(footerKey), grvn::PartitionKind::Footer);
  EXPECT_EQ(headerPack.thisPartition, 0u);
  EXPECT_EQ(headerPack.footerPartition, footerAt);
  EXPECT_EQ(footerPack.thisPartition, footerAt);
  EXPECT_EQ(footerPack.footerPartition, footerAt);
  EXPECT_EQ(footerPack.indexByteCount, 0u);
  EXPECT_EQ(footerPack.indexSID, 0u);
  EXPECT_EQ(footerPack.bodySID, 0u);
  const std::uint64_t ripAt = got.size() - 48;
  const grvn::KLVPacketHeader rip = grvn::parseKLVHeader(got.data() + ripAt, 48, ripAt);
  EXPECT_TRUE(grvn::isRandomIndexPackKey(rip.key));
  const auto entries = grvn::parseRandomIndexPack(got.data() + rip.valueOffset(), rip.length);
  ASSERT_EQ(entries.size(), 2u);
  // An entry is a body SID and a partition offset: the essence, SID 2, is in the header partition
  // at 0.
  EXPECT_EQ(entries[0], (MXFRIPEntry{2, 0}));
  EXPECT_EQ(entries[1], (MXFRIPEntry{0, footerAt}));

  // Every kept unit, found through the index, is the recorded one.
  const grvn::KLVPacketHeader ix = grvn::parseKLVHeader(got.data() + layout.indexOffset, 512, layout.indexOffset);
  const std::vector<MXFIndexTableSegment> segments = {
      grvn::parseIndexTableSegment(got.data() + ix.valueOffset(), ix.length)};
  for (std::uint64_t n = 0; n < kept; ++n) {
    const auto where = grvn::lookupEditUnit(segments, static_cast<std::int64_t>(n));
    ASSERT_TRUE(where.has_value()) << "unit " << n;
    // The index counts from the first essence byte, which lies directly behind the header.
    const std::uint64_t at = layout.headerLength + where->streamOffset;
    const std::uint64_t recorded = layout.headerLength + n * unit;
    // Compared with the stream passed in, not with fresh units, so damage the caller put into a
    // kept unit is expected back.
    ASSERT_TRUE(std::equal(got.begin() + static_cast<std::ptrdiff_t>(at),
                           got.begin() + static_cast<std::ptrdiff_t>(at + unit),
                           stream.begin() + static_cast<std::ptrdiff_t>(recorded)))
        << "unit " << n;
  }

  // The kit's header-metadata reader: durations and time stamps.
  auto in = std::make_shared<std::ifstream>(file, std::ios::binary);
  auto reader = createGRVNRandomReader(in);
  reader->readMetadata(-1);
  const std::shared_ptr<Preface> preface = reader->getPreface();
  ASSERT_TRUE(preface);
  std::size_t sequences = 0, timecodes = 0, clips = 0;
  for (const auto& set : preface->otherSets) {
    const auto* component = dynamic_cast<const StructuralComponent*>(set.get());
    if (component == nullptr) continue;
    // The comparison adds 0 or 1. The totals are held against the layout below, so a set the
    // reader missed does not go unnoticed.
    sequences += dynamic_cast<const Sequence*>(component) != nullptr;
    timecodes += dynamic_cast<const TimecodeComponent*>(component) != nullptr;
    clips += dynamic_cast<const SourceClip*>(component) != nullptr;
    ASSERT_TRUE(component->duration.has_value());
    EXPECT_EQ(*component->duration, static_cast<std::int64_t>(kept));
  }
  EXPECT_EQ(sequences, layout.sequences.size());
  EXPECT_EQ(timecodes, layout.timecodeComponents.size());
  EXPECT_EQ(clips, layout.sourceClips.size());
  const auto inRun = [&](const std::optional<MXFTimestamp>& t) {
    // Both bounds are inclusive because the times are whole seconds and a short run may start and
    // finish in the same one.
    return t.has_value() && t->quarterMilliseconds == 0 && Seconds(*t) >= run.started && Seconds(*t) <= run.finished;
  };
  EXPECT_TRUE(inRun(preface->lastModifiedDate));
  ASSERT_FALSE(preface->identifications.empty());
  EXPECT_TRUE(inRun(preface->identifications.front()->modificationDate));
  ASSERT_TRUE(preface->contentStorage);
  for (const auto& package : preface->contentStorage->packages) {
    EXPECT_TRUE(inRun(package->packageCreationDate));
    EXPECT_TRUE(inRun(package->packageModifiedDate));
  }
}

int FaultyFiles::openRead(const std::string& path) {
  const int fd = FileSystem::openRead(path);
  // A descriptor number may be reused after a close; the latest path then replaces the old one.
  if (fd >= 0) paths_[fd] = path;
  return fd;
}

ssize_t FaultyFiles::pread(int fd, void* buffer, std::size_t count, std::int64_t offset) {
  const long n = static_cast<long>(reads.size());
  // Logged before the call, so the failing read is in the list as well. Its index is the count
  // before this entry, and the default failRead of -1 matches none.
  reads.push_back({paths_[fd], offset, count});
  if (n == failRead) {
    // Set as the system call would set it, for callers that take the cause from errno.
    errno = readErrno;
    return -1;
  }
  const ssize_t got = FileSystem::pread(fd, buffer, count, offset);
  // Counts the bytes delivered, which may be fewer than requested.
  if (got > 0) bytesRead += static_cast<std::uint64_t>(got);
  return got;
}

ssize_t FaultyFiles::pwrite(int fd, const void* buffer, std::size_t count, std::int64_t offset) {
  writeSizes.push_back(count);
  // The counter moves on for a failing write too, so one write fails and later ones go through.
  if (writes++ == failWrite) {
    errno = writeErrno;
    return -1;
  }
  return FileSystem::pwrite(fd, buffer, count, offset);
}

}  // namespace orvendtest
