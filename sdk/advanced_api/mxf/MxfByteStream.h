// The byte stream the MXF kit parses a file over, and FastRandomReader, which
// collects a file's partition layout from its random index pack with the
// kit's partial reader and hands it to the kit's random reader, so that a
// supported-format check does not make the random reader find the layout on
// its own.
#pragma once

#include "grvn/KLVHandlers.h"
#include "grvn/PartialReader.h"
#include "grvn/RandomReader.h"

#include <cstdint>
#include <istream>
#include <memory>
#include <string>
#include <vector>

// Buffer of the byte stream, in bytes.
inline constexpr std::streamsize kMxfStreamBufferSize = 16384;

// A buffered, seekable input stream over the kit's file source for the path.
// The stream is in a failed state when the file cannot be opened; callers
// test it at once.
std::shared_ptr<std::istream> OpenMxfByteStream(const std::wstring& path);

// A good stream gets its buffer set again before it is handed to the kit.
void ResetMxfStreamBuffer(std::istream& stream);

class FastRandomReader : public MXFStructureHandler,
                         public MXFIndexHandler,
                         public std::enable_shared_from_this<FastRandomReader> {
 public:
  // Create through std::make_shared: the reader hands shared references to
  // itself to the partial reader.
  FastRandomReader(std::shared_ptr<GRVNRandomReader> randomReader, std::shared_ptr<GRVNPartialReader> partialReader);

  // Collects the layout with the partial reader, checks it and replays it
  // into the random reader. Throws util::assertion_failure "file has RIP",
  // "RIP is not empty" or "index is after essence", or what the kit throws.
  void Prepare();
  // Withdraws its handlers from the partial reader, ending the references the
  // two hold to each other. Safe to call more than once.
  void Detach();

  // Collected layout.
  std::int64_t GetRunIn() const { return m_runIn; }
  const std::vector<GRVNPartitionRecord>& GetPartitions() const { return m_partitions; }
  const std::vector<MXFIndexTableSegment>& GetIndexSegments() const { return m_indexSegments; }

  // MXFStructureHandler
  void runIn(std::uint64_t length) override;
  void startStream() override;
  void partition(const KLVKey& key, const MXFPartitionPack& pack, std::uint64_t packEnd) override;
  void randomIndexPack(const std::vector<MXFRIPEntry>& entries) override;
  // MXFIndexHandler
  void indexSegment(const MXFIndexTableSegment& segment) override;

 private:
  void Replay();

  std::shared_ptr<GRVNRandomReader> m_random;
  std::shared_ptr<GRVNPartialReader> m_partial;
  std::int64_t m_runIn = -1;
  std::vector<GRVNPartitionRecord> m_partitions;
  std::vector<MXFIndexTableSegment> m_indexSegments;
};

// Detaches a FastRandomReader when it goes out of scope, however the scope is
// left, so that a failed read never leaves the reader and the partial reader
// (and with them the open file) holding each other.
class FastRandomReaderDetacher {
 public:
  explicit FastRandomReaderDetacher(std::shared_ptr<FastRandomReader>& reader) : m_reader(reader) {}
  ~FastRandomReaderDetacher() {
    if (m_reader) m_reader->Detach();
  }
  FastRandomReaderDetacher(const FastRandomReaderDetacher&) = delete;
  FastRandomReaderDetacher& operator=(const FastRandomReaderDetacher&) = delete;

 private:
  std::shared_ptr<FastRandomReader>& m_reader;
};
