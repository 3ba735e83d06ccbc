/*
 * Renders one NonRealTimeMetadata record as an XML document by sending start, text and end events
 * to an XMLContentHandler. The free functions turn single values into attribute texts and know
 * nothing of the document. The coder decides which elements appear and in which order, and passes
 * the texts through a helper that drops empty ones, so a value function that returns an empty
 * string leaves its attribute out. The coder keeps only the handler and the namespace between
 * calls, and the factory at the end refuses a null handler because rendering uses it unchecked.
 */
#include "grvn/NrtCoder.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <utility>

// Keeps two rules: no two attributes share a qualified name, and no two share both namespace and
// local name. A clash returns false and leaves the list as it was, so the first attribute wins.
bool XMLAttributeList::add(const XMLAttribute& attribute) {
  for (const auto& a : items_) {
    if (a.qualifiedName == attribute.qualifiedName) return false;
    if (a.namespaceURI == attribute.namespaceURI && a.localName == attribute.localName) return false;
  }
  items_.push_back(attribute);
  return true;
}

// The pointer refers to the item inside the list, so it must not outlive the list.
const XMLAttribute* XMLAttributeList::find(const std::string& qualifiedName) const {
  for (const auto& a : items_)
    if (a.qualifiedName == qualifiedName) return &a;
  return nullptr;
}

namespace {

using util::assertion_failure;

// --- value texts ---------------------------------------------------------------

std::string twoDigits(unsigned v) {
  // The remainder keeps the result at two digits whatever the field holds: 7 gives 07 and 123
  // gives 23.
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02u", v % 100);
  return buf;
}

// 2023-05-01T09:04:07 followed by the zone text; the year is padded with
// blanks to four places.
std::string timestampText(const MXFTimestamp& t, const std::string& zone) {
  char year[8];
  std::snprintf(year, sizeof year, "%4u", static_cast<unsigned>(t.year));
  return std::string(year) + "-" + twoDigits(t.month) + "-" + twoDigits(t.day) + "T" + twoDigits(t.hour) + ":" +
         twoDigits(t.minute) + ":" + twoDigits(t.second) + zone;
}

// The basic UMID (the first 32 bytes) as 64 upper-case hexadecimal digits.
std::string umidText(const UMID& umid) {
  static const char* digits = "0123456789ABCDEF";
  std::string text;
  for (std::size_t i = 0; i < 32; ++i) {
    // Bytes missing from a short UMID are written as zeros, so the text has 64 digits even for an
    // empty one. Bytes after the 32nd are ignored.
    const std::uint8_t b = i < umid.bytes.size() ? umid.bytes[i] : 0;
    text += digits[b >> 4];
    text += digits[b & 0xF];
  }
  return text;
}

// A zero denominator counts as rate 0 instead of being divided by. It then gives a time code base
// of 0 and the rate text 0p or 0i.
double rateValue(const MXFRational& r) {
  return r.denominator == 0 ? 0.0 : static_cast<double>(r.numerator) / r.denominator;
}

// Shortest general form with the given significant digits, locale-free.
std::string generalText(double x, int significantDigits) {
  char buf[64];
  auto result = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::general, significantDigits);
  return std::string(buf, result.ptr);
}

// Unlike generalText this keeps trailing zeros: 1 with four decimals gives 1.0000.
std::string fixedText(double x, int decimals) {
  char buf[64];
  auto result = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, decimals);
  return std::string(buf, result.ptr);
}

// 23.98p, 24p, 50i (an interlaced rate shows its field rate), 119.88p.
std::string frameRateText(const MXFRational& rate, bool progressive) {
  const double x = (progressive ? 1.0 : 2.0) * rateValue(rate);
  // The count of significant digits grows with the whole part, so two decimals remain: 23.976 with
  // 4 digits gives 23.98, and 119.88 needs 5. The general form drops trailing zeros, so 24 stays
  // 24.
  const int digits = x < 1 ? 2 : x < 10 ? 3 : x < 100 ? 4 : 5;
  return generalText(x, digits) + (progressive ? "p" : "i");
}

// timecodeBase, timecodeHex and the halfStep attribute all rely on this one test. They must agree,
// or a halved base would be applied to a frame count that was not halved.
bool isHighFrameRate(const MXFRational& r) {
  static const std::array<MXFRational, 4> rates = {MXFRational{50, 1}, MXFRational{60000, 1001}, MXFRational{60, 1},
                                                   MXFRational{48000, 1001}};
  for (const auto& h : rates)
    if (h == r) return true;
  return false;
}

// Frames per second of the edit rate, rounded; halved for the high frame
// rates, whose time code counts frame pairs.
unsigned timecodeBase(const MXFRational& rate) {
  // Adding a half before the cut rounds to the nearest whole rate: 30000/1001 is 29.97, becomes
  // 30.47 and gives 30. A rate outside the 16-bit range gives 0.
  const double v = rateValue(rate) + 0.5;
  unsigned base = v > 0 && v < 65536 ? static_cast<unsigned>(static_cast<std::uint16_t>(v)) : 0;
  // 60000/1001 rounds to 60 and gives 30, 50 gives 25, and 48000/1001 gives 24.
  if (isHighFrameRate(rate)) base >>= 1;
  return base;
}

// SMPTE 12M time address of a frame count as eight hexadecimal digits: the
// frames, seconds, minutes and hours bytes in this order, BCD, with the
// drop-frame flag in bit 6 of the frames byte and, for the second frame of a
// pair at a high frame rate, bit 7 of the hours byte (25-frame base) or of
// the seconds byte (otherwise).
std::string timecodeHex(std::uint64_t frames, const MXFRational& rate, bool dropFrame) {
  const unsigned base = timecodeBase(rate);
  bool secondOfPair = false;
  if (isHighFrameRate(rate)) {
    // The low bit must be taken before the shift discards it. At 50 frames per second, frame 101
    // becomes pair 50 and is the second frame of it.
    secondOfPair = (frames & 1) != 0;
    frames >>= 1;
  }
  unsigned ff = 0, ss = 0, mm = 0, hh = 0;
  // Drop-frame counting exists here for base 30 only. With another base the request is ignored,
  // both in the count and in the flag bit.
  const bool drop = dropFrame && base == 30;
  // A base of 0 would divide by zero below, so the address stays all zeros.
  if (base != 0) {
    if (drop) {
      // Frame numbers 0 and 1 are skipped every minute except every tenth.
      const std::uint64_t perTenMinutes = 17982, perMinute = 1798;
      // Ten minutes hold 18000 numbers less 9 times 2, which is 17982 frames. The first minute of
      // the ten keeps all its 1800 numbers and the others have 1798, hence the 2 taken off before
      // dividing. Frame 1799 is unchanged, frame 1800 becomes 1802 (00:01:00:02), and frame 17982
      // becomes 18000 (00:10:00:00).
      const std::uint64_t tens = frames / perTenMinutes, rest = frames % perTenMinutes;
      frames += 18 * tens + (rest > 2 ? 2 * ((rest - 2) / perMinute) : 0);
    }
    ff = static_cast<unsigned>(frames % base);
    const std::uint64_t seconds = frames / base;
    ss = static_cast<unsigned>(seconds % 60);
    mm = static_cast<unsigned>(seconds / 60 % 60);
    // The address wraps after 24 hours.
    hh = static_cast<unsigned>(seconds / 3600 % 24);
  }
  // Puts the tens in the high four bits, so 29 becomes hexadecimal 29. This holds for values below
  // 100.
  auto bcd = [](unsigned v) { return static_cast<unsigned>((v / 10) << 4 | (v % 10)); };
  unsigned fb = bcd(ff), sb = bcd(ss), mb = bcd(mm), hb = bcd(hh);
  if (drop) fb |= 0x40;
  // Hours reach at most 23 and seconds 59, so bit 7 is free in both BCD bytes. Frame 101 at 50
  // frames per second is two seconds and the second of its pair, and gives 00020080.
  if (secondOfPair) (base == 25 ? hb : sb) |= 0x80;
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02X%02X%02X%02X", fb, sb, mb, hb);
  return buf;
}

std::string aspectRatioText(const MXFRational& r) {
  // The empty text makes the caller leave the attribute out.
  if (r.denominator == 0) return {};
  return std::to_string(r.numerator) + ":" + std::to_string(r.denominator);
}

// The orientation arrives either as the kit's name or already as the
// attribute's own text (as the clip metadata import stores it).
std::string flipText(const std::string& orientation) {
  for (const char* text : {"normal", "horizontal", "vertical", "rotational"}) {
    if (orientation == text) return orientation;
  }
  if (orientation == "Normal") return "normal";
  if (orientation == "HorizontalFlip") return "horizontal";
  if (orientation == "VerticalFlip") return "vertical";
  if (orientation == "Rotational") return "rotational";
  return {};
}

double halfToDouble(const Binary16& h) {
  const double sign = h.sign ? -1.0 : 1.0;
  const int exponent = h.exponent & 0x1F;
  const unsigned mantissa = h.mantissa & 0x3FFu;
  // Infinity and NaN are passed on as such, and renderAscCdl then drops the whole grade.
  if (exponent == 31) return mantissa ? std::numeric_limits<double>::quiet_NaN() : sign * HUGE_VAL;
  // With exponent 0 there is no implied leading bit, so the smallest step is 2 to the power -24.
  if (exponent == 0) return sign * std::ldexp(mantissa, -24);
  // Adding 1024 restores the implied leading bit. Exponent 15 with mantissa 512 gives 1536 times 2
  // to the power -10, which is 1.5.
  return sign * std::ldexp(1024.0 + mantissa, exponent - 25);
}

// --- the coder -------------------------------------------------------------------

class NrtCoder final : public NonRealTimeMetadataHandler {
 public:
  explicit NrtCoder(std::shared_ptr<XMLContentHandler> handler) : out_(std::move(handler)) {}

  void render(const NonRealTimeMetadata& m) override {
    out_->startDocument();
    // The default namespace must be announced before the root element that uses it, and is
    // withdrawn after that element has ended.
    out_->startPrefixMapping("", ns_);
    start("NonRealTimeMeta", {{"lastUpdate", timestampText(m.lastUpdate, m.timeZone)}});

    empty("TargetMaterial", {{"umidRef", umidText(m.materialPackageUID)}});
    empty("Duration", {{"value", std::to_string(m.duration)}});
    renderLtcChangeTable(m);
    // The two optional dates are written with the zone Z, while the root's lastUpdate carries the
    // record's own zone text.
    if (m.creationDate) empty("CreationDate", {{"value", timestampText(*m.creationDate, "Z")}});
    if (m.lastModifiedDate) empty("LastUpdate", {{"value", timestampText(*m.lastModifiedDate, "Z")}});
    renderVideoFormat(m);
    renderAudioFormat(m);
    // The model name decides: without it the maker and serial number are not written either.
    if (!m.deviceModelName.empty())
      empty("Device", {{"manufacturer", m.deviceManufacturer}, {"modelName", m.deviceModelName},
                       {"serialNo", m.deviceSerialNo}});
    empty("RecordingMode", {{"type", "normal"}, {"cacheRec", "false"}});
    renderAcquisitionRecord(m);
    renderAscCdl(m);

    end("NonRealTimeMeta");
    out_->endPrefixMapping("");
    out_->endDocument();
  }

 private:
  using Attributes = std::vector<std::pair<std::string, std::string>>;

  void start(const std::string& name, const Attributes& attributes = {}) {
    XMLAttributeList list;
    // Callers pass an empty text to leave an attribute out. An attribute that must appear even
    // when empty cannot go through here.
    for (const auto& [attr, value] : attributes)
      if (!value.empty()) list.add("", attr, attr, value);
    out_->startElement(ns_, name, name, list);
  }
  void end(const std::string& name) { out_->endElement(ns_, name, name); }
  void empty(const std::string& name, const Attributes& attributes) {
    start(name, attributes);
    end(name);
  }

  void renderLtcChangeTable(const NonRealTimeMetadata& m) {
    start("LtcChangeTable", {{"tcFps", std::to_string(timecodeBase(m.editRate))},
                             {"halfStep", isHighFrameRate(m.editRate) ? "true" : "false"}});
    const std::string first = timecodeHex(m.startTimecode, m.editRate, m.dropFrame);
    // A clip of one frame or none gets a single entry that is both first and last. This also keeps
    // the subtraction below from running under zero.
    if (m.duration <= 1) {
      empty("LtcChange", {{"frameCount", "0"}, {"value", first}, {"status", "end"}});
    } else {
      empty("LtcChange", {{"frameCount", "0"}, {"value", first}, {"status", "increment"}});
      // Frame counts start at 0, so a clip of 100 frames ends with an entry at 99, whose address
      // is the start time code plus 99.
      const std::uint64_t last = m.duration - 1;
      empty("LtcChange", {{"frameCount", std::to_string(last)},
                          {"value", timecodeHex(m.startTimecode + last, m.editRate, m.dropFrame)},
                          {"status", "end"}});
    }
    end("LtcChangeTable");
  }

  void renderVideoFormat(const NonRealTimeMetadata& m) {
    start("VideoFormat");
    empty("VideoRecPort", {{"port", "DIRECT"}});
    empty("VideoFrame",
          {{"videoCodec", m.videoCodec.empty() ? std::string("UNKNOWN") : m.videoCodec},
           {"captureFps", m.captureFrameRate ? frameRateText(*m.captureFrameRate, true) : std::string()},
           {"formatFps", frameRateText(m.editRate, m.progressive)}});
    // The height of an interlaced picture is taken as one field, so 540 is written as 1080.
    // Widening first keeps the doubling from overflowing.
    const std::uint64_t lines = static_cast<std::uint64_t>(m.displayHeight) * (m.progressive ? 1 : 2);
    empty("VideoLayout", {{"pixel", std::to_string(m.displayWidth)},
                          {"numOfVerticalLine", std::to_string(lines)},
                          {"aspectRatio", aspectRatioText(m.aspectRatio)},
                          {"flip", flipText(m.imageOrientation)}});
    end("VideoFormat");
  }

  void renderAudioFormat(const NonRealTimeMetadata& m) {
    start("AudioFormat", {{"numOfChannel", std::to_string(m.audioChannels.size())}});
    for (std::size_t i = 0; i < m.audioChannels.size(); ++i) {
      // Tracks are numbered from 1, so index 0 is CH1. A sampling rate of 0 leaves that attribute
      // out.
      empty("AudioRecPort",
            {{"port", "DIRECT"},
             {"audioCodec", m.audioChannels[i] == NonRealTimeMetadata::kLinearPcm24Channel ? "LPCM24" : "NonLPCM24"},
             {"trackDst", "CH" + std::to_string(i + 1)},
             {"samplingRate", m.audioSamplingRate ? std::to_string(m.audioSamplingRate) : std::string()}});
    }
    end("AudioFormat");
  }

  void renderAcquisitionRecord(const NonRealTimeMetadata& m) {
    if (m.acquisitionRecord.empty()) return;
    start("AcquisitionRecord");
    for (const auto& group : m.acquisitionRecord) {
      start("Group", {{"name", group.name}});
      for (const auto& item : group.items) {
        // An item keeps its value attribute even when the text is empty.
        XMLAttributeList list;
        list.add("", "name", "name", item.name);
        list.add("", "value", "value", item.value);
        out_->startElement(ns_, "Item", "Item", list);
        end("Item");
      }
      end("Group");
    }
    end("AcquisitionRecord");
  }

  // The grade is written when the record holds the ten finite values.
  void renderAscCdl(const NonRealTimeMetadata& m) {
    if (!m.ascCdl || m.ascCdl->size() != 10) return;
    std::array<std::string, 10> texts;
    // All ten values are converted before the first event is sent. A value that is not finite can
    // then end the method without leaving an element open.
    for (std::size_t i = 0; i < 10; ++i) {
      const double v = halfToDouble((*m.ascCdl)[i]);
      if (!std::isfinite(v)) return;
      texts[i] = fixedText(v, 4);
    }
    start("ExtendedContents");
    // The prefix is announced just before the outermost cdl element and withdrawn just after it,
    // so it covers that element and nothing else.
    out_->startPrefixMapping("cdl", grvn::kAscCdlNamespace);
    cdlStart("ColorCorrectionCollection");
    cdlStart("ColorCorrection");
    cdlStart("SOPNode");
    // The ten values are in fixed order: three for slope, three for offset, three for power, then
    // one for saturation.
    cdlText("Slope", texts[0] + " " + texts[1] + " " + texts[2]);
    cdlText("Offset", texts[3] + " " + texts[4] + " " + texts[5]);
    cdlText("Power", texts[6] + " " + texts[7] + " " + texts[8]);
    cdlEnd("SOPNode");
    cdlStart("SatNode");
    cdlText("Saturation", texts[9]);
    cdlEnd("SatNode");
    cdlEnd("ColorCorrection");
    cdlEnd("ColorCorrectionCollection");
    out_->endPrefixMapping("cdl");
    end("ExtendedContents");
  }

  // The prefix in the qualified name must be the one announced in renderAscCdl.
  void cdlStart(const std::string& local) { out_->startElement(grvn::kAscCdlNamespace, local, "cdl:" + local, {}); }
  void cdlEnd(const std::string& local) { out_->endElement(grvn::kAscCdlNamespace, local, "cdl:" + local); }
  void cdlText(const std::string& local, const std::string& text) {
    cdlStart(local);
    out_->characters(text);
    cdlEnd(local);
  }

  std::shared_ptr<XMLContentHandler> out_;
  const std::string ns_ = grvn::kNonRealTimeMetaNamespace;
};

}  // namespace

std::shared_ptr<NonRealTimeMetadataHandler> createNonRealTimeMetadataCoder(std::shared_ptr<XMLContentHandler> handler) {
  if (!handler) throw assertion_failure("XML content handler");
  return std::make_shared<NrtCoder>(std::move(handler));
}
