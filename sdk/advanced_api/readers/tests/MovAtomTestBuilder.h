// Hand-built QuickTime files for the atom reader tests: atoms from their
// parts, and a small clip (video, time-code and sound tracks, metadata keys)
// whose every field the test chooses, including the forms ffmpeg does not
// write (in24 sound descriptions of versions 0 and 2, lpcm).
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace movtest {

using Bytes = std::string;

inline Bytes U8(std::uint8_t v) { return Bytes(1, static_cast<char>(v)); }
inline Bytes U16(std::uint16_t v) { return {static_cast<char>(v >> 8), static_cast<char>(v & 0xFF)}; }
inline Bytes U32(std::uint32_t v) { return U16(static_cast<std::uint16_t>(v >> 16)) + U16(static_cast<std::uint16_t>(v)); }
inline Bytes U64(std::uint64_t v) { return U32(static_cast<std::uint32_t>(v >> 32)) + U32(static_cast<std::uint32_t>(v)); }
inline Bytes Zeros(std::size_t n) { return Bytes(n, '\0'); }
inline Bytes F64(double v) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &v, sizeof bits);
  return U64(bits);
}

// An atom with a 32-bit size counting its header.
inline Bytes Atom(const std::string& type, const Bytes& payload) {
  return U32(static_cast<std::uint32_t>(8 + payload.size())) + type + payload;
}
// An atom with the 64-bit size form (size field 1).
inline Bytes Atom64(const std::string& type, const Bytes& payload) {
  return U32(1) + type + U64(16 + payload.size()) + payload;
}
// An atom whose size field says what the test wants, whatever follows.
inline Bytes RawAtom(std::uint32_t size, const std::string& type, const Bytes& payload) {
  return U32(size) + type + payload;
}
inline Bytes RawAtom64(std::uint64_t size, const std::string& type, const Bytes& payload) {
  return U32(1) + type + U64(size) + payload;
}

// Version-0 movie or media header.
inline Bytes HeaderPayload(std::uint32_t created, std::uint32_t modified, std::uint32_t timeScale,
                           std::uint32_t duration) {
  return U32(0) + U32(created) + U32(modified) + U32(timeScale) + U32(duration) + Zeros(80);
}

inline Bytes Handler(const std::string& componentType, const std::string& subtype) {
  return Atom("hdlr", U32(0) + componentType + subtype + Zeros(12) + U8(0));
}

// A visual sample description entry (78-byte fixed part) with extension atoms.
inline Bytes VisualEntry(const std::string& fourcc, std::uint16_t width, std::uint16_t height,
                         const Bytes& extensions = {}) {
  Bytes fixed = Zeros(6) + U16(1) + U16(0) + U16(0) + "appl" + U32(0) + U32(0x200) + U16(width) + U16(height) +
                U32(0x00480000) + U32(0x00480000) + U32(0) + U16(1) + Zeros(32) + U16(24) + U16(0xFFFF);
  return Atom(fourcc, fixed + extensions);
}

inline Bytes Pasp(std::uint32_t h, std::uint32_t v) { return Atom("pasp", U32(h) + U32(v)); }

// A sound sample description entry of version 0, 1 or 2.
struct Sound {
  std::string fourcc = "lpcm";
  unsigned version = 0;
  std::uint16_t channels = 2;      // versions 0 and 1
  std::uint16_t sampleSize = 16;   // versions 0 and 1
  std::uint32_t rate = 48000;      // 16.16 integer part (versions 0, 1); double (version 2)
  std::uint32_t v2Channels = 2;
  std::uint32_t v2Bits = 24;
};

inline Bytes SoundEntry(const Sound& s) {
  const bool v2 = s.version == 2;
  Bytes fixed = Zeros(6) + U16(1) + U16(static_cast<std::uint16_t>(s.version)) + U16(0) + U32(0) +
                U16(v2 ? 3 : s.channels) + U16(v2 ? 16 : s.sampleSize) + U16(v2 ? 0xFFFE : 0) + U16(0) +
                U32(v2 ? 0x00010000u : (s.rate & 0xFFFF) << 16);
  if (s.version == 1) fixed += U32(1) + U32(3) + U32(6) + U32(3);
  if (v2) {
    fixed += U32(72) + F64(static_cast<double>(s.rate)) + U32(s.v2Channels) + U32(0x7F000000) + U32(s.v2Bits) +
             U32(0xC) + U32(s.v2Channels * s.v2Bits / 8) + U32(1);
  }
  return Atom(s.fourcc, fixed);
}

inline Bytes Stsd(const Bytes& entry, std::uint32_t count = 1) { return Atom("stsd", U32(0) + U32(count) + entry); }

inline Bytes Stts(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& entries) {
  Bytes p = U32(0) + U32(static_cast<std::uint32_t>(entries.size()));
  for (const auto& [count, delta] : entries) p += U32(count) + U32(delta);
  return Atom("stts", p);
}

// Time-code sample description: flags word with bit 0 = drop frame.
inline Bytes TmcdEntry(bool dropFrame, std::uint32_t timeScale, std::uint32_t frameDuration, std::uint8_t fps) {
  return Atom("tmcd", Zeros(6) + U16(1) + U32(0) + U32(dropFrame ? 1 : 0) + U32(timeScale) + U32(frameDuration) +
                          U8(fps) + U8(0));
}

inline Bytes Keys(const std::vector<std::string>& names) {
  Bytes p = U32(0) + U32(static_cast<std::uint32_t>(names.size()));
  for (const std::string& n : names) p += U32(static_cast<std::uint32_t>(8 + n.size())) + "mdta" + n;
  return Atom("keys", p);
}

// An ilst item (typed by its 1-based key index) holding one UTF-8 value.
inline Bytes Item(std::uint32_t index, const std::string& value) {
  return U32(static_cast<std::uint32_t>(8 + 16 + value.size())) + U32(index) + Atom("data", U32(1) + U32(0) + value);
}

// The parts of a test clip.
struct Clip {
  std::uint32_t created = 0;
  std::uint32_t modified = 0;
  bool video = true;
  std::string videoFourcc = "apch";
  std::uint16_t width = 1920;
  std::uint16_t height = 1080;
  std::uint32_t timeScale = 24000;
  std::uint32_t sampleDelta = 1001;
  std::uint32_t frames = 48;
  bool pasp = false;
  std::uint32_t paspH = 1;
  std::uint32_t paspV = 1;
  bool timecode = true;
  bool dropFrame = false;
  std::uint32_t startFrame = 86400;
  bool co64 = false;
  std::vector<Sound> sounds;
  std::vector<std::pair<std::string, std::string>> keys;  // key name, value
  bool metaInUdta = false;  // ffmpeg's place and form of the metadata atom
};

inline Bytes Track(const std::string& mediaHandler, const Bytes& mediaInfoHeader, std::uint32_t timeScale,
                   std::uint32_t duration, const Bytes& stbl) {
  return Atom("trak", Atom("tkhd", Zeros(84)) +
                          Atom("mdia", Atom("mdhd", HeaderPayload(0, 0, timeScale, duration)) +
                                           Handler("mhlr", mediaHandler) +
                                           Atom("minf", mediaInfoHeader + Handler("dhlr", "alis") +
                                                            Atom("dinf", Atom("dref", U32(0) + U32(0))) +
                                                            Atom("stbl", stbl))));
}

// ftyp, mdat (the time-code sample first), moov.
inline Bytes Build(const Clip& c) {
  const Bytes ftyp = Atom("ftyp", "qt  " + U32(0x200) + "qt  ");
  const Bytes mdat = Atom("mdat", U32(c.startFrame) + Zeros(64));
  const std::uint64_t sampleOffset = ftyp.size() + 8;

  Bytes moov = Atom("mvhd", HeaderPayload(c.created, c.modified, 600, 1200));
  if (c.video) {
    Bytes ext = c.pasp ? Pasp(c.paspH, c.paspV) : Bytes();
    Bytes stbl = Stsd(VisualEntry(c.videoFourcc, c.width, c.height, ext)) + Stts({{c.frames, c.sampleDelta}}) +
                 Atom("stsc", U32(0) + U32(0)) + Atom("stsz", U32(0) + U32(0) + U32(0)) +
                 Atom("stco", U32(0) + U32(0));
    moov += Track("vide", Atom("vmhd", U32(1) + Zeros(8)), c.timeScale, c.frames * c.sampleDelta, stbl);
  }
  for (const Sound& s : c.sounds) {
    Bytes stbl = Stsd(SoundEntry(s)) + Stts({{1000, 1}}) + Atom("stco", U32(0) + U32(0));
    moov += Track("soun", Atom("smhd", Zeros(8)), s.rate, 1000, stbl);
  }
  if (c.timecode) {
    const Bytes offsets = c.co64 ? Atom("co64", U32(0) + U32(1) + U64(sampleOffset))
                                 : Atom("stco", U32(0) + U32(1) + U32(static_cast<std::uint32_t>(sampleOffset)));
    Bytes stbl = Stsd(TmcdEntry(c.dropFrame, c.timeScale, c.sampleDelta, 24)) + Stts({{1, c.frames}}) +
                 Atom("stsc", U32(0) + U32(1) + U32(1) + U32(1) + U32(1)) + offsets;
    moov += Track("tmcd", Atom("gmhd", Atom("gmin", Zeros(16)) + Atom("tmcd", Atom("tcmi", Zeros(30)))), c.timeScale,
                  c.frames * c.sampleDelta, stbl);
  }
  if (!c.keys.empty()) {
    std::vector<std::string> names;
    Bytes items;
    for (std::size_t i = 0; i < c.keys.size(); ++i) {
      names.push_back(c.keys[i].first);
      items += Item(static_cast<std::uint32_t>(i + 1), c.keys[i].second);
    }
    const Bytes body = Handler(Zeros(4), "mdta") + Keys(names) + Atom("ilst", items);
    moov += c.metaInUdta ? Atom("udta", Atom("meta", U32(0) + body)) : Atom("meta", body);
  }
  return ftyp + mdat + Atom("moov", moov);
}

}  // namespace movtest
