// CFormatProres: the writer behind format id 5. It takes its parameters,
// names one output file with the extension ".mov" and answers the graph's
// queries, but writes nothing: every Process fails with 0x80000001, so a
// ProRes job prepares and starts and fails at its first frame, with no file.
#pragma once

#include <fendrel/TranscodeParam.h>
#include <fendrel/Transcoder.h>
#include "pipeline/Format.h"
#include "pipeline/Graph.h"

#include <cstdint>
#include <memory>
#include <string>

class CFormatProres : public IFormatVA {
 public:
  // Copies a held corvel::ParamProres (anything else keeps the defaults);
  // a `profile` outside 0-5 refuses the whole record with 0x82000002 and
  // keeps the defaults. Then picks the wanted format and names the output:
  // the target's folder, the name before its number field and ".mov" ("%"
  // without a following 'd': 0x82000002, the target path as it is).
  corvel::RESULT Open(const boost::any* param, const WRITER_TARGET* target) override;
  // 0x80000001 without a clip or clip metadata, or when a query of the clip
  // fails (frame mode, start time code, audio channels and tracks, path,
  // clip information).
  corvel::RESULT Initialize(IGraphProperty* property) override;
  corvel::RESULT GetFrameSize(std::uint64_t* bytes) override;  // 0; 0x80000001 for null
  // Always 0x80000001; no file is created.
  corvel::RESULT Process(const std::uint64_t& frame, std::vector<IBuf*> buffers) override;
  corvel::RESULT Close() override;  // 0
  // The output file name without folder and extension.
  corvel::RESULT GetBaseName(std::wstring* name) override;
  corvel::RESULT SetDirectory(const std::wstring& folder) override;
  // True only for the output file name itself.
  bool IsOutputFile(const std::wstring& name) override;
  std::uint32_t GetKind() override;           // 3
  std::uint32_t GetParallelCount() override;  // 1
  void GetUnfinishedOutput(std::vector<std::wstring>* paths) override;  // none
  corvel::RESULT GetVideoFormat(VideoFrameFormat* format) override;
  corvel::RESULT Reserved() override;  // 0
  corvel::RESULT SetVideoFormat(const VideoFrameFormat* format) override;  // does nothing

  const std::wstring& OutputPath() const { return outputPath; }
  int FormatIndex() const { return formatIndex; }
  const corvel::ParamProres& Parameters() const { return param; }

 private:
  void ChooseFormat();

  std::wstring outputPath;
  corvel::ParamProres param{1920, 1080, 0, 0, false};
  int formatIndex = 2;
  VideoFrameFormat wanted;
  corvel::TRANSCODE_OPTION option;
  std::int64_t frameCount = 0;
};

std::unique_ptr<IFormat> CreateFormatProres();
