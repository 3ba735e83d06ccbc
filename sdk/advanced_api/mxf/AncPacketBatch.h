// Readers of the SMPTE ST 436 ANC data element of a content package and of
// the acquisition metadata it carries, shared by the MXF metadata readers and
// the processing graph's metadata nodes.
#pragma once

#include "grvn/AcquisitionMetadataModel.h"
#include "grvn/AncPackets.h"

#include <cstdint>
#include <istream>
#include <memory>
#include <vector>

// Reads one ANC packet array from the stream's current position (numbers
// big-endian: packet count, then per packet line number, wrapping type,
// sample coding, sample count and the payload array) and replaces the
// list's contents with it; the stream is left just after the array. A stream
// that holds no bytes leaves the list empty. Malformed input throws
// util::assertion_failure "successful get()", "successful seekg()" or "valid
// vector external length" and leaves the list unchanged.
void ReadAncPacketBatch(std::istream& in, grvn::AncPacketList& packets);

// The acquisition metadata bytes of the packets (payload bytes 4 to DC + 2 of
// every 8-bit packet starting 0x43 0x05, sequence numbers and data counts
// checked).
std::vector<std::uint8_t> ExtractAncAcquisitionPayload(const grvn::AncPacketList& packets);

// The acquisition metadata sets the packets carry, in order: the payload of
// the acquisition-metadata packets parsed by `parser`; empty when they carry
// none. Malformed packets throw util::assertion_failure; the parser's
// exceptions pass through.
AcquisitionMetadataObjectList ParseAncAcquisitionMetadata(
    const grvn::AncPacketList& packets, const std::shared_ptr<MXFAcquisitionMetadataModelParser>& parser);

// The acquisition metadata sets of one whole ANC data element: its packet
// array (which must fill the element exactly) parsed as above. A malformed
// element throws util::assertion_failure; the parser's exceptions pass
// through.
AcquisitionMetadataObjectList ParseAncDataElement(const std::uint8_t* data, std::size_t length);
