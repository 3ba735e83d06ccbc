// CGraphTranscode: the root of the transcode graphs. It keeps the job's
// colour, debayer and framing settings for the nodes and writers, opens the
// writers on the output folder, checks the output folder for files the job
// would overwrite (moving the job into a new sub folder when the option asks
// for it) and writes the ASC CDL file of the job's colour settings next to
// the output.
//
// The concrete graphs (GraphFamily.h) add their writers and nodes. All
// operations but Process and Cancel run on one thread at a time.
#pragma once

#include "pipeline/Graph.h"

#include <fendrel/ColorParam.h>
#include <fendrel/TranscodeParam.h>

#include <memory>
#include <string>
#include <vector>

class CGraphTranscode : public CGraphBase {
 public:
  CGraphTranscode() = default;

  // Copies the colour, debayer and framing settings, splits the output path
  // and logs the colour settings at level 2. 0, or 0x80000001 without a job.
  corvel::RESULT SetOption(const corvel::TRANSCODE_PARAM* param,
                           const std::vector<std::shared_ptr<IFormat>>& writers) override;
  // Writes "<video base name>.cdl" into the output folder when the job asked
  // for it (whatever cdl_enable says). 0, or the failure's code (logged).
  corvel::RESULT ExportCDL() override;

  const ColorParam* GetTranscodeParam() override { return &m_colorParam; }
  const corvel::DebayerSetting* GetDebayerSetting() override { return &m_debayer; }
  corvel::FramingSetting* GetFramingSetting() override { return &m_framing; }

  // The duplicate check: 0, 0x82000011 when a file of the job exists and the
  // option says fail, 0x80000001 when a sub folder cannot be made or the
  // file system fails. Hands a new sub folder to every writer.
  corvel::RESULT CheckOutputFolder(const std::vector<IFormat*>& writers);

  const std::wstring& CdlFileName() const { return m_cdlFileName; }

 protected:
  // Opens the video writer on the output folder and the output file name and
  // takes its base name (the CDL file name follows from it).
  void OpenVideoWriter(IFormat* writer, const corvel::TRANSCODE_PARAM& param);
  // Opens the audio writer on the output folder and the partner's base name,
  // or the output file name without a partner.
  void OpenAudioWriter(IFormat* writer, const corvel::TRANSCODE_PARAM& param, IFormat* partner);
  // SetParam of the transcode graphs: the range, then each writer's
  // Initialize in order, then the duplicate check.
  corvel::RESULT SetParamWithWriters(const corvel::TRANSCODE_RANGE* range, const corvel::TRANSCODE_OPTION* option,
                                     const std::vector<IFormat*>& writers);

 private:
  corvel::RESULT MoveIntoSubFolder(const std::vector<IFormat*>& writers);
  void LogColorSettings() const;

  ColorParam m_colorParam;
  corvel::DebayerSetting m_debayer;
  corvel::FramingSetting m_framing;
  std::wstring m_cdlFileName;
  std::wstring m_videoBaseName;
};
