// The graphs of one node that write one output file: CGraphTrim (a frame
// range of an MXF camera clip copied into a new MXF file, video format id
// 0x10000) and CGraphMeta (the metadata CSV table, 0x20000). Neither has
// writers, edges, colour settings or a CDL file. SetParam applies the output
// folder policy to the one output file name (letter case matters; a folder
// of that name counts too) and then gives the node its path.
#pragma once

#include "pipeline/Graph.h"
#include "pipeline/NodeMeta.h"
#include "pipeline/NodeTrim.h"

#include <memory>
#include <vector>

class CGraphSingleOutput : public CGraphBase {
 public:
  corvel::RESULT SetParam(const corvel::TRANSCODE_RANGE* range, const corvel::TRANSCODE_OPTION* option) override;
  corvel::RESULT Create() override;

 protected:
  explicit CGraphSingleOutput(const char* setParamName) : m_setParamName(setParamName) {}
  virtual INode* Node() = 0;
  virtual void SetNodePath(const std::wstring& path) = 0;

 private:
  const char* m_setParamName;  // "CGraphTrim::SetParam", "CGraphMeta::SetParam"
};

class CGraphTrim : public CGraphSingleOutput {
 public:
  CGraphTrim() : CGraphSingleOutput("CGraphTrim::SetParam") {}
  // Splits the output path and hands the job's ParamTrim to the node.
  corvel::RESULT SetOption(const corvel::TRANSCODE_PARAM* param,
                           const std::vector<std::shared_ptr<IFormat>>& writers) override;
  CNodeTrim& TrimNode() { return m_node; }

 protected:
  INode* Node() override { return &m_node; }
  void SetNodePath(const std::wstring& path) override { m_node.SetOutputPath(path); }

 private:
  CNodeTrim m_node;
};

class CGraphMeta : public CGraphSingleOutput {
 public:
  CGraphMeta() : CGraphSingleOutput("CGraphMeta::SetParam") {}
  // Splits the output path and hands the job's CSV_MODE to the node.
  corvel::RESULT SetOption(const corvel::TRANSCODE_PARAM* param,
                           const std::vector<std::shared_ptr<IFormat>>& writers) override;
  CNodeMeta& MetaNode() { return m_node; }

 protected:
  INode* Node() override { return &m_node; }
  void SetNodePath(const std::wstring& path) override { m_node.SetOutputPath(path); }

 private:
  CNodeMeta m_node;
};

// Factories: a new graph, or null when it cannot be made.
std::unique_ptr<IGraph> CreateGraphTrim();
std::unique_ptr<IGraph> CreateGraphMeta();
