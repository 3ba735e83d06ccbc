// The kit's random reader: reads the header metadata of an MXF file and the
// essence of frame-wrapped generic-container content packages by edit unit,
// calling the registered handlers. It reads files as cameras leave them: an
// open, incomplete header partition without footer, index or random index
// pack reads, and only reads past the bytes actually present fail.
//
// Failures are thrown as util::assertion_failure naming the broken condition
// (or as the stream's own exceptions). One thread per reader.
#pragma once

#include "grvn/KLVHandlers.h"

#include <cstdint>
#include <istream>
#include <memory>

class Preface;

// Validation mode of a reader. Every mode reads files as cameras leave them;
// the engine passes 1.
using GRVNValidationMode = int;

class GRVNRandomReader {
 public:
  virtual ~GRVNRandomReader() = default;

  // Handler registration; each holds a shared reference, an empty reference
  // withdraws the handler.
  virtual void setStructureHandler(std::shared_ptr<MXFStructureHandler> handler) = 0;
  virtual void setMetadataHandler(std::shared_ptr<GRVNMetadataHandler> handler) = 0;
  virtual void setIndexHandler(std::shared_ptr<MXFIndexHandler> handler) = 0;
  virtual void setEssenceHandler(std::shared_ptr<MXFGCEssenceHandler> handler) = 0;
  virtual void setGCStructureHandler(std::shared_ptr<MXFGCStructureHandler> handler) = 0;
  virtual void setSDTICPSystemHandler(std::shared_ptr<MXFSDTICPSystemHandler> handler) = 0;
  virtual void setProxySystemHandler(std::shared_ptr<MXFTLProxySystemHandler> handler) = 0;

  // Reads header metadata and hands the model to the metadata handler.
  // partition -1: the best header metadata of the file (that of a closed
  // complete partition when the header partition is open or incomplete and
  // the layout names one, else that of the header partition); n >= 0: that
  // of the n-th partition of the layout in file order.
  virtual void readMetadata(std::int64_t partition) = 0;

  // Prepares reading the essence of body stream bodySID with index stream
  // indexSID (0 for either: the file's first). Loads the index table
  // segments the partitions carry and hands them to the index handler.
  virtual void prepareEssence(std::uint32_t bodySID, std::uint32_t indexSID) = 0;

  // Reads the content package of one edit unit (0-based) and calls the
  // generic-container structure, system and essence handlers. The index
  // locates the package when it covers the edit unit; otherwise the reader
  // walks the content packages from the start of the essence. Throws
  // "edit unit within essence" when the essence ends before it and
  // "complete edit unit" when the file ends inside it.
  virtual void readEssence(std::uint32_t bodySID, std::int64_t editUnit) = 0;

  // The reader's own structure and index handlers: events sent to them (a
  // preloaded partition layout, index segments) count as if the reader had
  // read them itself, so it need not read the partitions again.
  virtual std::shared_ptr<MXFStructureHandler> getStructureHandler() = 0;
  virtual std::shared_ptr<MXFIndexHandler> getIndexHandler() = 0;

  // The header metadata last read (null before).
  virtual std::shared_ptr<Preface> getPreface() const = 0;
};

// Creates a random reader over a seekable input stream. Throws
// util::assertion_failure "readable stream" for a stream in a failed state.
std::shared_ptr<GRVNRandomReader> createGRVNRandomReader(std::shared_ptr<std::istream> stream,
                                                         GRVNValidationMode mode = 1);
