// ExportLook: the colour settings of a clip turned into files. Kind 0 writes
// camera gamma files, kind 1 an ASC CDL look file, kind 2 a 3D LUT (or fills
// the caller's table). No export replaces a file that is already there.
#include "rawdev/RawDevObject.h"

#include <fendrel/ClipInfo.h>
#include <fendrel/Log.h>
#include "base/PathUtils.h"
#include "platform/os/FileReplace.h"
#include "platform/os/Text.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr const char* kLook = "<CRawDevelopment::ExportLook>";

// Writes the CDL document in a private folder beside the target and moves it
// into place only while the target's name is free.
corvel::RESULT WriteCdlNoReplace(CRawDevelopment& development, const std::wstring& path,
                                 const corvel::ColorCorrection& cdl) {
  const fs::path target = ToFsPath(path);
  // A bare file name has no parent path, so the private folder is then made in the current
  // directory.
  fs::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  // mkdtemp writes the folder's real name over the six X characters, so pattern must be a mutable
  // string and holds the created path afterwards. Creating it beside the target normally keeps
  // both on one file system.
  std::string pattern = (folder / ".cdl-export.XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return corvel::rc::FILE_OPERATION;
  const fs::path privateFolder = pattern;
  const fs::path temp = privateFolder / target.filename();
  corvel::RESULT result =
      development.WriteAscCdl(platform::os::Utf8ToWide(temp.string()).c_str(), &cdl, nullptr);
  if (result == corvel::rc::OK) {
    switch (platform::os::PublishNoReplace(temp, target)) {
      case platform::os::NewFile::Written: break;
      case platform::os::NewFile::Exists: result = corvel::rc::ALREADY_EXISTS; break;
      case platform::os::NewFile::Failed: result = corvel::rc::FILE_OPERATION; break;
    }
  }
  // Runs after a failed write or publish as well as after success. The error code is ignored so
  // that a cleanup problem doesn't replace the export's own result.
  std::error_code ec;
  fs::remove_all(privateFolder, ec);
  return result;
}

}  // namespace

corvel::RESULT CRawDevelopment::ExportLook(const ColorParam* colour, std::wstring path, std::int32_t kind,
                                           boost::any option) {
  const std::string shown = platform::os::WideToUtf8(path);
  switch (kind) {
    case 0: {
      CRV_LOG2(3, "%s <Export CAMLUT : %s>", kLook, shown.c_str());
      // The pointer form of any_cast gives null for an empty option or one holding another type,
      // where the reference form would throw.
      const CameraLUT* given = boost::any_cast<CameraLUT>(&option);
      if (given == nullptr) {
        CRV_LOG(1, "%s <CameraLUT Option Error>", kLook);
        return corvel::rc::FAIL;
      }
      CameraLUT camera = *given;
      // The order of these tests decides the exporter. Model 2 with user_gamma 1 goes to the user
      // gamma path, model 2 with user_gamma 0 falls through to exportK90lut, and model 7 takes its
      // own path whatever user_gamma says.
      if ((camera.model == 1 || camera.model == 2 || camera.model == 8) && camera.user_gamma == 1)
        return exportUserGamma(colour, std::move(path), &camera);
      if (camera.model == 7) return exportQDMlut(std::move(path), &camera);
      return exportK90lut(colour, std::move(path), &camera, false);
    }
    case 1: {
      CRV_LOG2(3, "%s <Export LOOKFILE : %s>", kLook, shown.c_str());
      const LookFile* look = boost::any_cast<LookFile>(&option);
      if (look == nullptr) {
        CRV_LOG(1, "%s <LookFile Option Error>", kLook);
        return corvel::rc::FAIL;
      }
      // Not asking for a CDL counts as success and is tested before colour, so a null colour is
      // accepted here.
      if (look->write_cdl == 0) return corvel::rc::OK;
      if (colour == nullptr) return corvel::rc::INVALID_ARG;
      corvel::ColorCorrection cdl;
      // asc_cdl holds slope in 0-2, offset in 3-5, power in 6-8 and saturation in 9; green (c = 1)
      // reads entries 1, 4 and 7.
      for (int c = 0; c < 3; ++c) {
        cdl.slope[c] = colour->asc_cdl[c];
        cdl.offset[c] = colour->asc_cdl[3 + c];
        cdl.power[c] = colour->asc_cdl[6 + c];
      }
      cdl.saturation = colour->asc_cdl[9];
      // Starting from ALREADY_EXISTS lets the early check and a file that appears during the write
      // end in the same code and the same log line.
      corvel::RESULT result = corvel::rc::ALREADY_EXISTS;
      if (!PathExists(path)) result = WriteCdlNoReplace(*this, path, cdl);
      if (result == corvel::rc::ALREADY_EXISTS) {
        CRV_LOG1(2, "%s <Export ASC-CDL / File Already Exists : %s>", kLook, shown.c_str());
      } else if (result != corvel::rc::OK) {
        CRV_LOG(1, "%s <Export ASC-CDL write error>", kLook);
      }
      return result;
    }
    case 2: {
      CRV_LOG2(3, "%s <Export 3DLUT : %s>", kLook, shown.c_str());
      const PostLut* post = boost::any_cast<PostLut>(&option);
      if (post == nullptr) {
        CRV_LOG(1, "%s <Export 3DLUT Option Error>", kLook);
        return corvel::rc::FAIL;
      }
      return export3DLut(colour, std::move(path), *post);
    }
    default:
      return corvel::rc::FAIL;
  }
}
