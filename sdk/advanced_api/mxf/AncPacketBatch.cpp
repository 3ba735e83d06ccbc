/*
 * Turns a raw ANC element into acquisition metadata in three steps: a packet array is read from a
 * stream, the metadata bytes are collected from its packets, and a parser builds the metadata
 * objects from them. ParseAncDataElement runs the whole chain on a memory block, while the other
 * functions let a caller enter it part way, with a stream or a packet list.
 */
#include "mxf/AncPacketBatch.h"

#include "grvn/ValueTypes.h"
#include "metadata/DarkPropertyValues.h"

#include <iterator>

void ReadAncPacketBatch(std::istream& in, grvn::AncPacketList& packets) {
  const std::istream::pos_type start = in.tellg();
  if (start == std::istream::pos_type(-1)) throw util::assertion_failure("successful seekg()");
  // The rest of the stream, parsed in one piece; the stream is then placed
  // just after the array.
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::size_t consumed = 0;
  grvn::AncPacketList read = grvn::readAncPacketArray(bytes.data(), bytes.size(), &consumed);
  in.clear();
  // The iterators drained the stream to its end, so it is moved back: a start of 100 with 60 bytes
  // consumed gives 160.
  in.seekg(start + static_cast<std::streamoff>(consumed));
  if (!in) throw util::assertion_failure("successful seekg()");
  packets = std::move(read);
}

std::vector<std::uint8_t> ExtractAncAcquisitionPayload(const grvn::AncPacketList& packets) {
  return grvn::extractAcquisitionPayload(packets);
}

AcquisitionMetadataObjectList ParseAncAcquisitionMetadata(
    const grvn::AncPacketList& packets, const std::shared_ptr<MXFAcquisitionMetadataModelParser>& parser) {
  const std::vector<std::uint8_t> payload = ExtractAncAcquisitionPayload(packets);
  // Tested before the parser, so packets without acquisition metadata need none.
  if (payload.empty()) return {};
  if (!parser) throw util::assertion_failure("acquisition metadata parser");
  return parser->parse(payload);
}

AcquisitionMetadataObjectList ParseAncDataElement(const std::uint8_t* data, std::size_t length) {
  const std::vector<std::uint8_t> bytes = length != 0 ? std::vector<std::uint8_t>(data, data + length)
                                                      : std::vector<std::uint8_t>();
  util::vector_istream in(bytes);
  grvn::AncPacketList packets;
  ReadAncPacketBatch(in, packets);
  if (in.peek() != std::char_traits<char>::eof()) throw util::assertion_failure("valid external length");
  return ParseAncAcquisitionMetadata(packets, createMXFAcquisitionMetadataModelParser());
}
