/*
 * Turns numeric codec types and writer kinds into graph classes through constant lookup tables,
 * and holds the factories that build writers and graphs. A codec type first goes through
 * SourceKindOf; its result becomes the source field of a GraphKey, which GraphClassOf resolves.
 * The factory registry is assembled on the first ActiveTranscodeFactories call that finds no test
 * object, so the writer table source has to be set before that call.
 */
#include "pipeline/TranscodeRegistry.h"

#include "pipeline/Format.h"
#include "pipeline/Graph.h"

#include <atomic>

namespace {

std::atomic<WriterTableSource> g_writerTableSource{nullptr};
std::atomic<const TranscodeFactories*> g_testFactories{nullptr};

// Source kind by codec type.
const std::map<std::uint32_t, SOURCE_KIND>& SourceKinds() {
  static const std::map<std::uint32_t, SOURCE_KIND> table = {
      {5, SOURCE_KIND_RAW},     {6, SOURCE_KIND_RAW},     {7, SOURCE_KIND_RAW},   {8, SOURCE_KIND_RAW},
      {11, SOURCE_KIND_RAW},    {12, SOURCE_KIND_RAW},    {13, SOURCE_KIND_RAW},  {14, SOURCE_KIND_RAW},
      {15, SOURCE_KIND_RAW},    {16, SOURCE_KIND_RAW},    {17, SOURCE_KIND_RAW},  {9, SOURCE_KIND_CODEC},
      {10, SOURCE_KIND_CODEC},  {20, SOURCE_KIND_SEQ},    {21, SOURCE_KIND_SEQ},  {22, SOURCE_KIND_SEQ},
      {18, SOURCE_KIND_FILEIO},
  };
  return table;
}

// Graph class by (video kind, audio kind, source kind). A video-only export
// of a file-I/O clip uses the codec video graph.
const std::map<GraphKey, GraphClass>& GraphClasses() {
  // Codec type 18 gives source kind 4, so video kind 3 without audio is key {3, 0, 4} and selects
  // FileIO_Va. Trim and Meta have no key here, so GraphClassOf never returns them.
  static const std::map<GraphKey, GraphClass> table = {
      {{0, 2, 1}, GraphClass::Raw_A},    {{1, 0, 1}, GraphClass::Raw_V},
      {{3, 0, 1}, GraphClass::Raw_Va},   {{1, 2, 1}, GraphClass::Raw_V_A},
      {{0, 2, 2}, GraphClass::Codec_A},  {{1, 0, 2}, GraphClass::Codec_V},
      {{3, 0, 2}, GraphClass::Codec_Va}, {{1, 2, 2}, GraphClass::Codec_V_A},
      {{0, 2, 3}, GraphClass::Seq_A},    {{1, 0, 3}, GraphClass::Seq_V},
      {{3, 0, 3}, GraphClass::Seq_Va},   {{1, 2, 3}, GraphClass::Seq_V_A},
      {{0, 2, 4}, GraphClass::FileIO_A}, {{1, 0, 4}, GraphClass::Codec_V},
      {{3, 0, 4}, GraphClass::FileIO_Va}, {{1, 2, 4}, GraphClass::FileIO_V_A},
  };
  return table;
}

TranscodeFactories BuildRegistry() {
  TranscodeFactories f;
  // Without a source both writer maps stay empty, and since the result is kept in a static, a
  // source set later is not picked up.
  if (const WriterTableSource source = g_writerTableSource.load()) {
    std::vector<WriterTableEntry> video;
    std::vector<WriterTableEntry> audio;
    source(&video, &audio);
    // emplace keeps the first entry of an id; a later duplicate in the table is dropped without
    // notice.
    for (auto& e : video) f.videoWriters.emplace(e.id, std::move(e.factory));
    for (auto& e : audio) f.audioWriters.emplace(e.id, std::move(e.factory));
  }
  f.graphs = TranscodeGraphFactories();
  return f;
}

}  // namespace

const char* GraphClassName(GraphClass c) {
  switch (c) {
    case GraphClass::Raw_A: return "CGraphTranscode_Raw_A";
    case GraphClass::Raw_V: return "CGraphTranscode_Raw_V";
    case GraphClass::Raw_Va: return "CGraphTranscode_Raw_Va";
    case GraphClass::Raw_V_A: return "CGraphTranscode_Raw_V_A";
    case GraphClass::Codec_A: return "CGraphTranscode_Codec_A";
    case GraphClass::Codec_V: return "CGraphTranscode_Codec_V";
    case GraphClass::Codec_Va: return "CGraphTranscode_Codec_Va";
    case GraphClass::Codec_V_A: return "CGraphTranscode_Codec_V_A";
    case GraphClass::Seq_A: return "CGraphTranscode_Seq_A";
    case GraphClass::Seq_V: return "CGraphTranscode_Seq_V";
    case GraphClass::Seq_Va: return "CGraphTranscode_Seq_Va";
    case GraphClass::Seq_V_A: return "CGraphTranscode_Seq_V_A";
    case GraphClass::FileIO_A: return "CGraphTranscode_FileIO_A";
    case GraphClass::FileIO_Va: return "CGraphTranscode_FileIO_Va";
    case GraphClass::FileIO_V_A: return "CGraphTranscode_FileIO_V_A";
    case GraphClass::Trim: return "CGraphTrim";
    case GraphClass::Meta: return "CGraphMeta";
  }
  // Reached only for a value outside the enumerators; callers get an empty string, not null.
  return "";
}

void SetWriterTableSource(WriterTableSource source) { g_writerTableSource.store(source); }

SOURCE_KIND SourceKindOf(std::uint32_t codec) {
  const auto& table = SourceKinds();
  const auto it = table.find(codec);
  return it == table.end() ? SOURCE_KIND_NONE : it->second;
}

std::optional<GraphClass> GraphClassOf(const GraphKey& key) {
  const auto& table = GraphClasses();
  const auto it = table.find(key);
  if (it == table.end()) return std::nullopt;
  return it->second;
}

// Narrower than the source kind table: 16, 17 and 18 have a kind there but return false here, so a
// known source kind does not imply acceptance.
bool IsSupportedCodec(std::uint32_t codec) { return (codec >= 5 && codec <= 15) || (codec >= 20 && codec <= 22); }

const TranscodeFactories& ActiveTranscodeFactories() {
  // Checked on every call and ahead of the static, so a test object takes effect even after the
  // registry exists, and the registry is not built while one is installed.
  if (const TranscodeFactories* test = g_testFactories.load()) return *test;
  static const TranscodeFactories registry = BuildRegistry();
  return registry;
}

void SetTranscodeFactoriesForTest(const TranscodeFactories* factories) { g_testFactories.store(factories); }
