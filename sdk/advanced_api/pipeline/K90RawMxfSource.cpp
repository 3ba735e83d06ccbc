/*
 * Presents a range of frames of an MXF clip as the source for writing a new file. The reader
 * delivers metadata, index segments and elements through callbacks on this object, which fill the
 * model and one set of buffers that each edit unit overwrites. Prepare must run first: it builds
 * the model, finds which units to copy and applies a frame rate change; seekEditUnit and
 * nextEditUnit then read one unit per call. m_position steers the callbacks: while it is negative
 * they only collect element keys, and from 0 up they accept content. BuildNrtXml reads the first
 * frame once more to render the XML document into the model.
 */
#include "pipeline/K90RawMxfSource.h"

#include "metadata/AcquisitionRecord.h"
#include "metadata/Lookup3.h"
#include "metadata/NrtXmlWriter.h"
#include "metadata/RepeatableUID.h"
#include "mxf/AncPacketBatch.h"

#include "grvn/HeaderMetadata.h"
#include "grvn/MasterMetadata.h"
#include "grvn/NrtCoder.h"
#include "grvn/PackageMetadata.h"
#include "grvn/TimecodeCalculator.h"
#include "grvn/ValueTypes.h"

#include <algorithm>
#include <ctime>
#include <sstream>

namespace {

using util::assertion_failure;

// A reference the reader holds to a handler that the source itself is: the
// source owns the reader, so the reader never outlives it, and an owning
// reference would keep the two alive forever.
template <class T>
std::shared_ptr<T> Unowned(T* handler) {
  // The aliasing constructor with an empty owner gives a pointer that is not null but counts no
  // references and deletes nothing.
  return std::shared_ptr<T>(std::shared_ptr<T>(), handler);
}

struct RateEntry {
  std::uint32_t frameMode;
  MXFRational rate;
};

// FRAMEMODE to edit rate.
constexpr RateEntry kFrameModeRates[] = {
    {0x18, {24000, 1001}},       {0x1E, {30000, 1001}},       {0x8000001E, {30000, 1001}}, {0x30, {48000, 1001}},
    {0x3C, {60000, 1001}},       {0x8000003C, {60000, 1001}}, {0x40000018, {24, 1}},       {0x40000019, {25, 1}},
    {0x4000001E, {30, 1}},       {0xC000001E, {30, 1}},       {0x40000032, {50, 1}},       {0x4000003C, {60, 1}},
    {0xC000003C, {60, 1}},
};

// The time code rate of an edit rate.
MXFRational TimecodeRate(const MXFRational& r, bool drop) {
  const auto is = [&](std::int32_t n, std::int32_t d) { return r.numerator == n && r.denominator == d; };
  if (is(24000, 1001) || is(24, 1)) return {24, 1};
  if (is(25, 1)) return {25, 1};
  if (is(30000, 1001)) return drop ? MXFRational{30000, 1001} : MXFRational{30, 1};
  if (is(30, 1)) return {30, 1};
  if (is(48000, 1001) || is(48, 1)) return {48, 1};
  if (is(50, 1)) return {50, 1};
  if (is(60000, 1001)) return drop ? MXFRational{60000, 1001} : MXFRational{60, 1};
  if (is(60, 1)) return {60, 1};
  throw assertion_failure("valid edit rate");
}

bool IsHighRate(const MXFRational& r) {
  return (r.numerator == 48000 && r.denominator == 1001) || (r.numerator == 48 && r.denominator == 1) ||
         (r.numerator == 50 && r.denominator == 1) || (r.numerator == 60000 && r.denominator == 1001) ||
         (r.numerator == 60 && r.denominator == 1);
}

// The edit rate rounded up to whole frames per second.
std::uint16_t RoundedTimecodeBase(const MXFRational& r) {
  if (r.denominator <= 0) throw assertion_failure("rounded timecode base non-zero edit rate denominator");
  if (r.numerator <= 0) return 0;
  // 24000/1001 gives (24000 + 1000) / 1001 = 24 in whole numbers.
  const std::int64_t base = (std::int64_t{r.numerator} + r.denominator - 1) / r.denominator;
  return static_cast<std::uint16_t>(std::min<std::int64_t>(base, 0xFFFF));
}

// Picture elements: the camera RAW keys, or a generic-container element of
// item type 0x05 or 0x15.
bool IsPictureKey(const KLVKey& k) {
  if (grvn::isCameraRawPictureKey(k)) return true;
  return grvn::isGCEssenceElementKey(k) && (k[12] == 0x05 || k[12] == 0x15);
}

bool IsDataKey(const KLVKey& k) { return grvn::isGCEssenceElementKey(k) && (k[12] == 0x07 || k[12] == 0x17); }

bool IsZeroKey(const KLVKey& k) { return k == KLVKey{}; }

MXFTimestamp NowUtc() {
  MXFTimestamp t;
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  if (gmtime_r(&now, &utc) != nullptr) {
    t.year = static_cast<std::uint16_t>(utc.tm_year + 1900);
    t.month = static_cast<std::uint8_t>(utc.tm_mon + 1);
    t.day = static_cast<std::uint8_t>(utc.tm_mday);
    t.hour = static_cast<std::uint8_t>(utc.tm_hour);
    t.minute = static_cast<std::uint8_t>(utc.tm_min);
    t.second = static_cast<std::uint8_t>(utc.tm_sec);
  }
  return t;
}

// A package UMID of the new file: the material number (bytes 16 to 31)
// replaced by a repeatable UUID of the old number, the first frame and the
// frame count.
UMID RenewUMID(const UMID& old, std::uint64_t firstFrame, std::uint64_t frameCount) {
  if (old.bytes.size() < 32) return old;
  std::uint32_t c1 = 0, b1 = 0, c2 = 0, b2 = 0;
  hashlittle2(old.bytes.data() + 16, 16, &c1, &b1);
  std::uint8_t range[16];
  for (int i = 0; i < 8; ++i) {
    range[i] = static_cast<std::uint8_t>(firstFrame >> (56 - 8 * i));
    range[8 + i] = static_cast<std::uint8_t>(frameCount >> (56 - 8 * i));
  }
  hashlittle2(range, sizeof range, &c2, &b2);
  RepeatableUIDGenerator generator({c1, b1, c2, b2});
  const InstanceUID number = generator.next();
  UMID renewed = old;
  std::copy(number.begin(), number.end(), renewed.bytes.begin() + 16);
  return renewed;
}

// The mask strips flag bits that share the byte with the tens digit: 0xD9 with mask 0x07 gives 5 *
// 10 + 9 = 59. Only the units digit is checked for being decimal.
std::uint32_t BcdValue(std::uint8_t byte, std::uint8_t tensMask) {
  if ((byte & 0x0F) > 9) throw assertion_failure("valid date time decimal units");
  return ((byte >> 4) & tensMask) * 10u + (byte & 0x0Fu);
}

}  // namespace

// ---------------------------------------------------------------- driver configuration

std::uint32_t GRVNK90Source::SourceDriverConfiguration::getANCDataSize() {
  return std::max(GRVNDefaultDriverConfiguration::getANCDataSize(), m_ancDataSize);
}

// ---------------------------------------------------------------- construction

GRVNK90Source::GRVNK90Source(std::shared_ptr<std::istream> input, std::uint64_t firstFrame, std::uint64_t frameCount,
                             std::uint32_t frameMode, std::uint32_t regenMode)
    : m_reader(createGRVNRandomReader(std::move(input), 1)),
      m_firstFrame(firstFrame),
      m_frameCount(frameCount),
      m_frameMode(frameMode),
      m_regenMode(regenMode),
      m_configuration(std::make_shared<SourceDriverConfiguration>()) {}

GRVNK90Source::~GRVNK90Source() = default;

std::shared_ptr<MXFUIDGenerator> GRVNK90Source::getUIDGenerator() { return m_uids; }

std::uint8_t GRVNK90Source::getEssenceKind() {
  // The low byte of the format picks the kind: 522 is 0x20A, so family 10 and 0x87, while 518 is
  // 0x206 and falls through to 0x83, as does a source without a model.
  const std::uint32_t family = m_model ? (m_model->getEssenceFormat() & 0xFF) : 0;
  if (family == 5 || family == 10) return 0x87;
  if (family == 11) return 0x84;
  return 0x83;
}

bool GRVNK90Source::IsRecordingCodecEssence() const { return m_model && m_model->getEssenceFormat() == 518; }

std::shared_ptr<GRVNSourceBuffer> GRVNK90Source::getSoundBuffer(std::uint32_t channel) {
  return channel < m_elements.size() ? m_elements[channel] : nullptr;
}

GRVNPackageMetadata GRVNK90Source::getPackageMetadata() {
  // startSystemItem empties the UMID, so a unit that brought no package set answers with empty
  // metadata instead of that of the unit before.
  if (m_packageUMID.bytes.empty()) return {};
  const bool wide = std::any_of(m_packageText.begin(), m_packageText.end(), [](wchar_t c) { return c > 127; });
  const std::vector<std::uint8_t> klv = wide ? createGRVNPackageKLVMetadata(m_packageText)
                                             : createGRVNPackageKLVMetadata(std::string(m_packageText.begin(), m_packageText.end()));
  return createGRVNPackageMetadata(m_packageUMID, klv);
}

// Sorts the keys collected during Prepare. The first picture key and the first data key win, zero
// placeholders are passed over, and whatever is left counts as sound, in file order.
GRVNElementKeys GRVNK90Source::getElementKeys() {
  GRVNElementKeys keys;
  for (const KLVKey& k : m_keys) {
    if (IsZeroKey(k)) continue;
    if (IsPictureKey(k)) {
      if (!keys.picture) keys.picture = k;
    } else if (IsDataKey(k)) {
      if (!keys.data) keys.data = k;
    } else {
      keys.sound.push_back(k);
    }
  }
  return keys;
}

// ---------------------------------------------------------------- building the model

void GRVNK90Source::model(const std::shared_ptr<MetadataRoot>& root) {
  const auto preface = std::dynamic_pointer_cast<Preface>(root);
  const std::shared_ptr<GRVNMasterMetadata> master = createGRVNMasterMetadata(preface);
  m_model = std::make_shared<GRVNDefaultMetadata>(*master, preface);

  // A range covering the whole clip keeps its package numbers and dates; a real cut gets new
  // numbers, because its content is no longer that of the old package.
  if (m_firstFrame != 0 || static_cast<std::int64_t>(m_frameCount) != m_model->getDuration()) {
    m_model->setStartTimecode(m_model->getStartTimecode() + static_cast<std::int64_t>(m_firstFrame));
    m_model->setDuration(static_cast<std::int64_t>(m_frameCount));
    m_model->setMaterialPackageUID(RenewUMID(m_model->getMaterialPackageUID(), m_firstFrame, m_frameCount));
    m_model->setFilePackageUID(RenewUMID(m_model->getFilePackageUID(), m_firstFrame, m_frameCount));
    m_model->setLastModifiedDate(MXFTimestamp{});
  }

  const std::uint16_t base = RoundedTimecodeBase(m_model->getEditRate());
  const auto calculator = createTimecodeCalculator(base, m_model->isDropFrame(), false);
  // Going to a time code and back stores the count the calculator itself gives for that label.
  m_model->setStartTimecode(calculator->getFrameCount(calculator->getTimecode(m_model->getStartTimecode())));

  ComputeCopyPositions();

  const std::uint32_t format = m_model->getEssenceFormat();
  if (format == 518 || (format == 522 && m_model->isNRTInFile())) m_model->setLastModifiedDate(NowUtc());
}

// The reference points into m_segments and ends when startIndexTable clears them. Throws when no
// segment covers the edit unit, or when a fixed-size segment is met on the way.
const MXFIndexEntry& GRVNK90Source::LookupEntry(std::int64_t editUnit) const {
  for (const MXFIndexTableSegment& s : m_segments) {
    if (s.editUnitByteCount != 0) throw assertion_failure("is VBE essence for MPEG indexer");
    // The second test subtracts rather than adding start and duration, so a huge duration from the
    // file cannot overflow the sum. The size check that follows keeps the subscript within the
    // entries.
    if (editUnit < s.indexStartPosition || editUnit - s.indexStartPosition >= s.indexDuration) continue;
    if (s.indexDuration < 0 || s.indexEntries.size() != static_cast<std::uint64_t>(s.indexDuration))
      throw assertion_failure("MPEG indexer found index entry in index");
    return s.indexEntries[static_cast<std::size_t>(editUnit - s.indexStartPosition)];
  }
  throw assertion_failure("MPEG indexer found edit unit in index");
}

void GRVNK90Source::ComputeCopyPositions() {
  // With fixed-size units, or without an index, copying starts right at the first frame and no
  // reordering is considered.
  if (m_pokeXml) {
    m_firstPosition = static_cast<std::int64_t>(m_firstFrame);
    m_unitsToCopy = m_model->getDuration();
    return;
  }
  // Long-GOP essence: back up from the first frame's picture to the key
  // frame it needs.
  const std::int64_t g = m_model->getOrigin() + static_cast<std::int64_t>(m_firstFrame);
  const MXFIndexEntry& first = LookupEntry(g);
  // The entry at g tells how far away the picture shown at g is stored; the entry there tells how
  // far back its key frame lies. An offset at the limit of its 8 bits and flagged out of range is
  // not the real distance, so it is refused.
  const std::int64_t m = first.temporalOffset;
  if ((first.flags & MXFIndexEntry::kOffsetOutOfRange) != 0 && (m == 127 || m == -128))
    throw assertion_failure("MPEG indexer temporalOffset in range");
  const MXFIndexEntry& shown = LookupEntry(g + m);
  const std::int64_t t = shown.keyFrameOffset;
  if ((shown.flags & MXFIndexEntry::kOffsetOutOfRange) != 0 && (t == 127 || t == -128))
    throw assertion_failure("MPEG indexer keyFrameOffset in range");
  if (t > 0) throw assertion_failure("MPEG indexer zero or negative keyFrameOffset");
  // With g = 10, m = 2 and t = -3 copying starts at unit 9, and the new origin is 1: one copied
  // unit precedes the first frame to show.
  m_firstPosition = g + m + t;
  m_model->setOrigin(-(m + t));
  const std::int64_t u = m_model->getDuration();
  if (u >= 0) {
    const std::int64_t last = u + g - 1;
    const std::int64_t w = LookupEntry(last).temporalOffset;
    // A last frame stored later than its place extends the copy. Continuing the example, 5 frames
    // end at 14; with w = 1 unit 15 is needed too, so 15 - 9 + 1 = 7 units are copied.
    m_unitsToCopy = std::max(last, last + w) - m_firstPosition + 1;
  } else {
    // -1 stands for an unknown length: nextEditUnit then goes on until a read fails.
    m_unitsToCopy = -1;
  }
}

// ---------------------------------------------------------------- Prepare

void GRVNK90Source::Prepare() {
  m_reader->setMetadataHandler(Unowned<GRVNMetadataHandler>(this));
  m_reader->setIndexHandler(Unowned<MXFIndexHandler>(this));
  m_reader->setSDTICPSystemHandler(Unowned<MXFSDTICPSystemHandler>(this));
  m_reader->setEssenceHandler(Unowned<MXFGCEssenceHandler>(this));
  // Negative on purpose during the reads below: filter and systemElement then note the keys, and
  // no element content is taken.
  m_position = -1;

  // Header metadata and index.
  m_reader->readMetadata(-1);
  m_reader->prepareEssence(0, 0);
  m_pokeXml = m_segments.empty() || m_segments.front().editUnitByteCount != 0;
  // The model again, now that the index kind decides the copy positions.
  m_reader->readMetadata(-1);

  // The first edit unit of the range: its keys and its time stamp.
  m_reader->readEssence(0, m_model->getOrigin() + m_firstPosition);
  if (m_timeStamp[0] == 0x81 || m_timeStamp[0] == 0x82) StartTimecodeFromTimeStamp();

  if (m_frameMode != 0) ChangeFrameRate();

  m_uids = makeRepeatableUIDGenerator(m_model->getMaterialPackageUID());

  m_picture = std::make_shared<GRVNDefaultBuffer>();
  m_elements.clear();
  for (std::uint32_t c = 0; c < m_model->getChannelCount(); ++c)
    m_elements.push_back(std::make_shared<GRVNDefaultBuffer>());
  m_data.reset();
  if (m_model->hasANCData()) {
    m_data = std::make_shared<GRVNDefaultBuffer>();
    MeasureAncDataSize();
  }
  m_configuration->setMasterMetadata(m_model);
  // Set last, as this ends key collecting and lets nextEditUnit start.
  m_position = 0;
}

void GRVNK90Source::StartTimecodeFromTimeStamp() {
  const std::uint16_t rounded = RoundedTimecodeBase(m_model->getEditRate());
  std::uint16_t base = 0;
  // High rates are brought down to the base their stamps count in: 60 to 30, 50 to 25, 48 to 24.
  // The stamp numbers pairs of frames there, and the field flag read below tells which of the two
  // is meant.
  if (rounded != 0 && rounded % 30 == 0) base = 30;
  else if (rounded != 0 && rounded % 25 == 0) base = 25;
  else if (rounded != 0 && rounded % 24 == 0) base = 24;
  else throw assertion_failure("valid roundedTiemcodeBase");
  const auto calculator = createTimecodeCalculator(base, m_model->isDropFrame(), IsHighRate(m_model->getEditRate()));
  GRVNTimecode t;
  t.frames = BcdValue(m_timeStamp[1], 0x03);
  t.seconds = BcdValue(m_timeStamp[2], 0x07);
  t.minutes = BcdValue(m_timeStamp[3], 0x07);
  t.hours = BcdValue(m_timeStamp[4], 0x03);
  // The flag sits in the top bit of the seconds byte for bases 24 and 30, but of the hours byte
  // for base 25, matching what Pack12M writes.
  if (base == 24 || base == 30) t.field = (m_timeStamp[2] & 0x80) != 0;
  else if (base == 25) t.field = (m_timeStamp[4] & 0x80) != 0;
  else throw assertion_failure("valid rounded timecode base");
  m_model->setStartTimecode(calculator->getFrameCount(t));
}

void GRVNK90Source::ChangeFrameRate() {
  const MXFRational oldRate = m_model->getEditRate();
  const bool oldDrop = m_model->isDropFrame();
  // A frame mode missing from the table leaves the edit rate and drop flag as they are, yet the
  // time code steps after the loop still run.
  for (const RateEntry& e : kFrameModeRates) {
    if (e.frameMode != m_frameMode) continue;
    m_model->setEditRate(e.rate);
    m_model->setDropFrame((m_frameMode & 0x80000000u) != 0);
    if (!(e.rate == oldRate)) {
      // What no longer holds at the new rate (see platform/grvn/README.md).
      m_model->setBitRate(0);
      m_model->setNRTDescriptiveMetadata(std::string());
    }
    break;
  }
  const MXFRational oldTc = TimecodeRate(oldRate, oldDrop);
  const MXFRational newTc = TimecodeRate(m_model->getEditRate(), m_model->isDropFrame());
  std::uint64_t s = static_cast<std::uint64_t>(std::max<std::int64_t>(m_model->getStartTimecode(), 0));
  // Mode 1 keeps the time of day, mode 2 starts at zero, and other values keep the frame count
  // unchanged.
  if (m_regenMode == 1) {
    // The start time code at the new rate, rounded half up; in 64 bits, so
    // that no frame count of a day overflows.
    std::uint64_t product = 0;
    if (__builtin_mul_overflow(s, static_cast<std::uint64_t>(oldTc.denominator), &product) ||
        __builtin_mul_overflow(product, static_cast<std::uint64_t>(newTc.numerator), &product) ||
        __builtin_mul_overflow(product, std::uint64_t{10}, &product))
      throw assertion_failure("valid start timecode");
    // The extra factor of 10 keeps one decimal for the rounding: 2 frames at 24 become 600 / 24 =
    // 25 at rate 30, then (25 + 5) / 10 = 3, from an exact 2.5.
    s = (product / static_cast<std::uint64_t>(newTc.denominator) / static_cast<std::uint64_t>(oldTc.numerator) + 5) / 10;
  } else if (m_regenMode == 2) {
    s = 0;
  }
  const MXFRational rate = m_model->getEditRate();
  // Above 30 frames per second stamps count pairs, so an odd start moves up by one to begin on the
  // first frame of a pair.
  if (rate.denominator > 0 && rate.numerator / rate.denominator > 30 && s % 2 == 1) ++s;
  // From here on startSystemItem makes its own time stamps and systemElement ignores those of the
  // clip.
  m_counter = corvel::CTimecode(static_cast<std::uint32_t>(s), static_cast<corvel::FRAMEMODE>(m_frameMode));
  m_model->setStartTimecode(static_cast<std::int64_t>(s));
}

void GRVNK90Source::MeasureAncDataSize() {
  if (m_segments.empty()) return;
  const MXFIndexTableSegment& s = m_segments.front();
  // The delta entries are matched to m_keys by position, so both must have the same length; the
  // zero placeholders pushed by systemElement keep the places aligned.
  if (s.editUnitByteCount == 0 || s.sliceCount != 0 || s.deltaEntries.size() != m_keys.size()) return;
  const auto data = std::find_if(m_keys.begin(), m_keys.end(), IsDataKey);
  if (data == m_keys.end()) return;
  const auto i = static_cast<std::size_t>(data - m_keys.begin());
  const std::uint64_t own = s.deltaEntries[i].elementDelta;
  // The data element ends where the next one starts, or at the end of the unit when it is last.
  // Offsets 1000 and 9000 give 9000 - 1000 - 20 = 7980 bytes.
  const std::uint64_t next = i + 1 < s.deltaEntries.size() ? s.deltaEntries[i + 1].elementDelta : s.editUnitByteCount;
  if (next < own + 20) return;  // an index that contradicts itself gives no size
  const std::uint64_t size = next - own - 20;
  m_configuration->SetSourceANCDataSize(static_cast<std::uint32_t>(std::min<std::uint64_t>(size, 0xFFFFFFFFu)));
}

// ---------------------------------------------------------------- edit units

bool GRVNK90Source::seekEditUnit(std::int64_t position) {
  m_position = position;
  return nextEditUnit();
}

bool GRVNK90Source::nextEditUnit() {
  if (m_position < 0) return false;  // idle: nothing was prepared or the range is done
  // An unknown length of -1 can never match here, because negative positions have already
  // returned.
  if (m_position == m_unitsToCopy) {
    m_position = -1;
    return false;
  }
  try {
    m_reader->readEssence(0, m_firstPosition + m_position);
  } catch (...) {
    // A failed read also leaves the source idle, so a later call answers false until seekEditUnit
    // sets a position again.
    m_position = -1;
    // A clip of unknown length ends where its file ends.
    if (m_unitsToCopy == -1) return false;
    throw;
  }
  ++m_position;
  return true;
}

void GRVNK90Source::startIndexTable() { m_segments.clear(); }

void GRVNK90Source::indexSegment(const MXFIndexTableSegment& segment) { m_segments.push_back(segment); }

void GRVNK90Source::startSystemItem() {
  // Emptied at the start of each unit, so an element that is absent does not show the content of
  // the previous unit. During preparation the buffers may not exist yet.
  if (m_picture) m_picture->clear();
  for (const auto& b : m_elements) b->clear();
  if (m_data) m_data->clear();
  m_elementCounter = 0;
  m_packageUMID = UMID{};
  m_packageText.clear();
  m_packageItems.clear();
  if (m_counter) {
    m_timeStamp = {};
    m_timeStamp[0] = 0x81;
    // Packed before the counter advances, so the first unit read carries the start time code
    // itself. Each further read of a unit, wanted or not, moves the counter by one.
    const std::array<std::uint8_t, 4> packed = Pack12M(m_counter->GetBCD(), m_frameMode);
    std::copy(packed.begin(), packed.end(), m_timeStamp.begin() + 1);
    m_counter->Offset(1);
  }
}

void GRVNK90Source::systemElement(const KLVKey& key, const std::uint8_t* data, std::size_t length) {
  if (m_position < 0) m_keys.push_back(KLVKey{});
  if (key[14] == 0x01) {
    // System metadata pack: the user time stamp, bytes 40 to 56.
    if (!m_counter) {
      m_timeStamp = {};
      // A shorter pack leaves the stamp all zero, and Prepare then keeps the start time code of
      // the metadata.
      if (length >= 57) std::copy(data + 40, data + 57, m_timeStamp.begin());
    }
  } else if (key[14] == 0x02) {
    // Package metadata set.
    std::vector<std::uint8_t> klv;
    parseGRVNPackageMetadata(parseGRVNPackageMetadataSet(data, length), m_packageUMID, klv, &m_packageItems);
    m_packageText = parseGRVNPackageKLVMetadata(klv);
  }
}

bool GRVNK90Source::filter(const KLVKey& key) {
  if (m_position < 0) {
    m_keys.push_back(key);
    return false;
  }
  return true;
}

// Lets the reader place the picture straight into m_picture, without a copy in between. The length
// is set before the pointer is taken, since resizing may move the memory. Other elements get null.
std::uint8_t* GRVNK90Source::elementBuffer(const KLVKey& key, std::uint64_t length) {
  if (!m_picture || !IsPictureKey(key)) return nullptr;
  if (length > m_picture->bytes().max_size()) throw assertion_failure("picture element within memory");
  m_picture->setLength(static_cast<std::size_t>(length));
  return m_picture->data();
}

void GRVNK90Source::element(const KLVKey&, const std::uint8_t* data, std::size_t length) {
  // A content package with more elements than the clip has channels: the
  // extra ones are skipped, never written past the buffers.
  if (m_elementCounter < m_elements.size()) m_elements[m_elementCounter]->assign(data, data + length);
  ++m_elementCounter;
}

void GRVNK90Source::dataElement(const std::uint8_t* data, std::size_t length) {
  if (m_data) m_data->assign(data, data + length);
  const AcquisitionMetadataObjectList sets = ParseAncDataElement(data, length);
  // User sets are replaced with each data element, while the last camera and lens sets stay until
  // newer ones arrive.
  m_user.clear();
  for (const auto& set : sets) {
    if (auto camera = std::dynamic_pointer_cast<CameraUnitMetadata>(set)) m_camera = camera;
    else if (auto lens = std::dynamic_pointer_cast<LensUnitMetadata>(set)) m_lens = lens;
    else if (auto user = std::dynamic_pointer_cast<UserDefinedAcquisitionMetadata>(set)) m_user.push_back(user);
  }
}

// ---------------------------------------------------------------- 12M time stamps

std::array<std::uint8_t, 4> GRVNK90Source::Pack12M(std::uint32_t bcd, std::uint32_t frameMode) {
  const auto binary = [](std::uint32_t b) { return ((b >> 4) & 0x0F) * 10 + (b & 0x0F); };
  std::uint32_t frames = binary(bcd & 0xFF);
  const std::uint32_t seconds = binary((bcd >> 8) & 0xFF);
  const std::uint32_t minutes = binary((bcd >> 16) & 0xFF);
  const std::uint32_t hours = binary((bcd >> 24) & 0xFF);
  std::array<std::uint8_t, 4> out{};  // frames, seconds, minutes, hours
  // Above 30 frames per second the frame number is halved and the odd frame marked by a flag:
  // frame 45 at mode 0x3C is written as 22 with the top bit of the seconds byte set. Mode
  // 0x40000032 puts the flag in the hours byte.
  if ((frameMode & 0xFF) > 30) {
    const bool odd = frames % 2 == 1;
    frames /= 2;
    if (odd) {
      if (frameMode == 0x40000032) out[3] |= 0x80;
      else out[1] |= 0x80;
    }
  }
  // These limits keep the tens digits out of the bits used for flags; put only adds bits, so a
  // flag set earlier survives.
  if (hours / 10 > 2 || minutes / 10 > 7 || seconds / 10 > 7 || frames / 10 > 3)
    throw assertion_failure("valid timecode tens");
  const auto put = [](std::uint8_t& byte, std::uint32_t v) {
    byte = static_cast<std::uint8_t>(byte | (v / 10) << 4 | (v % 10));
  };
  put(out[0], frames);
  put(out[1], seconds);
  put(out[2], minutes);
  put(out[3], hours);
  if ((frameMode & 0x80000000u) != 0) out[0] |= 0x40;
  return out;
}

// ---------------------------------------------------------------- the NRT document

void GRVNK90Source::BuildNrtXml() {
  if (!m_model) return;
  const std::uint32_t format = m_model->getEssenceFormat();
  if (!(format == 518 || (format == 522 && m_model->isNRTInFile()))) return;
  // The first frame's acquisition metadata; that read must not move the new
  // file's running time code.
  const std::optional<corvel::CTimecode> counter = m_counter;
  const std::int64_t position = m_position;
  // Position 0 makes filter admit the elements, so that dataElement sees the camera and lens sets;
  // a negative one would add keys to m_keys instead. The old position and counter are put back on
  // success and on failure alike.
  m_position = 0;
  try {
    m_reader->readEssence(0, static_cast<std::int64_t>(m_firstFrame));
  } catch (...) {
    m_counter = counter;
    m_position = position;
    throw;
  }
  m_counter = counter;
  m_position = position;

  NonRealTimeMetadata record(m_model);
  record.audioChannels.assign(m_model->getChannelCount(), NonRealTimeMetadata::kLinearPcm24Channel);
  record.indexFlag = m_pokeXml;
  // A clip without camera data, or whose camera set lacks a value, leaves that field of the record
  // at its default.
  if (m_camera && m_camera->hasCaptureFrameRate()) record.captureFrameRate = m_camera->getCaptureFrameRate();
  if (m_camera && m_camera->hasASCCDL()) record.ascCdl = m_camera->getASCCDL();
  record.acquisitionRecord = BuildAcquisitionRecordGroups(m_lens, m_camera, m_user, acquisitionRecordLocale());
  auto stream = std::make_shared<std::ostringstream>();
  auto filter = std::make_shared<InvalidUTF8ItemFilter>(std::make_shared<XMLWriter>(stream), nullptr);
  createNonRealTimeMetadataCoder(filter)->render(record);
  m_model->setNRTDescriptiveMetadata(stream->str());
}
