// The graph factories by class: the registry's third table.
#include "pipeline/GraphFamily.h"
#include "pipeline/GraphSingle.h"
#include "pipeline/TranscodeRegistry.h"

#include <new>

namespace {

// G needs a default constructor and must convert to IGraph.
template <class G>
GraphFactory Make() {
  // With nothrow a failed allocation yields an empty pointer instead of an exception, so the
  // caller has to test the result.
  return [] { return std::unique_ptr<IGraph>(new (std::nothrow) G()); };
}

}  // namespace

// Builds a new map on each call. No graph exists until one of the factories is called, and each
// call of a Make factory creates a separate graph.
std::map<GraphClass, GraphFactory> TranscodeGraphFactories() {
  // Keys must be unique: of two entries with the same class, the map silently keeps one.
  return {
      {GraphClass::Raw_A, Make<CGraphTranscode_Raw_A>()},
      {GraphClass::Raw_V, Make<CGraphTranscode_Raw_V>()},
      {GraphClass::Raw_V_A, Make<CGraphTranscode_Raw_V_A>()},
      {GraphClass::Raw_Va, Make<CGraphTranscode_Raw_Va>()},
      {GraphClass::Codec_A, Make<CGraphTranscode_Codec_A>()},
      {GraphClass::Codec_V, Make<CGraphTranscode_Codec_V>()},
      {GraphClass::Codec_Va, Make<CGraphTranscode_Codec_Va>()},
      {GraphClass::Codec_V_A, Make<CGraphTranscode_Codec_V_A>()},
      {GraphClass::FileIO_A, Make<CGraphTranscode_FileIO_A>()},
      {GraphClass::FileIO_Va, Make<CGraphTranscode_FileIO_Va>()},
      {GraphClass::FileIO_V_A, Make<CGraphTranscode_FileIO_V_A>()},
      {GraphClass::Seq_A, Make<CGraphTranscode_Seq_A>()},
      {GraphClass::Seq_V, Make<CGraphTranscode_Seq_V>()},
      {GraphClass::Seq_V_A, Make<CGraphTranscode_Seq_V_A>()},
      {GraphClass::Seq_Va, Make<CGraphTranscode_Seq_Va>()},
      {GraphClass::Trim, [] { return CreateGraphTrim(); }},
      {GraphClass::Meta, [] { return CreateGraphMeta(); }},
  };
}
