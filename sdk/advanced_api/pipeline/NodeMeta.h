// CNodeMeta: the only node of the metadata graph. It writes one tab-separated
// table (CR LF line ends) with a row per frame of an MXF clip's per-frame
// metadata:
//   mode 0  Cooke /i lens data        one byte per character ("?" above U+00FF)
//   mode 1  camera tilt and roll      one byte per character
//   mode 2  every display item        UTF-8
// In modes 0 and 1 the MXF kit's random reader reads each frame and calls
// back CookeMetaHandler, which decodes the ANC acquisition metadata and the
// system item's time code; mode 2 reads each frame through CMxfMeta and the
// clip's NRT metadata object.
//
// The table is written to a temporary file beside the output and renamed
// onto the output name after the last frame, so a cancelled or failed job
// leaves nothing under that name. The header precedes the first row
// written; every row has the header's columns. A tab or line break inside a
// value is written as a space.
//
// Everything runs on the executor's worker thread; SetOutputPath and
// SetCsvMode come before Initialize on the preparing thread.
#pragma once

#include "pipeline/Graph.h"

#include "grvn/KLVHandlers.h"
#include "grvn/KLVKey.h"

#include <boost/any.hpp>

#include <array>
#include <cstdint>
#include <fstream>
#include <istream>
#include <map>
#include <memory>
#include <string>

class CMxfMeta;
class CNrtMeta;
class GRVNRandomReader;
class GRVNMasterMetadata;
class MXFAcquisitionMetadataModelParser;

// The table file: a temporary file beside the target, published by rename.
class CCsvOutput {
 public:
  CCsvOutput() = default;
  ~CCsvOutput();
  CCsvOutput(const CCsvOutput&) = delete;
  CCsvOutput& operator=(const CCsvOutput&) = delete;

  // Creates the temporary file; false when it cannot be created.
  bool Open(const std::wstring& target);
  // Writes and flushes; false (and failed from then on) when the write fails.
  bool Write(const std::string& bytes);
  bool Failed() const { return m_failed; }
  bool IsOpen() const { return m_stream.is_open(); }
  // Closes the file and renames it onto the target; false when the close or
  // the rename fails (the temporary file is then removed).
  bool Publish();
  // Closes and removes the temporary file unless it was published.
  void Discard();

 private:
  std::ofstream m_stream;
  std::string m_tempPath;
  std::string m_targetPath;
  bool m_failed = false;
  bool m_published = false;
};

// Text of a table cell: tabs and line breaks become spaces; Latin1Cell
// writes each character as one byte and "?" above U+00FF, Utf8Cell encodes
// UTF-8.
std::string Latin1Cell(const std::wstring& text);
std::string Utf8Cell(const std::wstring& text);

class CookeMetaHandler : public GRVNDefaultHandler {
 public:
  // Opens the table on the output path (see IsOpen).
  CookeMetaHandler(const std::wstring& outputPath, std::uint32_t mode);

  void model(const std::shared_ptr<MetadataRoot>& root) override;
  void systemElement(const KLVKey& key, const std::uint8_t* data, std::size_t length) override;
  bool filter(const KLVKey& key) override;
  void dataElement(const std::uint8_t* data, std::size_t length) override;

  bool IsOpen() const { return m_output.IsOpen(); }
  bool WriteFailed() const { return m_output.Failed(); }
  bool Publish() { return m_output.Publish(); }
  void Discard() { m_output.Discard(); }

  // The row time code of the kept time stamp at the clip's edit rate
  // (HH:MM:SS:FF, "." before FF for drop frame). Throws for a BCD digit
  // above 9.
  std::string TimecodeText() const;

 private:
  using LensRow = std::map<int, std::wstring>;
  void WriteRow(const LensRow& row, const std::string& timecode);
  void DecodeCooke(const class UserDefinedAcquisitionMetadata& set, LensRow& row);
  void DecodePosture(const class UserDefinedAcquisitionMetadata& set, LensRow& row);

  CCsvOutput m_output;
  std::uint64_t m_rowCounter = 1;
  std::uint32_t m_mode = 1;
  bool m_millimetres = true;
  bool m_headerWritten = false;
  std::array<std::uint8_t, 17> m_timeStamp{};
  std::shared_ptr<GRVNMasterMetadata> m_master;
  std::shared_ptr<MXFAcquisitionMetadataModelParser> m_parser;
  KLVKey m_elementKey;  // the key of the element being delivered
};

class CNodeMeta : public CNodeBase {
 public:
  CNodeMeta();
  ~CNodeMeta() override;
  CNodeMeta(const CNodeMeta&) = delete;
  CNodeMeta& operator=(const CNodeMeta&) = delete;

  void SetOutputPath(const std::wstring& path) { m_outputPath = path; }
  // The job's video parameter: empty gives mode 1, a CSV_MODE its value; a
  // holder of another type (or a mode above 2) gives mode 1 and a log line.
  void SetCsvMode(const boost::any* parameter);

  corvel::RESULT Initialize(IGraphProperty* property) override;
  corvel::RESULT Finalize() override;
  corvel::RESULT Process(const std::uint64_t* frame) override;
  void Cancel() override {}
  bool GetFormat(VideoFrameFormat*) override { return true; }
  bool NegotiateFormat(VideoFrameFormat*) override { return true; }
  bool SetFormat(const VideoFrameFormat*) override { return true; }

  std::uint32_t Mode() const { return m_mode; }
  const std::wstring& OutputPath() const { return m_outputPath; }

 private:
  corvel::RESULT ProcessAll(std::uint64_t index);
  corvel::RESULT AfterFrame(std::uint64_t index, bool writeFailed);
  void Release();

  std::uint32_t m_mode = 1;
  std::wstring m_outputPath;
  corvel::IClip* m_clip = nullptr;
  std::wstring m_clipPath;
  std::uint64_t m_firstFrame = 0;
  std::uint64_t m_frameCount = 0;
  // Modes 0 and 1.
  std::shared_ptr<std::istream> m_input;
  std::shared_ptr<CookeMetaHandler> m_handler;
  std::shared_ptr<GRVNRandomReader> m_reader;
  // Mode 2.
  std::shared_ptr<CMxfMeta> m_mxfMeta;
  std::shared_ptr<CNrtMeta> m_nrt;
  std::unique_ptr<CCsvOutput> m_output;
  std::uint32_t m_startFrame = 0;  // the clip's start time code
  std::uint32_t m_startMode = 0;
  std::vector<std::string> m_columns;  // the header's names once written
  bool m_headerWritten = false;
};
