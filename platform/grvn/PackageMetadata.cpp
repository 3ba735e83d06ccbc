/*
 * Builds and reads the package metadata of a GRVN file. On the way out, text becomes a KLV packet,
 * in 8-bit or 16-bit units according to the string type. On the way in, a raw set is first split
 * into tagged items, then the UMID and the KLV bytes are picked out of the items, and finally
 * those bytes are turned back into text. Malformed input ends in an assertion_failure.
 */
#include "grvn/PackageMetadata.h"

#include "grvn/KLVWriter.h"
#include "grvn/ValueTypes.h"

namespace {

using util::assertion_failure;

// An empty value gives no bytes at all, not a packet of length zero.
std::vector<std::uint8_t> textPacket(const KLVKey& key, const std::vector<std::uint8_t>& value) {
  std::vector<std::uint8_t> out;
  if (!value.empty()) grvn::appendKLV(out, key, value);
  return out;
}

}  // namespace

std::vector<std::uint8_t> createGRVNPackageKLVMetadata(const std::string& text) {
  return textPacket(grvn::kPackageText8Key, std::vector<std::uint8_t>(text.begin(), text.end()));
}

std::vector<std::uint8_t> createGRVNPackageKLVMetadata(const std::wstring& text) {
  std::vector<std::uint8_t> value;
  value.reserve(text.size() * 2);
  grvn::ByteWriter w(value);
  for (wchar_t c : text) {
    const auto cp = static_cast<std::uint32_t>(c);
    // A lone surrogate or a value above the Unicode range becomes U+FFFD, so the output is
    // well-formed UTF-16.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      w.u16(0xFFFD);
    } else if (cp > 0xFFFF) {
      // U+1F600 leaves F600 after the subtraction. Its upper ten bits give D83D and its lower ten
      // DE00.
      const std::uint32_t v = cp - 0x10000;
      w.u16(static_cast<std::uint16_t>(0xD800 | (v >> 10))).u16(static_cast<std::uint16_t>(0xDC00 | (v & 0x3FF)));
    } else {
      w.u16(static_cast<std::uint16_t>(cp));
    }
  }
  return textPacket(grvn::kPackageTextWideKey, value);
}

GRVNPackageMetadata parseGRVNPackageMetadataSet(const std::uint8_t* data, std::size_t length) {
  GRVNPackageMetadata items;
  std::size_t pos = 0;
  while (pos < length) {
    if (length - pos < 3) throw assertion_failure("complete package metadata item");
    const std::uint32_t tag = data[pos];
    // An item is a one-byte tag, a two-byte size with the high byte first, and the value. The
    // bytes 83 00 20 announce 32 bytes for tag 0x83.
    const std::size_t size = static_cast<std::size_t>(data[pos + 1]) << 8 | data[pos + 2];
    pos += 3;
    if (size > length - pos) throw assertion_failure("complete package metadata item");
    items.emplace_back(tag, std::vector<std::uint8_t>(data + pos, data + pos + size));
    pos += size;
  }
  return items;
}

void parseGRVNPackageMetadata(const GRVNPackageMetadata& items, UMID& umid, std::vector<std::uint8_t>& klv,
                              GRVNPackageMetadata* others) {
  umid = UMID{};
  klv.clear();
  // If a tag comes twice, the later UMID or KLV value replaces the earlier. Other items are
  // appended to whatever the caller's list already holds.
  for (const auto& [tag, value] : items) {
    if (tag == 0x83) {
      if (value.size() != 32 && value.size() != 64) throw assertion_failure("valid package UMID");
      umid.kind = value.size() == 64 ? 1 : 0;
      umid.bytes = value;
    } else if (tag == 0x88) {
      klv = value;
    } else if (others != nullptr) {
      others->emplace_back(tag, value);
    }
  }
}

std::wstring parseGRVNPackageKLVMetadata(const std::vector<std::uint8_t>& klv) {
  std::wstring text;
  std::size_t pos = 0;
  while (pos < klv.size()) {
    grvn::KLVPacketHeader h;
    try {
      h = grvn::parseKLVHeader(klv.data() + pos, klv.size() - pos);
    } catch (const assertion_failure&) {
      throw assertion_failure("valid package KLV metadata");
    }
    // The length is compared in full width before it is narrowed to size_t.
    if (h.length > klv.size() - pos - h.headerSize) throw assertion_failure("valid package KLV metadata");
    const std::uint8_t* v = klv.data() + pos + h.headerSize;
    const auto n = static_cast<std::size_t>(h.length);
    if (h.key == grvn::kPackageText8Key) {
      for (std::size_t i = 0; i < n; ++i) text.push_back(static_cast<wchar_t>(v[i]));
    } else if (h.key == grvn::kPackageTextWideKey) {
      for (std::size_t i = 0; i + 1 < n; i += 2) {
        const std::uint32_t u = static_cast<std::uint32_t>(v[i]) << 8 | v[i + 1];
        if (u >= 0xD800 && u <= 0xDBFF && i + 3 < n) {
          const std::uint32_t low = static_cast<std::uint32_t>(v[i + 2]) << 8 | v[i + 3];
          if (low >= 0xDC00 && low <= 0xDFFF) {
            text.push_back(static_cast<wchar_t>(0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00)));
            // Together with the loop's own step this passes all four bytes of the pair.
            i += 2;
            continue;
          }
        }
        text.push_back(u >= 0xD800 && u <= 0xDFFF ? L'\uFFFD' : static_cast<wchar_t>(u));
      }
      // A last odd byte cannot form a unit and is shown as one replacement character.
      if (n % 2 != 0) text.push_back(L'\uFFFD');
    }
    // Packets with other keys add nothing to the text but are stepped over.
    pos += h.headerSize + n;
  }
  return text;
}
