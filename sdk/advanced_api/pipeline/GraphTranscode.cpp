/*
 * Prepares the output side of a transcode job. SetOption keeps the settings, and the open helpers
 * then point the writers at the output folder and fix the CDL file name. SetParamWithWriters
 * initialises the writers and checks the folder for files that would collide, which may move the
 * job into a sub folder. ExportCDL comes after that, because it builds its path from the folder
 * that is current when it runs. An empty m_cdlFileName is the shared sign that no CDL file is
 * wanted.
 */
#include "pipeline/GraphTranscode.h"

#include <fendrel/Clip.h>
#include <fendrel/Log.h>
#include <fendrel/RawDevelopment.h>
#include "base/PathUtils.h"
#include "pipeline/OutputFolder.h"
#include "platform/os/Text.h"
#include "rawdev/RawDevObject.h"

#include <exception>
#include <filesystem>

using corvel::RESULT;
namespace rc = corvel::rc;

namespace {

// Code 8 gets its name only with withRec2020 set. LogColorSettings passes true for input_color and
// false for ict_color, so the value 8 logs as REC2020 for the first and NONE for the second.
const char* ColorName(std::int32_t v, bool withRec2020) {
  switch (v) {
    case 1: return "Q_GAMUT";
    case 2: return "Q_GAMUT3";
    case 3: return "Q_GAMUT3CINE";
    case 4: return "ACES";
    case 7: return "REC709";
    case 8: return withRec2020 ? "REC2020" : "NONE";
    default: return "NONE";
  }
}

// These codes are numbered apart from the colour codes: 7 is PQ here but REC709 in ColorName, and
// REC709 is 10 here. Unlisted values, such as 5, log as NONE.
const char* GammaName(std::int32_t v) {
  switch (v) {
    case 1: return "LINEAR";
    case 2: return "Q_LOG1";
    case 3: return "Q_LOG2";
    case 4: return "Q_LOG3";
    case 7: return "PQ";
    case 8: return "HLG";
    case 9: return "GAMMA24";
    case 10: return "REC709";
    case 11: return "LINEAR_FULL";
    default: return "NONE";
  }
}

const char* RangeName(std::int32_t v) { return v == 1 ? "FULL" : v == 2 ? "LEGAL" : "NONE"; }
const char* OotfName(std::int32_t v) { return v == 1 ? "Q-LOG3" : v == 2 ? "PQ" : "NONE"; }
const char* Flag(bool b) { return b ? "true" : "false"; }

// Adds a slash only where one is needed: "/out" and "/out/" with "a.mov" both give "/out/a.mov".
// An empty folder gives the bare name, not a path at the root.
std::wstring JoinPath(const std::wstring& folder, const std::wstring& name) {
  if (folder.empty()) return name;
  if (folder.back() == L'/') return folder + name;
  return folder + L"/" + name;
}

}  // namespace

RESULT CGraphTranscode::SetOption(const corvel::TRANSCODE_PARAM* param, const std::vector<std::shared_ptr<IFormat>>&) {
  if (param == nullptr) return rc::FAIL;
  m_colorParam = param->color_param;
  m_debayer = param->debayer;
  m_framing = param->framing;
  (void)SetDirectory(param->output_path);
  if (GetLogLevel() > 1) LogColorSettings();
  return rc::OK;
}

void CGraphTranscode::LogColorSettings() const {
  const ColorParam& c = m_colorParam;
  const auto w = [](const std::wstring& s) { return platform::os::WideToUtf8(s); };
  CRV_LOG2(3, "input_color         = %s", ColorName(c.input_color, true));
  CRV_LOG2(3, "input_gamma         = %s", GammaName(c.input_gamma));
  CRV_LOG2(3, "input_range         = %s", RangeName(c.input_range));
  CRV_LOG2(3, "input_invootf       = %s", OotfName(c.input_invootf));
  CRV_LOG2(3, "ict_color           = %s", ColorName(c.ict_color, false));
  CRV_LOG2(3, "ict_gain_enable     = %s", Flag(c.ict_gain_enable));
  CRV_LOG2(3, "ict_gain            = %2.7f %2.7f %2.7f", double(c.ict_gain0), double(c.ict_gain1), double(c.ict_gain2));
  CRV_LOG2(3, "ict_lut_enable      = %s", Flag(c.ict_lut_enable));
  CRV_LOG2(3, "ict_lut_name        = %s", w(c.ict_lut_name).c_str());
  CRV_LOG2(3, "ict_lut_data_enable = %s", Flag(c.ict_lut_data_enable));
  CRV_LOG2(3, "cdl_enable          = %s", Flag(c.cdl_enable));
  CRV_LOG2(3, "asc_cdl             = %2.7f %2.7f %2.7f", double(c.asc_cdl[0]), double(c.asc_cdl[1]),
           double(c.asc_cdl[2]));
  CRV_LOG2(3, "                    = %2.7f %2.7f %2.7f", double(c.asc_cdl[3]), double(c.asc_cdl[4]),
           double(c.asc_cdl[5]));
  CRV_LOG2(3, "                    = %2.7f %2.7f %2.7f", double(c.asc_cdl[6]), double(c.asc_cdl[7]),
           double(c.asc_cdl[8]));
  CRV_LOG2(3, "                    = %2.7f", double(c.asc_cdl[9]));
  CRV_LOG2(3, "oct_lut_enable      = %s", Flag(c.oct_lut_enable));
  CRV_LOG2(3, "oct_lut_name        = %s", w(c.oct_lut_name).c_str());
  CRV_LOG2(3, "hdr_enable          = %s", Flag(c.hdr_enable));
  CRV_LOG2(3, "hdr_in_name         = %s", w(c.hdr_in_name).c_str());
  CRV_LOG2(3, "hdr_yinv_name       = %s", w(c.hdr_yinv_name).c_str());
  CRV_LOG2(3, "hdr_out_name        = %s", w(c.hdr_out_name).c_str());
}

void CGraphTranscode::OpenVideoWriter(IFormat* writer, const corvel::TRANSCODE_PARAM& param) {
  WRITER_TARGET target;
  target.path = JoinPath(OutputFolder(), OutputFileName());
  target.firstNumber = param.start_number;
  (void)writer->Open(&param.video_param, &target);
  // The base name is read back from the writer after Open rather than cut from the output file
  // name here, so the CDL file is named the way the writer names its own output.
  m_videoBaseName.clear();
  (void)writer->GetBaseName(&m_videoBaseName);
  // Left empty when no export is asked for; CheckOutputFolder and ExportCDL both test for that.
  m_cdlFileName = param.export_cdl ? m_videoBaseName + L".cdl" : std::wstring();
}

void CGraphTranscode::OpenAudioWriter(IFormat* writer, const corvel::TRANSCODE_PARAM& param, IFormat* partner) {
  WRITER_TARGET target;
  // The partner must have been opened already, since its base name becomes the sound file's name:
  // with base name "shot01" in "/out" the target is "/out/shot01".
  if (partner != nullptr) {
    std::wstring base;
    (void)partner->GetBaseName(&base);
    target.path = JoinPath(OutputFolder(), base);
  } else {
    target.path = JoinPath(OutputFolder(), OutputFileName());
  }
  (void)writer->Open(&param.audio_param, &target);
}

RESULT CGraphTranscode::SetParamWithWriters(const corvel::TRANSCODE_RANGE* range,
                                            const corvel::TRANSCODE_OPTION* option,
                                            const std::vector<IFormat*>& writers) {
  CGraphBase::SetParam(range, option);
  // Null entries are skipped. The first failing writer ends the loop, so the writers after it stay
  // uninitialised and the folder is not checked.
  for (IFormat* writer : writers) {
    if (writer == nullptr) continue;
    const RESULT r = writer->Initialize(this);
    if (r != rc::OK) return r;
  }
  return CheckOutputFolder(writers);
}

RESULT CGraphTranscode::MoveIntoSubFolder(const std::vector<IFormat*>& writers) {
  const RESULT r = CreateDirectory();
  if (r != rc::OK) return r;
  // Writers took their folder when they were opened, so they must be told about the new one. This
  // runs only after CreateDirectory succeeds; on failure they keep the old folder.
  for (IFormat* writer : writers)
    if (writer != nullptr) writer->SetDirectory(OutputFolder());
  return rc::OK;
}

RESULT CGraphTranscode::CheckOutputFolder(const std::vector<IFormat*>& writers) {
  const corvel::TRANSCODE_OPTION option = Option();
  // The sub folder option wins over the duplication setting, and the old folder is then not
  // searched. Without it, duplication 1 accepts whatever is there, 0 refuses a match, and other
  // values move the job into a new folder, but only when a match is found.
  if (option.create_sub_folder) return MoveIntoSubFolder(writers);
  if (option.duplication == 1) return rc::OK;
  try {
    std::vector<std::wstring> entries;
    ListDirectory(OutputFolder(), &entries, "CGraphTranscode::SetOption", "Directory search");
    bool duplicate = false;
    for (const std::wstring& entry : entries) {
      const std::wstring name = EntryFileName(entry);
      // Each writer judges the name itself, because one writer may own many files, as with
      // numbered frames. The first match settles the question and ends both loops.
      for (IFormat* writer : writers) {
        if (writer != nullptr && writer->IsOutputFile(name)) {
          duplicate = true;
          break;
        }
      }
      // The CDL file belongs to no writer, so it is compared here. The match is exact, letter case
      // included.
      if (!duplicate && !m_cdlFileName.empty() && name == m_cdlFileName) duplicate = true;
      if (duplicate) break;
    }
    if (!duplicate) return rc::OK;
    if (option.duplication == 0) {
      CRV_LOG(1, "<CGraphTranscode::SetOption> <Find duplicate file>");
      return rc::ALREADY_EXISTS;
    }
    return MoveIntoSubFolder(writers);
  } catch (const std::exception&) {
    CRV_LOG(1, "<CGraphTranscode::SetOption> <File system error>");
    return rc::FAIL;
  }
}

RESULT CGraphTranscode::ExportCDL() {
  if (m_cdlFileName.empty()) return rc::OK;
  corvel::IClip* clip = GetClip();
  if (clip == nullptr) {
    CRV_LOG(1, "<CGrpahTranscode::ExportCDL> <Not initialized>");
    return rc::FAIL;
  }
  corvel::ColorCorrection cdl;
  // asc_cdl holds ten floats: slope in 0 to 2, offset in 3 to 5, power in 6 to 8 and saturation in
  // 9. For i = 1 the loop takes elements 1, 4 and 7. LogColorSettings prints the same order, one
  // group to a row.
  for (int i = 0; i < 3; ++i) {
    cdl.slope[i] = m_colorParam.asc_cdl[i];
    cdl.offset[i] = m_colorParam.asc_cdl[3 + i];
    cdl.power[i] = m_colorParam.asc_cdl[6 + i];
  }
  cdl.saturation = m_colorParam.asc_cdl[9];
  corvel::IClipMeta* meta = nullptr;
  if (clip->GetClipMeta(&meta) != rc::OK || meta == nullptr) {
    CRV_LOG(1, "<CGrpahTranscode::ExportCDL> <Cannot get ClipMeta>");
    return rc::FAIL;
  }
  // The folder is asked for now, so the file follows the job into a sub folder made by
  // CheckOutputFolder, while its name stays the one fixed when the video writer was opened.
  const std::wstring path = JoinPath(OutputFolder(), m_cdlFileName);
  corvel::IRawDevelopment* rawdev = nullptr;
  if (GetRawDevelopment(&rawdev) != rc::OK || rawdev == nullptr) {
    CRV_LOG(1, "<CGrpahTranscode::ExportCDL> <Cannot get RawDevelopment>");
    return rc::FAIL;
  }
  const RESULT r = rawdev->WriteAscCdl(path.c_str(), &cdl, nullptr);
  if (r != rc::OK) {
    CRV_LOG(1, "<CGrpahTranscode::ExportCDL> <Failed to export cdl>");
    return r;
  }
  return rc::OK;
}
