/*
 * Carries a job with one node and one output file from its settings to a node that is ready to
 * run. SetOption splits the output path and hands the node its settings; it must come before
 * SetParam, which reads the resulting folder and file name. SetParam settles which folder is used
 * and gives the node the full path, and Create adds the node and initialises it.
 */
#include "pipeline/GraphSingle.h"

#include <fendrel/Log.h>
#include "pipeline/OutputFolder.h"

#include <exception>
#include <new>

using corvel::RESULT;
namespace rc = corvel::rc;

RESULT CGraphSingleOutput::SetParam(const corvel::TRANSCODE_RANGE* range, const corvel::TRANSCODE_OPTION* option) {
  CGraphBase::SetParam(range, option);
  const corvel::TRANSCODE_OPTION o = Option();
  // A requested sub folder makes the duplicate search needless. Otherwise duplication 1 skips the
  // search, 0 fails on a match, and other values move the job into a new folder.
  if (o.create_sub_folder) {
    const RESULT r = CreateDirectory();
    if (r != rc::OK) return r;
  } else if (o.duplication != 1) {
    try {
      std::vector<std::wstring> entries;
      ListDirectory(OutputFolder(), &entries, m_setParamName, "Directory search");
      bool duplicate = false;
      for (const std::wstring& entry : entries) duplicate = duplicate || EntryFileName(entry) == OutputFileName();
      if (duplicate) {
        if (o.duplication == 0) {
          CRV_LOG(1, "<%s> <Find duplicate file>", m_setParamName);
          return rc::ALREADY_EXISTS;
        }
        const RESULT r = CreateDirectory();
        if (r != rc::OK) return r;
      }
    } catch (const std::exception&) {
      CRV_LOG(1, "<%s> <File system error>", m_setParamName);
      return rc::FAIL;
    }
  }
  // The folder is read here, after CreateDirectory may have changed it.
  std::wstring path = OutputFolder();
  if (!path.empty() && path.back() != L'/') path += L'/';
  SetNodePath(path + OutputFileName());
  return rc::OK;
}

RESULT CGraphSingleOutput::Create() {
  AddNode(Node());
  return InitNodes();
}

RESULT CGraphTrim::SetOption(const corvel::TRANSCODE_PARAM* param, const std::vector<std::shared_ptr<IFormat>>&) {
  if (param == nullptr) return rc::FAIL;
  (void)SetDirectory(param->output_path);
  m_node.SetTrimParam(&param->video_param);
  return rc::OK;
}

RESULT CGraphMeta::SetOption(const corvel::TRANSCODE_PARAM* param, const std::vector<std::shared_ptr<IFormat>>&) {
  if (param == nullptr) return rc::FAIL;
  (void)SetDirectory(param->output_path);
  m_node.SetCsvMode(&param->video_param);
  return rc::OK;
}

std::unique_ptr<IGraph> CreateGraphTrim() { return std::unique_ptr<IGraph>(new (std::nothrow) CGraphTrim()); }
std::unique_ptr<IGraph> CreateGraphMeta() { return std::unique_ptr<IGraph>(new (std::nothrow) CGraphMeta()); }
