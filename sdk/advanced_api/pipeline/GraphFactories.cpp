// The graph factories by class: the registry's third table.
#include "pipeline/GraphSingle.h"
#include "pipeline/TranscodeRegistry.h"

std::map<GraphClass, GraphFactory> TranscodeGraphFactories() {
  return {
      {GraphClass::Trim, [] { return CreateGraphTrim(); }},
      {GraphClass::Meta, [] { return CreateGraphMeta(); }},
  };
}
