// The registries through which Prepare turns an export job into writers and
// a graph, built once on first use and kept for the life of the process:
//
//   1. writer factories by video format id and by audio format id (the
//      writers floor fills them; the host installs its tables before it
//      hands out a transcoder),
//   2. the source kind of a clip by its codec type,
//   3. the graph class by (video kind, audio kind, source kind), and a
//      factory per graph class (the graphs are added with their classes).
//
// Tests install fake factories through SetTranscodeFactoriesForTest.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class IFormat;
class IGraph;

// A new writer, or null when it cannot be made.
using WriterFactory = std::function<std::unique_ptr<IFormat>()>;
// A new graph, or null when it cannot be made.
using GraphFactory = std::function<std::unique_ptr<IGraph>()>;

// Source kinds of a clip.
enum SOURCE_KIND : std::uint32_t {
  SOURCE_KIND_NONE = 0,
  SOURCE_KIND_RAW = 1,
  SOURCE_KIND_CODEC = 2,
  SOURCE_KIND_SEQ = 3,
  SOURCE_KIND_FILEIO = 4,
};

// The graph classes.
enum class GraphClass : std::uint32_t {
  Raw_A,
  Raw_V,
  Raw_Va,
  Raw_V_A,
  Codec_A,
  Codec_V,
  Codec_Va,
  Codec_V_A,
  Seq_A,
  Seq_V,
  Seq_Va,
  Seq_V_A,
  FileIO_A,
  FileIO_Va,
  FileIO_V_A,
  Trim,  // video format 0x10000
  Meta,  // video format 0x20000
};

// "CGraphTranscode_Codec_V", "CGraphTrim", ...
const char* GraphClassName(GraphClass c);

struct GraphKey {
  std::uint32_t video = 0;   // the video writer's kind: 1, 3; 0 without one
  std::uint32_t audio = 0;   // the audio writer's kind: 2; 0 without one
  std::uint32_t source = 0;  // SOURCE_KIND
  auto operator<=>(const GraphKey&) const = default;
};

struct WriterTableEntry {
  std::uint64_t id = 0;
  WriterFactory factory;
};

// What the factories can make.
struct TranscodeFactories {
  std::map<std::uint64_t, WriterFactory> videoWriters;
  std::map<std::uint64_t, WriterFactory> audioWriters;
  std::map<GraphClass, GraphFactory> graphs;
};

// The writer tables of the writers floor; the host sets the source once,
// before it hands out its first transcoder.
using WriterTableSource = void (*)(std::vector<WriterTableEntry>* video, std::vector<WriterTableEntry>* audio);
void SetWriterTableSource(WriterTableSource source);

// The graph factories of every graph class.
std::map<GraphClass, GraphFactory> TranscodeGraphFactories();

// Source kind of a codec type (0 for an unknown one).
SOURCE_KIND SourceKindOf(std::uint32_t codec);
// The graph class of a key; none when no graph serves it.
std::optional<GraphClass> GraphClassOf(const GraphKey& key);
// Codec types IsSupported accepts.
bool IsSupportedCodec(std::uint32_t codec);

// The factories in force: the registry, or those a test installed.
const TranscodeFactories& ActiveTranscodeFactories();

// Test hook: replaces the factories (null restores the registry). The
// object must stay alive while it is installed.
void SetTranscodeFactoriesForTest(const TranscodeFactories* factories);
