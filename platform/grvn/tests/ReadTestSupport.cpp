/*
 * Builds small MXF files in memory and wraps the external tools and file access that tests need
 * around them. buildFixture first makes the essence, the header metadata and the content packages
 * in separate buffers, then derives file positions from their sizes, and only then joins them into
 * one byte vector. That order is needed because the first partition pack already states where the
 * footer lies. The returned fixture keeps the essence and the positions beside the bytes, so a
 * test can compare or alter a known place. No clock or random source enters, so equal options give
 * equal bytes.
 */
#include "ReadTestSupport.h"

#include "pardeck/FileDevice.h"

#include <boost/property_tree/json_parser.hpp>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace grvntest {

using namespace grvn;

// Reads the pipe until end of file before pclose, so a command with much output cannot block on a
// full pipe. The status is the wait status from pclose, where 0 means a normal exit with code 0;
// it stays -1 if the pipe could not be opened.
CommandResult run(const std::string& command) {
  CommandResult r;
  const std::string full = command + " 2>/dev/null";
  FILE* p = ::popen(full.c_str(), "r");
  if (!p) return r;
  char buf[65536];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  r.status = ::pclose(p);
  return r;
}

void ffmpeg(const std::string& args) {
  // The nostdin switch keeps ffmpeg from reading the test runner's input.
  const auto r = run("ffmpeg -hide_banner -loglevel error -nostdin -y " + args);
  // A fatal assertion leaves only this function. The calling test runs on unless it checks for the
  // failure itself.
  ASSERT_EQ(r.status, 0) << "ffmpeg " << args;
}

boost::property_tree::ptree ffprobe(const std::filesystem::path& file, const std::string& args) {
  // The quotes keep a path with spaces as one shell argument.
  const auto r = run("ffprobe -v error -of json " + args + " '" + file.string() + "'");
  boost::property_tree::ptree tree;
  std::istringstream in(r.out);
  // The exit status is not looked at: when ffprobe prints nothing, read_json throws on the empty
  // text, and that exception is how a failed probe shows up.
  boost::property_tree::read_json(in, tree);
  return tree;
}

std::vector<std::uint8_t> readBytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::error_code ec;
  const auto size = std::filesystem::file_size(p, ec);
  // A file that cannot be opened or measured gives an empty vector, the same result as an empty
  // file.
  if (!in || ec) return {};
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // gcount is the number of bytes that really arrived, so a short read shrinks the vector instead
  // of leaving zeros at its end.
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

void writeBytes(const std::filesystem::path& p, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::shared_ptr<std::istream> openFile(const std::filesystem::path& p) {
  return pardeck::openFamStream(std::wstring(p.wstring()));
}

// --- Fixture writer --------------------------------------------------------------

namespace {

// Gives A0 A1 up to AE and then n, so uid(5) ends in AE 05. Sets are told apart by the last byte
// alone, so each number may be used for one set only.
InstanceUID uid(std::uint8_t n) {
  InstanceUID u{};
  for (std::size_t i = 0; i < 16; ++i) u[i] = static_cast<std::uint8_t>(0xA0 + i);
  u[15] = n;
  return u;
}

// Sixteen fixed bytes are followed by sixteen that count up from n * 16: umid(1) ends in 10 to 1F
// and umid(2) in 20 to 2F. The material and file packages therefore differ in the whole second
// half.
UMID umid(std::uint8_t n) {
  UMID u;
  u.bytes = {0x06, 0x0A, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x05, 0x01, 0x01, 0x0D, 0x00, 0x13, 0x00, 0x00, 0x00};
  for (int i = 0; i < 16; ++i) u.bytes.push_back(static_cast<std::uint8_t>(n * 16 + i));
  return u;
}

constexpr KLVKey kOP1a = makeKey(0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x01, 0x0D, 0x01, 0x02, 0x01, 0x01, 0x01,
                                 0x09, 0x00);
constexpr KLVKey kAVCContainer = makeKey(0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x0A, 0x0D, 0x01, 0x03, 0x01, 0x02,
                                         0x10, 0x60, 0x01);
constexpr KLVKey kAVCIntraCoding = makeKey(0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x0A, 0x04, 0x01, 0x02, 0x02,
                                           0x01, 0x32, 0x21, 0x01);
// A sequence and the clip inside it are given the same data definition, so a track is consistent
// when both calls name the same one of these three constants.
constexpr KLVKey kPictureDD = makeKey(0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x01, 0x01, 0x03, 0x02, 0x02, 0x01,
                                      0x00, 0x00, 0x00);
constexpr KLVKey kSoundDD = makeKey(0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x01, 0x01, 0x03, 0x02, 0x02, 0x02,
                                    0x00, 0x00, 0x00);
constexpr KLVKey kTimecodeDD = makeKey(0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x01, 0x01, 0x03, 0x02, 0x01, 0x01,
                                       0x00, 0x00, 0x00);
constexpr KLVKey kBT709Transfer = makeKey(0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x01, 0x04, 0x01, 0x01, 0x01,
                                          0x01, 0x02, 0x00, 0x00);
constexpr KLVKey kBT709Primaries = makeKey(0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x06, 0x04, 0x01, 0x01, 0x01,
                                           0x03, 0x03, 0x00, 0x00);

// Only the minute varies. The fixture uses 1 to 4, so a reader that mixes up two of its dates is
// noticed.
MXFTimestamp stamp(std::uint8_t minute) { return MXFTimestamp{2024, 5, 17, 10, minute, 30, 0}; }

// The packet goes in first, because the fill depends on where the packet ends. base is the file
// position of the first byte of out; it is 0 when out is the file itself.
void appendWithFill(std::vector<std::uint8_t>& out, const std::vector<std::uint8_t>& packet, std::uint64_t base,
                    std::uint32_t kag) {
  out.insert(out.end(), packet.begin(), packet.end());
  appendFill(out, kagFillSize(base + out.size(), kag));
}

}  // namespace

Fixture buildFixture(const FixtureOptions& o) {
  Fixture f;
  const int frames = o.frames;
  // -2 stands for the frame count. Other values, -1 included, go into the sets as given, so a
  // fixture can state a duration that differs from what it holds.
  const std::int64_t duration = o.duration == -2 ? frames : o.duration;

  // Essence.
  for (int n = 0; n < frames; ++n) {
    // A size list shorter than the frame count is allowed: the frames past its end use the
    // default, for example 1020 bytes for frame 2.
    const std::uint32_t size =
        o.pictureSizes.size() > static_cast<std::size_t>(n) ? o.pictureSizes[n] : 1000u + 10u * n;
    std::vector<std::uint8_t> pic(size);
    // Frame n starts at n * 7 and counts up modulo 256, so frame 1 starts with 7 and a picture
    // returned for the wrong frame does not match.
    for (std::uint32_t i = 0; i < size; ++i) pic[i] = static_cast<std::uint8_t>(n * 7 + i);
    f.pictures.push_back(std::move(pic));
    if (o.sound) {
      // 1920 samples of 3 bytes make 5760 bytes, one frame of 48 kHz sound at 25 frames per
      // second. The size stays the same for other edit rates.
      std::vector<std::uint8_t> snd(1920 * 3);
      for (std::size_t i = 0; i < snd.size(); ++i) snd[i] = static_cast<std::uint8_t>(n + i * 3);
      f.sounds.push_back(std::move(snd));
    }
    if (o.data) {
      // Nineteen bytes, of which only the last changes: it holds the frame number.
      std::vector<std::uint8_t> anc = {0x00, 0x01, 0x00, 0x09, 0x01, 0x04, 0x00, 0x03, 0x00, 0x00, 0x00,
                                       0x03, 0x00, 0x00, 0x00, 0x01, 0x43, 0x05, static_cast<std::uint8_t>(n)};
      f.data.push_back(std::move(anc));
    }
  }

  // Header metadata.
  std::vector<std::uint8_t> hm;
  MXFPrimerPack primer;
  primer.add(0x3C0A, makeKey(0x06, 0x0E, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x15, 0x02, 0x00, 0x00,
                             0x00, 0x00));
  std::uint16_t dynamicTag = 0xFF00;
  std::vector<std::pair<std::uint16_t, std::vector<std::uint8_t>>> darkItems;
  // Tags are handed out downwards, 0xFF00 and then 0xFEFF. The primer pack precedes the sets, so
  // the tags must be settled here; darkItems keeps them for the picture descriptor written much
  // later.
  for (const auto& [label, bytes] : o.darkDescriptorItems) {
    primer.add(dynamicTag, label);
    darkItems.emplace_back(dynamicTag, bytes);
    --dynamicTag;
  }
  {
    const auto p = encodePrimerPack(primer);
    hm.insert(hm.end(), p.begin(), p.end());
  }
  // The sets refer to one another by these UIDs, and many references are written before the set
  // they name. Fixing them all up front makes the order of the sets free.
  const InstanceUID P = uid(1), ID = uid(2), CS = uid(3), ECD = uid(4), MP = uid(5), SP = uid(6), T1 = uid(7),
                    T2 = uid(8), T3 = uid(9), S1 = uid(10), S2 = uid(11), S3 = uid(12), TC = uid(13), C2 = uid(14),
                    C3 = uid(15), FT2 = uid(16), FT3 = uid(17), FS2 = uid(18), FS3 = uid(19), FC2 = uid(20),
                    FC3 = uid(21), DESC = uid(22), PIC = uid(23), SND = uid(24);
  f.pictureTrackUID = T2;
  f.pictureSequenceUID = S2;
  f.pictureClipUID = C2;
  const UMID mpUMID = umid(1), spUMID = umid(2);

  auto set = [&](const KLVKey& key, LocalSetWriter& w) { w.appendTo(hm, key); };
  {
    LocalSetWriter w;
    w.addUID(0x3C0A, P).addTimestamp(0x3B02, stamp(1)).addU16(0x3B05, 0x0103).addUID(0x3B03, CS);
    w.addUIDBatch(0x3B06, {ID}).addKey(0x3B09, kOP1a).addKeyBatch(0x3B0A, {kAVCContainer}).addKeyBatch(0x3B0B, {});
    set(kPrefaceKey, w);
  }
  {
    LocalSetWriter w;
    w.addUID(0x3C0A, ID).addUID(0x3C09, uid(30)).addUTF16(0x3C01, L"Quillmar").addUTF16(0x3C02, L"fixture");
    w.addUTF16(0x3C04, L"1.0").addUID(0x3C05, uid(31)).addTimestamp(0x3C06, stamp(2));
    set(kIdentificationKey, w);
  }
  {
    LocalSetWriter w;
    w.addUID(0x3C0A, CS).addUIDBatch(0x1901, {MP, SP}).addUIDBatch(0x1902, {ECD});
    set(kContentStorageKey, w);
  }
  {
    LocalSetWriter w;
    // The two stream IDs must agree with the rest of the file: 2 is the index table's and the
    // footer's indexSID, 1 is the body partition's bodySID.
    w.addUID(0x3C0A, ECD).addUMID(0x2701, spUMID).addU32(0x3F06, o.index ? 2 : 0).addU32(0x3F07, 1);
    set(kEssenceContainerDataKey, w);
  }
  std::vector<InstanceUID> mpTracks = {T1, T2};
  if (o.sound) mpTracks.push_back(T3);
  {
    LocalSetWriter w;
    w.addUID(0x3C0A, MP).addUMID(0x4401, mpUMID).addUTF16(0x4402, L"material");
    w.addTimestamp(0x4405, stamp(3)).addTimestamp(0x4404, stamp(4)).addUIDBatch(0x4403, mpTracks);
    set(kMaterialPackageKey, w);
  }
  // Material tracks get number 0. File package tracks get the last four bytes of their essence
  // element key, such as 0x15010501 for the picture, which is what ties a track to its elements.
  auto track = [&](const InstanceUID& t, std::uint32_t id, std::uint32_t number, const InstanceUID& seq) {
    LocalSetWriter w;
    w.addUID(0x3C0A, t).addU32(0x4801, id).addU32(0x4804, number).addRational(0x4B01, o.editRate);
    w.addI64(0x4B02, 0).addUID(0x4803, seq);
    set(kTrackKey, w);
  };
  auto sequence = [&](const InstanceUID& s, const KLVKey& dd, const InstanceUID& component) {
    LocalSetWriter w;
    w.addUID(0x3C0A, s).addKey(0x0201, dd).addI64(0x0202, duration).addUIDBatch(0x1001, {component});
    set(kSequenceKey, w);
  };
  // In the material package, source and trackID name the file package and a track in it: picture
  // clip C2 points at track 2 of spUMID, which is FT2. The file package's own clips carry 32 zero
  // bytes and track 0 instead, so the chain ends there.
  auto clip = [&](const InstanceUID& c, const KLVKey& dd, const UMID& source, std::uint32_t trackID) {
    LocalSetWriter w;
    w.addUID(0x3C0A, c).addKey(0x0201, dd).addI64(0x0202, duration).addI64(0x1201, 0);
    w.addUMID(0x1101, source).addU32(0x1102, trackID);
    set(kSourceClipKey, w);
  };
  track(T1, 1, 0, S1);
  sequence(S1, kTimecodeDD, TC);
  {
    LocalSetWriter w;
    w.addUID(0x3C0A, TC).addKey(0x0201, kTimecodeDD).addI64(0x0202, duration).addI64(0x1501, o.startTimecode);
    // Rounds the edit rate up to whole frames: 30000/1001 gives (30000 + 1000) / 1001 = 30. The
    // max keeps a zero denominator from dividing by zero.
    w.addU16(0x1502, static_cast<std::uint16_t>((o.editRate.numerator + o.editRate.denominator - 1) /
                                                std::max(1, o.editRate.denominator)));
    w.addBool(0x1503, o.dropFrame);
    set(kTimecodeComponentKey, w);
  }
  track(T2, 2, 0, S2);
  sequence(S2, kPictureDD, C2);
  clip(C2, kPictureDD, spUMID, 2);
  if (o.sound) {
    track(T3, 3, 0, S3);
    sequence(S3, kSoundDD, C3);
    clip(C3, kSoundDD, spUMID, 3);
  }
  std::vector<InstanceUID> spTracks = {FT2};
  if (o.sound) spTracks.push_back(FT3);
  {
    LocalSetWriter w;
    w.addUID(0x3C0A, SP).addUMID(0x4401, spUMID).addUTF16(0x4402, L"file package A001C003");
    w.addTimestamp(0x4405, stamp(3)).addTimestamp(0x4404, stamp(4)).addUIDBatch(0x4403, spTracks);
    // With sound the package points at the multiple descriptor, which lists the picture and sound
    // descriptors. Without it that set is not written, so the package must name the picture
    // descriptor directly.
    w.addUID(0x4701, o.sound ? DESC : PIC);
    set(kSourcePackageKey, w);
  }
  track(FT2, 2, 0x15010501, FS2);
  sequence(FS2, kPictureDD, FC2);
  clip(FC2, kPictureDD, UMID{0, std::vector<std::uint8_t>(32, 0)}, 0);
  if (o.sound) {
    track(FT3, 3, 0x16010301, FS3);
    sequence(FS3, kSoundDD, FC3);
    clip(FC3, kSoundDD, UMID{0, std::vector<std::uint8_t>(32, 0)}, 0);
    LocalSetWriter w;
    w.addUID(0x3C0A, DESC).addRational(0x3001, o.editRate).addI64(0x3002, duration).addKey(0x3004, kAVCContainer);
    w.addUIDBatch(0x3F01, {PIC, SND});
    set(kMultipleDescriptorKey, w);
  }
  {
    LocalSetWriter w;
    // The 2 here and the 3 in the sound descriptor are the track IDs of the file package, so they
    // must follow the IDs given to FT2 and FT3.
    w.addUID(0x3C0A, PIC).addU32(0x3006, 2).addRational(0x3001, o.editRate).addI64(0x3002, duration);
    w.addKey(0x3004, kAVCContainer).addU32(0x3203, 1920).addU32(0x3202, 1080).addU32(0x3209, 1920);
    w.addU32(0x3208, 1080).addU8(0x320C, 0).addRational(0x320E, MXFRational{16, 9}).addKey(0x3201, kAVCIntraCoding);
    w.addKey(0x3210, kBT709Transfer).addKey(0x3219, kBT709Primaries);
    w.addU32(0x3301, 10).addU32(0x3302, 2).addU32(0x3308, 1);
    for (const auto& [tag, bytes] : darkItems) w.add(tag, bytes);
    set(kCDCIDescriptorKey, w);
  }
  if (o.sound) {
    LocalSetWriter w;
    w.addUID(0x3C0A, SND).addU32(0x3006, 3).addRational(0x3001, o.editRate).addI64(0x3002, duration);
    w.addRational(0x3D03, MXFRational{48000, 1}).addU32(0x3D07, 1).addU32(0x3D01, 24).addU16(0x3D0A, 3);
    // 48000 samples of 3 bytes give 144000 bytes per second.
    w.addU32(0x3D09, 144000);
    std::vector<std::uint8_t> status;
    // A batch of one 24-byte item. Its bytes count up after the first, so a value read from a
    // shifted position differs.
    ByteWriter(status).batchHeader(1, 24);
    for (int i = 0; i < 24; ++i) status.push_back(static_cast<std::uint8_t>(i == 0 ? 0x87 : i));
    w.add(0x3D11, status);
    set(kAES3AudioDescriptorKey, w);
  }
  // The XML and the LUT packets go into the same buffer as the sets, so they count towards
  // HeaderByteCount.
  if (!o.nrtXML.empty())
    appendKLV(hm, kNRTXMLMetadataKey, reinterpret_cast<const std::uint8_t*>(o.nrtXML.data()), o.nrtXML.size());
  for (const auto& lut : o.luts) appendKLV(hm, kLUTDataStreamKey, lut);

  // Content packages, positions relative to the first one.
  std::vector<std::uint8_t> body;
  std::vector<std::uint64_t> relative;
  for (int n = 0; n < frames; ++n) {
    // Noted before the package is appended, so it is the package's start. The same value serves as
    // the index offset and, once essenceStart is added, as the file position.
    relative.push_back(body.size());
    appendKLV(body, kPictureElementKey, f.pictures[n]);
    if (o.sound) appendKLV(body, kSoundElementKey, f.sounds[n]);
    if (o.data) appendKLV(body, kDataElementKey, f.data[n]);
    // Fill worked out from a position relative to the body is right in the file too, because
    // essenceStart itself lies on the alignment grid.
    appendFill(body, kagFillSize(body.size(), o.kag));
  }

  // Layout: header pack, fill, header metadata, fill, body pack, fill,
  // content packages, footer pack, fill, index, RIP.
  const KLVKey headerKey = partitionPackKey(PartitionKind::Header, o.closedHeader ? PartitionStatus::ClosedComplete
                                                                                   : PartitionStatus::OpenIncomplete);
  MXFPartitionPack hp;
  hp.kagSize = o.kag;
  hp.operationalPattern = kOP1a;
  hp.essenceContainers = {kAVCContainer};
  // Measured on a draft whose positions are not filled in yet. This relies on the coded length
  // depending on the number of essence containers, not on the numbers; the body pack lists the
  // same single container and reuses the size.
  const std::size_t packSize = encodePartitionPack(headerKey, hp).size();
  const std::uint64_t hmStart = packSize + kagFillSize(packSize, o.kag);
  std::vector<std::uint8_t> hmFilled = hm;
  appendFill(hmFilled, kagFillSize(hmStart + hm.size(), o.kag));
  // The count includes the fill after the metadata, so the body partition begins exactly where the
  // counted bytes end.
  hp.headerByteCount = hmFilled.size();
  const std::uint64_t bodyPos = hmStart + hmFilled.size();
  const std::uint64_t essenceStart = bodyPos + packSize + kagFillSize(bodyPos + packSize, o.kag);
  const std::uint64_t footerPos = essenceStart + body.size();

  std::vector<std::uint8_t> index;
  if (o.index) {
    MXFIndexTableSegment seg;
    seg.instanceUID = uid(40);
    seg.indexEditRate = o.editRate;
    seg.indexDuration = frames;
    seg.indexSID = 2;
    seg.bodySID = 1;
    for (int n = 0; n < frames; ++n) {
      MXFIndexEntry e;
      e.flags = MXFIndexEntry::kRandomAccess;
      // Offsets count from the first content package, so entry 0 is 0 wherever the essence starts
      // in the file.
      e.streamOffset = relative[n];
      seg.indexEntries.push_back(e);
    }
    // The callback sees the finished segment and runs before coding. A change to the number of
    // entries therefore also changes the footer's indexByteCount, which is taken from the coded
    // size.
    if (o.editIndex) o.editIndex(seg);
    index = encodeIndexTableSegment(seg);
  }
  hp.footerPartition = o.footer ? footerPos : 0;

  std::vector<std::uint8_t>& out = f.bytes;
  // The buffer starts at file position 0, so its own size is the position and the base is 0.
  appendWithFill(out, encodePartitionPack(headerKey, hp), 0, o.kag);
  f.primerPosition = out.size();
  out.insert(out.end(), hmFilled.begin(), hmFilled.end());
  // The copy carries over the alignment, the pattern, the container and the footer position. The
  // fields reset below are those that describe the header partition alone.
  MXFPartitionPack bp = hp;
  bp.thisPartition = bodyPos;
  bp.headerByteCount = 0;
  bp.bodySID = 1;
  bp.bodyOffset = 0;
  f.bodyPartition = bodyPos;
  appendWithFill(out, encodePartitionPack(partitionPackKey(PartitionKind::Body, PartitionStatus::ClosedComplete), bp),
                 0, o.kag);
  for (auto r : relative) f.packagePositions.push_back(essenceStart + r);
  out.insert(out.end(), body.begin(), body.end());
  // Stream ID 0 marks the header and the footer, which hold no essence; the body is listed under
  // 1.
  std::vector<MXFRIPEntry> rip = {{0, 0}, {1, bodyPos}};
  if (o.footer) {
    // The index is written only in this branch, so a fixture without a footer has none even if the
    // index option is set.
    MXFPartitionPack fp = hp;
    fp.thisPartition = footerPos;
    fp.previousPartition = bodyPos;
    fp.headerByteCount = 0;
    fp.indexSID = o.index ? 2 : 0;
    fp.indexByteCount = index.size();
    f.footerPartition = footerPos;
    const auto fpBytes =
        encodePartitionPack(partitionPackKey(PartitionKind::Footer, PartitionStatus::ClosedComplete), fp);
    out.insert(out.end(), fpBytes.begin(), fpBytes.end());
    out.insert(out.end(), index.begin(), index.end());
    rip.push_back({0, footerPos});
  }
  if (o.rip) {
    const auto r = encodeRandomIndexPack(rip);
    out.insert(out.end(), r.begin(), r.end());
  }
  return f;
}

}  // namespace grvntest
