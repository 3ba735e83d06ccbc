// The ANC side of the acquisition metadata the MXF writers put into every
// edit unit: coded metadata sets cut into ANC packets (DID 0x43, SDID 0x05)
// and a packet list serialised as one SMPTE ST 436 data element. These are
// the MXF kit's own functions (grvn/AncPackets.h) under the names the
// writers use.
#pragma once

#include "grvn/AncPackets.h"

#include <cstdint>
#include <vector>

using AncPacket = grvn::AncPacket;
using AncPacketList = grvn::AncPacketList;

// packAcquisitionSets(out, coded sets, line number, wrapping type, payload
// sample coding, split mode): the packetiser.
using grvn::packAcquisitionSets;
// makeAncPacket(out, payload, line number, wrapping type, payload sample
// coding, sequence byte): closes one packet.
using grvn::makeAncPacket;
// ancBitsPerSample(payload sample coding): 8 or 10.
using grvn::ancBitsPerSample;

// Appends the serialised list to out (emptied first when reset is true).
inline void writeAncDataElement(std::vector<std::uint8_t>& out, const AncPacketList& packets, bool reset) {
  grvn::writeAncPacketArray(out, packets, reset);
}
