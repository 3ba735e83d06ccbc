// Extended-range (QD) gamma export: every gamma of every group of the
// caller's list becomes a ".QDM" file, and each group a "%07d0.QDG" file that
// lists the gamma numbers of its slots.
#include "rawdev/QdGammaExport.h"

#include <fendrel/Log.h>
#include "rawdev/RawDevObject.h"
#include "platform/os/Text.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <system_error>

namespace fs = std::filesystem;
using namespace camera_export;

namespace qd_export {

// Group numbers in names count from 1 and fill seven digits, and the final 0 sits where gamma
// files carry their slot: group 0 gives 00000010.QDG, group 11 gives 00000120.QDG.
std::string GroupFileName(std::size_t group) {
  char name[32];
  std::snprintf(name, sizeof name, "%07zu0.QDG", group + 1);
  return name;
}

std::string GammaFileName(std::size_t group, std::size_t slot) {
  char name[32];
  std::snprintf(name, sizeof name, "%07zu%zu.QDM", group + 1, slot + 1);
  return name;
}

// The digits of the gamma's file name as a number: group 2, slot 3 gives 34 for 00000034.QDM.
// exportQDMlut stores it in the group's slot list.
std::uint16_t GammaNumber(std::size_t group, std::size_t slot) {
  return static_cast<std::uint16_t>((group + 1) * 10 + slot + 1);
}

std::uint16_t RangeCode(std::int32_t rangeAttribute, float high) {
  if (rangeAttribute != 1 && rangeAttribute != 2) return 0;
  return high > 15.0f ? 2 : 1;
}

// For each ladder position, picks a table index, reads the curve there and packs the value.
// Positions below -1024, and those from -1024 to just below -512, get fixed samples without
// reading the curve; the others are mapped to an index by range code and step. curve must hold
// 65536 values, as the index is held to 0-65535.
std::array<std::uint32_t, kLadderPoints> QdSamples(const float* curve, std::int32_t step, std::uint16_t rangeCode,
                                                   std::int32_t rangeAttribute, bool userGamma) {
  std::array<std::uint32_t, kLadderPoints> out{};
  const auto& x = LadderPositions();
  const double scale = userGamma ? kSingleScale : kColourScale;
  double uPrev = 0.0;
  double xPrev = 0.0;
  for (std::size_t i = 0; i < kLadderPoints; ++i) {
    const double xi = static_cast<double>(x[i]);
    if (x[i] < -1024) {
      out[i] = PackLimited(-kSampleLimit);
      continue;
    }
    if (x[i] < -512) {
      out[i] = PackLimited(-100000);
      continue;
    }
    double index = 0.0;
    // Range code 0 squeezes the ladder: position 7008 lands on index 5472 (4960 + 512) at step 1
    // and on 2736 (2480 + 256) otherwise. The other codes only shift it, so position 100 reads
    // index 612 or 356.
    if (rangeCode == 0) {
      index = step == 1 ? std::trunc(xi / 7008.0 * 4960.0 + 512.0) : std::trunc(xi / 7008.0 * 2480.0 + 256.0);
    } else {
      // Step 1 needs no lower limit, as positions below -512 were handled above; with a shift of
      // 256, position -512 would give -256 and is raised to 0.
      index = step == 1 ? xi + 512.0 : std::max(0.0, xi + 256.0);
    }
    if (x[i] >= 65023) {
      // These are the formula's own results at 65023, 46532.85 and 23266.42 with the fraction cut,
      // so positions past 65023 read that same entry.
      if (rangeCode == 0) index = step == 1 ? 46532.0 : 23266.0;
      else index = step == 1 ? 65023.0 : 65279.0;
    }
    double u = static_cast<double>(curve[static_cast<std::size_t>(std::clamp(index, 0.0, 65535.0))]);
    if (rangeAttribute == 1) u = FromLegal(u);
    // The last point adds a straight-line extension beyond 65023, with the slope from the previous
    // point: a rise of 0.2 over the last 1000 positions adds 0.1 for a point 500 beyond.
    if (i == kLadderPoints - 1) u += (u - uPrev) / (65023.0 - xPrev) * (xi - 65023.0);
    uPrev = u;
    xPrev = xi;
    out[i] = PackSample(u, scale);
  }
  return out;
}

bool Sha256(std::string_view data, std::array<unsigned char, kDigestSize>& out) {
  const std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) {
    CRV_LOG(1, "[ExportQDMLut] OpenSSL Init Error.\n");
    return false;
  }
  if (EVP_DigestUpdate(ctx.get(), data.data(), data.size()) != 1) {
    CRV_LOG(1, "[ExportQDMLut] OpenSSL Update Error.\n");
    return false;
  }
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(ctx.get(), out.data(), &length) != 1 || length != kDigestSize) {
    CRV_LOG(1, "[ExportQDMLut] OpenSSL Final Error.\n");
    return false;
  }
  return true;
}

}  // namespace qd_export

namespace {

using namespace qd_export;

constexpr const char* kQd = "<CRawDevelopment::exportQDMlut>";

std::string QdmHeader(const std::string& name, bool userGamma, const std::string& title) {
  return CutText(name, 12) + "\r\n" + (userGamma ? "GAMMA" : "LUT") + "\r\n" + CutText(title, 12) + "\r\nHLGLut";
}

// Lays the fields at fixed offsets of a zero-filled buffer, so a byte not set here is 0, the 32
// digest bytes included; exportQDMlut hashes this state and then fills them in.
std::string QdmFile(const std::string& header64, std::size_t slot, const FileDate& date, const std::string& name,
                    const std::string& title, std::uint16_t rangeCode, std::int32_t rangeAttribute,
                    const std::array<const float*, 3>& tables, std::int32_t step, bool userGamma) {
  std::string b(kQdmSize, '\0');
  PutText(b, 0, header64);
  PutText(b, 64, "CAM1.0");
  // The explicit length matters: a view made from the bare literal would end at its leading zero
  // byte.
  PutText(b, 70, std::string_view("\x00\x80\x1C", 3));
  b[73] = static_cast<char>(slot + 1);
  PutText(b, 75, std::string_view("\x01\x20\x01\x01\x01", 5));
  // The byte count from 192 to the end: 2312 - 192 = 2120.
  PutBE32(b, 84, static_cast<std::uint32_t>(kQdmSize - kDigestFrom));
  PutDate(b, 88, date);
  PutText(b, 132, std::string_view("\x01\x00", 2));
  b[196] = 0x20;
  b[201] = 0x07;
  PutText(b, 204, CutText(name, 31));
  PutText(b, 300, CutText(title, 31));
  PutText(b, 332, "HLGLut");
  PutText(b, 370, std::string_view("\x01\x00", 2));
  PutText(b, 392, std::string_view("\x04\x00", 2));
  PutBE16(b, 394, rangeCode);
  b[397] = static_cast<char>(rangeAttribute >= 0 && rangeAttribute <= 2 ? rangeAttribute : 0);
  PutBE16(b, 404, 0xFFFF);
  PutBE32(b, 412, 0xFFFFFFFFu);
  PutBE32(b, 424, 0);
  PutBE32(b, 428, 0x05F763B9u);
  std::fill(b.begin() + 608, b.begin() + 620, '\xFF');
  std::fill(b.begin() + 624, b.begin() + 632, '\xFF');
  const auto& e = LadderExponents();
  for (std::size_t i = 0; i < e.size(); ++i) b[640 + i] = static_cast<char>(e[i]);
  // Three tables of 128 four-byte samples fill 768 to 2303, and the last 8 of the 2312 bytes stay
  // 0.
  std::size_t at = 768;
  // A user gamma's master curve is sampled once and stored in all three tables.
  std::array<std::uint32_t, kLadderPoints> samples{};
  for (std::size_t t = 0; t < 3; ++t) {
    if (t == 0 || !userGamma) samples = QdSamples(tables[t], step, rangeCode, rangeAttribute, userGamma);
    for (std::uint32_t s : samples) {
      PutBE32(b, at, s);
      at += 4;
    }
  }
  return b;
}

}  // namespace

// Checks the whole request, then works gamma by gamma: find the slot, look up the curve, build the
// file, add the digest, write. It returns at the first failure and leaves the files of earlier
// gammas in place; running the same user-gamma export again then stops with GAMMA_FILES_EXIST if
// the first group's file is there.
corvel::RESULT CRawDevelopment::exportQDMlut(std::wstring path, CameraLUT* camera) {
  if (camera == nullptr || camera->model != 7) {
    CRV_LOG(1, "%s <this model isn't supported>", kQd);
    return corvel::rc::INVALID_ARG;
  }
  const bool userGamma = camera->user_gamma == 1;
  const std::vector<corvel::GammaGroup>* groups = camera->groups;
  if (groups == nullptr || groups->empty()) {
    CRV_LOG(1, "%s Group List empty>", kQd);
    return corvel::rc::INVALID_ARG;
  }
  // Every group is checked before anything is written.
  for (const corvel::GammaGroup& g : *groups) {
    if (g.entries.empty()) {
      CRV_LOG(1, "%s Gamma List empty>", kQd);
      return corvel::rc::INVALID_ARG;
    }
  }
  const Target target = MapPath(path, "VKTAVRIN", "PRO/CAMERA/LM_DEX", userGamma);
  if (!userGamma && target.fileName.empty()) {
    CRV_LOG(1, "%s <No file name in the target path>", kQd);
    return corvel::rc::INVALID_ARG;
  }
  const FileDate date = Now();

  for (std::size_t g = 0; g < groups->size(); ++g) {
    const corvel::GammaGroup& group = (*groups)[g];
    for (std::size_t s = 0; s < group.entries.size(); ++s) {
      const corvel::GammaEntry& entry = group.entries[s];

      // The group record and the slot.
      std::string record;
      fs::path groupFile;
      std::size_t slot = 0;
      std::string fileName = target.fileName;
      fs::path existing;
      if (userGamma) {
        const std::string groupName = GroupFileName(g);
        // The group file carries the state from gamma to gamma: the first one must find none, and
        // later ones read back what the previous pass wrote.
        const fs::path found = FindEntry(target.folder, groupName);
        if (!found.empty()) {
          if (s == 0) {
            CRV_LOG(1, "%s <Gamma Group File Already Exist>", kQd);
            return corvel::rc::GAMMA_FILES_EXIST;
          }
          CRV_LOG2(3, "%s Read QDG", kQd);
          if (!ReadPrefix(found, kQdgMax, record) || record.size() < kQdgHead + 2) {
            CRV_LOG(1, "%s <The flag of QDG File is 0>", kQd);
            return corvel::rc::FILE_OPERATION;
          }
          const std::uint16_t first = GetBE16(record, kQdgHead);
          if ((first >> 8) != 0 || (first & 0xFFu) == 0) {
            CRV_LOG(1, "%s <The flag of QDG File is 0>", kQd);
            return corvel::rc::FILE_OPERATION;
          }
          // Counts the used slots, and that count is the index of the next one. Both bytes of a
          // slot must lie within the file: 196 bytes hold two slots, so slot becomes 2 if both are
          // non-zero.
          for (std::size_t k = 0; k < kSlots && kQdgHead + 2 * k + 1 < record.size(); ++k)
            if (GetBE16(record, kQdgHead + 2 * k) != 0) ++slot;
          if (slot >= kSlots) {
            CRV_LOG(1, "%s <Gamma Group File FULL>", kQd);
            return corvel::rc::GAMMA_GROUP_FULL;
          }
          // Padded to the full size so the next number can be written in place; the copy to be
          // stored is cut again below.
          record.resize(kQdgMax, '\0');
          groupFile = found;
        } else {
          CRV_LOG2(3, "%s Create QDG", kQd);
          const std::string header =
              CutText(group.name, 12) + "\r\nGAMMA\r\n" + CutText(group.comment, 12) + "\r\nQDGroup";
          CRV_LOG(3, "[ExportQDMLut] QDG header \n%s\n", header.c_str());
          // The header must end before offset 64, where the next field starts.
          if (header.size() >= 64) return corvel::rc::INVALID_ARG;
          record.assign(kQdgMax, '\0');
          PutText(record, 0, PadHeader(header));
          PutText(record, 64, "CAM1.0");
          PutText(record, 70, std::string_view("\x00\x80\x1C\x01\x01", 5));
          PutText(record, 76, std::string_view("\x20\x01\x01\x01", 4));
          PutText(record, 96, CutText(group.name, 31));
          PutText(record, 132, std::string_view("\x01\x00", 2));
          groupFile = target.folder / groupName;
        }
        fileName = GammaFileName(g, slot);
        existing = FindEntry(target.folder, fileName);
      } else {
        std::error_code ec;
        // symlink_status does not follow links, so a link whose target is gone also counts as an
        // existing file.
        if (fs::exists(fs::symlink_status(target.folder / fileName, ec))) existing = target.folder / fileName;
      }
      const std::string shown = (target.folder / fileName).string();
      if (!existing.empty()) {
        // For a user gamma, a file that exists although the group file shows its slot as free
        // means the two disagree, hence the separate result.
        if (userGamma) {
          CRV_LOG1(2, "%s <Unmatched Structure : %s>", kQd, shown.c_str());
          return corvel::rc::GAMMA_GROUP_LAYOUT;
        }
        CRV_LOG1(2, "%s <File Already Exists : %s>", kQd, shown.c_str());
        return corvel::rc::ALREADY_EXISTS;
      }

      // The curves.
      const LutInfo lut = LookUpLut(entry.lut_name);
      if (lut.is3D) {
        CRV_LOG2(3, "<CRawDevelopment::exportK90lut> <Type 3D+Edit>");
        return corvel::rc::NOT_SUPPORTED;
      }
      const std::int32_t step = StepDivisor(lut.low, lut.high);
      if (step == 0) {
        CRV_LOG(1, "%s <LUT input range too narrow for a camera table : %s>", kQd,
                platform::os::WideToUtf8(entry.lut_name).c_str());
        return corvel::rc::NOT_SUPPORTED;
      }
      const std::vector<float> planes = CurvePlanes(*this, entry.lut_name, nullptr);

      const std::string name = platform::os::WideToUtf8(entry.lut_name);
      std::string header = QdmHeader(name, userGamma, entry.title);
      CRV_LOG(3, "[ExportQDMLut] <%s>\n%s\n", fileName.c_str(), header.c_str());
      if (header.size() >= 64) return corvel::rc::INVALID_ARG;
      header = PadHeader(std::move(header));

      // A user gamma takes the first plane for all three tables, a LUT planes 1 to 3, of 65536
      // floats each. The pointers reach into planes, which must stay unchanged until QdmFile
      // returns.
      const std::array<const float*, 3> tables =
          userGamma ? std::array<const float*, 3>{planes.data(), planes.data(), planes.data()}
                    : std::array<const float*, 3>{planes.data() + 65536, planes.data() + 2 * 65536,
                                                  planes.data() + 3 * 65536};
      std::string bytes = QdmFile(header, slot, date, name, entry.title, RangeCode(lut.typeCode, lut.high),
                                  lut.typeCode, tables, step, userGamma);
      std::array<unsigned char, kDigestSize> digest{};
      // Last step on the contents: a later change to any other byte from 192 on would make the
      // stored digest wrong.
      if (!Sha256(std::string_view(bytes).substr(kDigestFrom), digest)) return corvel::rc::EXCEPTION;
      std::copy(digest.begin(), digest.end(), bytes.begin() + static_cast<std::ptrdiff_t>(kDigestAt));

      // Write the gamma, then its slot.
      std::string groupBytes;
      if (userGamma) {
        record[75] = static_cast<char>(slot + 1);
        PutBE16(record, kQdgHead + 2 * slot, GammaNumber(g, slot));
        PutBE32(record, 84, static_cast<std::uint32_t>(2 * (slot + 1)));
        PutDate(record, 88, date);
        // Only the used part is stored: 194 bytes after the first slot, 196 after the second. The
        // field at 84 holds the matching list length, 2 or 4.
        groupBytes = record.substr(0, kQdgHead + 2 * (slot + 1));
      }
      std::string error;
      if (!EnsureFolder(target.folder, kQd, error)) return corvel::rc::FILE_OPERATION;
      const fs::path gammaFile = target.folder / fileName;
      switch (WriteGammaAndGroup(gammaFile, bytes, groupFile, groupBytes)) {
        case Publish::Written: break;
        case Publish::Exists:
          if (userGamma) {
            CRV_LOG1(2, "%s <Unmatched Structure : %s>", kQd, shown.c_str());
            return corvel::rc::GAMMA_GROUP_LAYOUT;
          }
          CRV_LOG1(2, "%s <File Already Exists : %s>", kQd, shown.c_str());
          return corvel::rc::ALREADY_EXISTS;
        case Publish::GammaFailed:
          CRV_LOG(1, "%s <File Creation Error : %s>", kQd, shown.c_str());
          return corvel::rc::FILE_OPERATION;
        case Publish::GroupFailed:
          CRV_LOG(1, "%s <QDG File Operation Error : %s>", kQd, groupFile.string().c_str());
          return corvel::rc::FILE_OPERATION;
      }
      std::error_code ec;
      // On an error file_size returns the largest value, not 0, so only a size that was read as 0
      // counts as a failure.
      if (fs::file_size(gammaFile, ec) == 0 && !ec) {
        CRV_LOG(1, "%s <File Size is 0>", kQd);
        return corvel::rc::FILE_OPERATION;
      }
    }
  }
  return corvel::rc::OK;
}
