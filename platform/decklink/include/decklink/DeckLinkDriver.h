// What a card driver library exports to the interface layer: one C entry,
// DeckLinkDriverOpen, that answers the driver's cards. A driver that is not
// installed (for the virtual card: its configuration variable is not set)
// fails the call and is left out.
#pragma once

#include "DeckLinkAPI.h"

#include <string>

class IDeckLinkDriver : public IUnknown {
 public:
  // Packed major, minor, sub-minor in bits 31-24, 23-16, 15-8.
  virtual std::uint32_t GetApiVersion() = 0;
  virtual std::uint32_t GetDeviceCount() = 0;
  // The card at index, with a reference for the caller.
  virtual HRESULT GetDevice(std::uint32_t index, IDeckLink** device) = 0;
};

extern "C" {
using DeckLinkDriverOpenFn = HRESULT (*)(IDeckLinkDriver** driver);
}

// The entry's name and the driver libraries the layer knows, in the order it
// loads them.
inline constexpr const char* kDeckLinkDriverEntry = "DeckLinkDriverOpen";
inline constexpr const char* kDeckLinkDriverNames[] = {"libDeckLinkVirtual.so"};

// Why a driver library found beside the engine could not be loaded ("cannot
// load <file>: <the loader's reason>") at the last listing of the cards;
// empty when every driver found there loaded. A driver that is not there at
// all is not installed, which is no failure.
std::string DeckLinkDriverLoadFailure();
