// The sidecar's last-update stamp as the flush writes it. Internal to the nrt
// subsystem.
#pragma once

#include <cstdint>
#include <string>

namespace corvel::nrt {

// The lastUpdate text of the instant `utcSeconds` (seconds since 1970 UTC):
// this machine's local date and time at that instant with the zone offset
// then in force (summer time included), "YYYY-MM-DDThh:mm:ss" followed by
// "+hh:mm", "-hh:mm" or "Z". The empty text when the instant cannot be
// broken down or lies outside the years 1900..2037.
std::wstring LastUpdateTextAt(std::int64_t utcSeconds);

}  // namespace corvel::nrt
