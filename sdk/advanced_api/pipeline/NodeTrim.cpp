/*
 * Copies a clip's frame range into a new MXF file as a pipeline of kit objects. Initialize opens
 * both streams, prepares the source on the input and wraps the kit's writer on the output in the
 * filters the essence calls for. Process, called in order from frame 0, moves one edit unit from
 * source to writer through the driver; on the last frame it finishes and flushes the file, then
 * GenerateXML reads that file back to write the sidecar. Exceptions end as result codes, with the
 * cause kept in m_failureCause. Finalize releases the objects and clears a leftover NRT slot.
 */
#include "pipeline/NodeTrim.h"

#include <fendrel/Clip.h>
#include <fendrel/Log.h>
#include <fendrel/ResultCodes.h>
#include <fendrel/Timecode.h>
#include <fendrel/TranscodeParam.h>

#include "base/PathUtils.h"
#include "metadata/WriterFilters.h"
#include "mxf/MxfMeta.h"
#include "mxf/MxfReadFailure.h"
#include "nrt/NrtMeta.h"
#include "pipeline/K90RawMxfSource.h"

#include "grvn/Driver.h"
#include "grvn/Writer.h"
#include "platform/os/Text.h"

#include <boost/filesystem.hpp>

#include <cerrno>
#include <exception>
#include <ios>

namespace rc = corvel::rc;
using platform::os::Utf8ToWide;
using platform::os::WideToUtf8;

namespace {

boost::filesystem::path ToPath(const std::wstring& path) { return boost::filesystem::path(WideToUtf8(path)); }

}  // namespace

CNodeTrim::CNodeTrim() = default;

CNodeTrim::~CNodeTrim() { Release(); }

void CNodeTrim::SetOutputPath(const std::wstring& path) {
  m_outputPath = path;
  const boost::filesystem::path p = ToPath(path);
  // stem() drops the last extension alone: /out/A001.mxf gives /out/A001M01.xml, and
  // /out/A001.v2.mxf gives /out/A001.v2M01.xml.
  m_sidecarPath = Utf8ToWide((p.parent_path() / (p.stem().string() + "M01.xml")).string());
}

void CNodeTrim::SetTrimParam(const boost::any* parameter) {
  if (parameter == nullptr) return;
  // The pointer form of any_cast answers null for another held type instead of throwing, so a
  // foreign parameter is passed over.
  if (const auto* trim = boost::any_cast<corvel::ParamTrim>(parameter)) {
    m_nrtSlot = trim->nrt_slot;
    m_frameMode = trim->frame_mode;
    m_regenMode = trim->regen_mode;
  }
}

corvel::RESULT CNodeTrim::Initialize(IGraphProperty* property) {
  m_clip = property != nullptr ? property->GetClip() : nullptr;
  if (m_clip == nullptr) {
    CRV_LOG(1, "<CNodeTrim::Initialize> <Cannot get Clip>");
    return rc::FAIL;
  }
  std::wstring clipPath;
  m_clip->GetClipPath(&clipPath);
  m_clipPath = clipPath;
  m_startFrame = property->GetStartFrame();
  m_frameCount = property->GetFrameCount();

  // The same file under another spelling (or through a hard link) is the same file.
  boost::system::error_code error;
  // This has to come before the output is opened: opening with trunc would empty the clip if both
  // names led to one file.
  const bool same = boost::filesystem::equivalent(ToPath(clipPath), ToPath(m_outputPath), error);
  if (error) {
    CRV_LOG(1, "<CNodeTrim::Initialize> <File system error>");
    return rc::FAIL;
  }
  if (same) {
    CRV_LOG(1, "<CNodeTrim::Initialize> <Cannot overwrite input file>");
    return rc::FAIL;
  }

  try {
    m_input = std::make_shared<std::ifstream>(ToPath(clipPath).string(), std::ios::binary);
    // Cleared right before the open, so that the errno turned into the folder's failure text does
    // not stem from an earlier call.
    errno = 0;
    m_output = std::make_shared<std::ofstream>(ToPath(m_outputPath).string(), std::ios::binary | std::ios::trunc);
    if (!*m_output) m_failureCause.Set(OutputFolderFailureText(FolderOfPathText(m_outputPath), errno));
    // The output counts as begun once its stream is open, so GetUnfinishedOutput does not name a
    // file that could not be opened.
    if (*m_output) {
      std::lock_guard lock(m_outputStateMutex);
      m_outputBegun = true;
      m_outputFinished = false;
    }
    m_source = std::make_shared<GRVNK90Source>(m_input, property->GetStartFrame(), m_frameCount, m_frameMode,
                                               m_regenMode);
    m_source->Prepare();
    std::shared_ptr<GRVNWriter> writer = createGRVNWriter(m_output);
    m_source->BuildNrtXml();
    // Other essence goes through the plain writer. Here each filter wraps the writer passed to it
    // last, so without pokeXml() the driver's calls meet the pre-index rewriter first, then the
    // footer offset rewriter, then the plain writer.
    if (m_source->IsRecordingCodecEssence()) {
      if (m_source->pokeXml()) {
        writer = std::make_shared<XMLPoker>(m_source->getMetadata()->getNRTDescriptiveMetadata(), m_output, writer);
      } else {
        writer = std::make_shared<GRVNFooterPartitionOffsetRewriter>(m_output, writer);
        writer = std::make_shared<GRVNPreIndexRewriter>(m_source->GetDriverConfiguration(), m_output, writer);
      }
    }
    // The finished chain is only kept here; Process attaches it to the driver at frame 0.
    m_writer = writer;
    m_driver = createGRVNDriver(m_source, m_source->GetDriverConfiguration());
    return rc::OK;
  } catch (const std::ios_base::failure& e) {
    CRV_LOG(1, "<CNoedTirm::Initialize> I/O Error %s", e.what());
    // A bad output stream has already set the folder's text as the cause, so the clip is named
    // only while the output is absent or good.
    if (!m_output || *m_output) m_failureCause.Set(m_clipPath + L": " + Utf8ToWide(mxfread::FailureText(e)));
  } catch (const std::exception& e) {
    CRV_LOG(1, "<CNoedTirm::Initialize> Exception %s", e.what());
    if (!m_output || *m_output) m_failureCause.Set(m_clipPath + L": " + Utf8ToWide(mxfread::FailureText(e)));
  } catch (...) {
    CRV_LOG(1, "<CNodeTrim::Initialize> <Unknown exception ended the initialisation>");
  }
  return rc::FAIL;
}

void CNodeTrim::NoteSourceFailure(const std::exception& e, std::uint64_t frame) {
  if (m_output && !*m_output) return;  // the output failed: its folder says why
  // The index is the clip's, not the job's: with a range starting at 100, a failure on graph frame
  // 2 is told as frame index 102.
  m_failureCause.Set(m_clipPath + L": frame index " + std::to_wstring(m_startFrame + frame) + L": " +
                     Utf8ToWide(mxfread::FailureText(e)));
}

corvel::RESULT CNodeTrim::Process(const std::uint64_t* frame) {
  try {
    if (frame == nullptr || !m_driver || !m_source) {
      CRV_LOG(1, "<CNodeTrim::Process> <Not initialized>");
      return rc::FAIL;
    }
    if (*frame == 0) m_driver->attachWriter(m_writer);
    if (m_source->nextEditUnit()) m_driver->writeEditUnit();
    // The test for zero matters because the count is unsigned: 0 - 1 would wrap to 4294967295.
    // With 50 frames the last index is 49.
    if (m_frameCount != 0 && *frame == m_frameCount - 1) {
      m_driver->finishFile();
      // Buffered bytes may fail to reach the disk only now, for example when it is full, so the
      // stream is tested after the flush and before the file counts as finished.
      m_output->flush();
      if (!*m_output) throw std::ios_base::failure("flush of the output file failed");
      {
        // Set before the sidecar is written: if GenerateXML fails, the MXF file itself is complete
        // and is not listed as unfinished.
        std::lock_guard lock(m_outputStateMutex);
        m_outputFinished = true;
      }
      return GenerateXML();
    }
    return rc::OK;
  } catch (const std::ios_base::failure& e) {
    CRV_LOG(1, "<CNoedTrim::Process> I/O Error %s", e.what());
    if (frame != nullptr) NoteSourceFailure(e, *frame);
  } catch (const std::exception& e) {
    CRV_LOG(1, "<CNoedTrim::Process> Exception %s", e.what());
    if (frame != nullptr) NoteSourceFailure(e, *frame);
  } catch (...) {
    CRV_LOG(1, "<CNoedTrim::Process> Unknown Exception");
  }
  return rc::FAIL;
}

corvel::RESULT CNodeTrim::GenerateXML() {
  if (m_clip == nullptr) {
    CRV_LOG(1, "<CNodeTrim::GenerateXML> <Cannot get Clip>");
    return rc::FAIL;
  }
  corvel::IClipMeta* meta = nullptr;
  const corvel::RESULT got = m_clip->GetClipMeta(&meta);
  if (got < 0) {
    CRV_LOG(1, "<CNodeTrim::GenerateXML> <Cannot get ClipMeta>");
    return got;
  }
  if (meta == nullptr) {
    CRV_LOG(1, "<CNodeTrim::GenerateXML> <Cannot get ClipMeta>");
    return rc::FAIL;
  }
  corvel::CTimecode duration;
  meta->GetDurationTimecode(&duration);
  const std::int64_t sourceDuration = duration.GetFrame();

  CMxfMeta mxf;
  if (mxf.ReadMeta(m_outputPath, 0) == 0 || !mxf.m_metadata) {
    CRV_LOG(1, "<CNodeTrim::GenerateXML> <Cannot read Meta>");
    return rc::FAIL;
  }
  // A clip of 240 frames cut to 48 gives true, a copy of its whole length gives false; the sidecar
  // writer receives this as its last argument.
  const bool changed = sourceDuration != mxf.m_metadata->getDuration();
  CNrtMeta nrt;
  if (!nrt.Write(m_sidecarPath, &mxf, changed)) {
    CRV_LOG(1, "<CNodeTrim::GenerateXML> <Cannot write xml file>");
    return rc::WRITE_FAILED;
  }
  // -1 stands for no saved record. Otherwise the record is taken out into a throwaway structure; a
  // failure is just logged, as both files are already written.
  if (m_nrtSlot != -1) {
    auto dropped = std::make_unique<corvel::CLIP_INFO>();
    if (meta->RestoreClipInfo(m_nrtSlot, dropped.get()) < 0)
      CRV_LOG(3, "<CNodeTrim::GenerateXML> <Cannot load NRTXMLData>");
  }
  return rc::OK;
}

void CNodeTrim::Release() {
  // The driver goes first: an unfinished output gets its header settled
  // while its stream is open.
  m_driver.reset();
  // The writer and the source were built on the two streams, so they are let go before them.
  m_writer.reset();
  m_source.reset();
  m_output.reset();
  m_input.reset();
}

corvel::RESULT CNodeTrim::Finalize() {
  // Comes before the early returns below, so the streams are closed even when the clip or its
  // metadata is missing.
  Release();
  if (m_nrtSlot == -1) return rc::OK;
  if (m_clip == nullptr) {
    CRV_LOG(1, "<CNodeTrim::Finalize> <Cannot get Clip>");
    return rc::FAIL;
  }
  corvel::IClipMeta* meta = nullptr;
  const corvel::RESULT got = m_clip->GetClipMeta(&meta);
  if (got < 0) {
    CRV_LOG(1, "<CNodeTrim::Finalize> <Cannot get ClipMeta>");
    return got;
  }
  if (meta == nullptr) {
    CRV_LOG(1, "<CNodeTrim::Finalize> <Cannot get ClipMeta>");
    return rc::FAIL;
  }
  auto dropped = std::make_unique<corvel::CLIP_INFO>();
  // Success means that the record was still in its slot, as when the job stopped before
  // GenerateXML could take it out.
  if (meta->RestoreClipInfo(m_nrtSlot, dropped.get()) >= 0)
    CRV_LOG2(3, "<CNodeTrim::Finalize> <Pop an unnecessary NRTXMLData>");
  return rc::OK;
}

void CNodeTrim::GetUnfinishedOutput(std::vector<std::wstring>* paths) {
  if (paths == nullptr) return;
  std::lock_guard lock(m_outputStateMutex);
  // The flags outlive Release, so a stopped job's output is still named after Finalize.
  if (m_outputBegun && !m_outputFinished) paths->push_back(m_outputPath);
}
