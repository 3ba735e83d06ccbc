// CNodeTrim: the only node of the trim graph. It copies a frame range of an
// MXF camera clip into a new MXF file without decoding anything: one edit
// unit of the range per graph frame, read by the MXF kit source
// GRVNK90Source and written by the kit's driver through the writer filters
// the clip's essence asks for; after the last frame it writes the new file's
// NRT sidecar ("<stem>M01.xml" beside it).
//
// A failed or cancelled job leaves what was written of the new file on disk
// (the node deletes no file) and names it to the unfinished-output query.
// Initialize, Process and Finalize run on the executor's worker thread, one
// call at a time; SetTrimParam and SetOutputPath before them on the thread
// that prepares the job.
#pragma once

#include "pipeline/Graph.h"

#include <boost/any.hpp>

#include <atomic>
#include <cstdint>
#include <exception>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>

class GRVNK90Source;
class GRVNWriter;
class GRVNDriver;

class CNodeTrim : public CNodeBase {
 public:
  CNodeTrim();
  ~CNodeTrim() override;
  CNodeTrim(const CNodeTrim&) = delete;
  CNodeTrim& operator=(const CNodeTrim&) = delete;

  // The output file's full path; the sidecar is its folder joined with its
  // stem followed by "M01.xml".
  void SetOutputPath(const std::wstring& path);
  // Copies nrt_slot, frame_mode and regen_mode when the parameter holds a
  // corvel::ParamTrim; otherwise keeps the values it has.
  void SetTrimParam(const boost::any* parameter);

  // 0, or 0x80000001 (logged) when the clip is missing, the output names the
  // input file or the copy cannot be set up.
  corvel::RESULT Initialize(IGraphProperty* property) override;
  // Copies one edit unit; after the last frame finishes the file and writes
  // the sidecar. 0, or 0x80000001 (logged) on a failure.
  corvel::RESULT Process(const std::uint64_t* frame) override;
  // Releases the streams, the source and the kit's writer and driver, and
  // removes the clip's saved NRT record when it is still there.
  corvel::RESULT Finalize() override;
  void Cancel() override {}
  // The output file from its opening until it is finished.
  void GetUnfinishedOutput(std::vector<std::wstring>* paths) override;
  // Why the output file could not be made.
  void GetFailureCause(std::vector<std::wstring>* causes) override { m_failureCause.AppendTo(causes); }

  corvel::RESULT GenerateXML();

  const std::wstring& OutputPath() const { return m_outputPath; }
  const std::wstring& SidecarPath() const { return m_sidecarPath; }
  std::int32_t NrtSlot() const { return m_nrtSlot; }
  std::uint32_t FrameMode() const { return m_frameMode; }
  std::uint32_t RegenMode() const { return m_regenMode; }

 private:
  void Release();
  // Records why the copy stopped when the clip file is what failed (it ends
  // early or cannot be read); an output that cannot be written is told by
  // the graph's look at its folder.
  void NoteSourceFailure(const std::exception& e, std::uint64_t frame);

  std::uint32_t m_frameCount = 0;
  std::wstring m_clipPath;
  std::uint64_t m_startFrame = 0;  // the range's first frame in the clip
  std::wstring m_outputPath;
  std::wstring m_sidecarPath;
  std::shared_ptr<std::ifstream> m_input;
  std::shared_ptr<std::ofstream> m_output;
  std::shared_ptr<GRVNK90Source> m_source;
  std::shared_ptr<GRVNWriter> m_writer;
  std::shared_ptr<GRVNDriver> m_driver;
  corvel::IClip* m_clip = nullptr;
  std::int32_t m_nrtSlot = -1;
  std::uint32_t m_frameMode = 0;
  std::uint32_t m_regenMode = 0;

  // The output begun and not finished, for the unfinished-output query,
  // which may come from another thread.
  std::mutex m_outputStateMutex;
  FailureCause m_failureCause;
  bool m_outputBegun = false;
  bool m_outputFinished = false;
};
