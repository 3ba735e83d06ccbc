// Installs fake writer and graph factories in the transcoder's registries
// for the life of the object, and records what the transcoder asked for.
//
//   testsupport::FakeFactories fakes;
//   fakes.AddVideoWriter(6, 3);                 // format id 6 makes a kind-3 writer
//   fakes.AddAudioWriter(0x100);                // kind 2
//   fakes.AllGraphs(script);                    // every class makes a ScriptedGraph
//   ... CTranscoder::Prepare ... fakes.Created() == {"CGraphTranscode_Raw_Va"}
#pragma once

#include "pipeline/TranscodeRegistry.h"
#include "transcode/RecordingWriter.h"
#include "transcode/ScriptedGraph.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace testsupport {

class FakeFactories {
 public:
  FakeFactories() { SetTranscodeFactoriesForTest(&m_factories); }
  ~FakeFactories() { SetTranscodeFactoriesForTest(nullptr); }
  FakeFactories(const FakeFactories&) = delete;
  FakeFactories& operator=(const FakeFactories&) = delete;

  // Factories are changed before the transcoder uses them, never meanwhile.
  void AddVideoWriter(std::uint64_t id, std::uint32_t kind, WriterScript script = {}) {
    script.kind = kind;
    m_factories.videoWriters[id] = [this, script]() -> std::unique_ptr<IFormat> {
      ++videoMade;
      if (script.kind == 3) return std::make_unique<RecordingVideoAudioWriter>(script, writerRecord);
      return std::make_unique<RecordingVideoWriter>(script, writerRecord);
    };
  }
  void AddAudioWriter(std::uint64_t id, WriterScript script = {}) {
    m_factories.audioWriters[id] = [this, script]() -> std::unique_ptr<IFormat> {
      ++audioMade;
      return std::make_unique<RecordingAudioWriter>(script, audioRecord);
    };
  }
  // A factory that cannot make its writer.
  void AddNullVideoWriter(std::uint64_t id) {
    m_factories.videoWriters[id] = []() -> std::unique_ptr<IFormat> { return nullptr; };
  }
  void AddGraph(GraphClass c, GraphScript script = {}) {
    m_factories.graphs[c] = [this, c, script]() -> std::unique_ptr<IGraph> {
      {
        std::lock_guard lock(m_mutex);
        m_created.push_back(GraphClassName(c));
      }
      return std::make_unique<ScriptedGraph>(script, graphRecord);
    };
  }
  void AllGraphs(const GraphScript& script = {}) {
    for (std::uint32_t c = 0; c <= static_cast<std::uint32_t>(GraphClass::Meta); ++c)
      AddGraph(static_cast<GraphClass>(c), script);
  }

  // The engine's own graph classes in place of scripted graphs.
  void RealGraphs() { m_factories.graphs = TranscodeGraphFactories(); }

  std::vector<std::string> Created() {
    std::lock_guard lock(m_mutex);
    return m_created;
  }

  std::atomic<int> videoMade{0};  // writers the factories made
  std::atomic<int> audioMade{0};
  // Shared by every graph / writer these factories make.
  std::shared_ptr<GraphRecord> graphRecord = std::make_shared<GraphRecord>();
  std::shared_ptr<WriterRecord> writerRecord = std::make_shared<WriterRecord>();
  std::shared_ptr<WriterRecord> audioRecord = std::make_shared<WriterRecord>();

 private:
  TranscodeFactories m_factories;
  std::mutex m_mutex;
  std::vector<std::string> m_created;
};

}  // namespace testsupport
