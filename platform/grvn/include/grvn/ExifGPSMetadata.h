// Exif GPS acquisition metadata: position, time and motion as a GPS receiver
// reports them (Exif GPS IFD items).
#pragma once

#include "grvn/AcquisitionMetadata.h"

#include <cstdint>
#include <memory>
#include <string>

// Items in order: local tag (that of the user-defined GPS form), value type,
// member stem.
#define GRVN_EXIF_GPS_ITEMS(X)                                  \
  X(0xE021, std::uint16_t, FreshnessOfGPSData)                  \
  X(0x8500, std::uint32_t, GPSVersionID)                        \
  X(0x8501, std::uint8_t, GPSLatitudeRef)                       \
  X(0x8502, TavrinTriple, GPSLatitude)                          \
  X(0x8503, std::uint8_t, GPSLongitudeRef)                      \
  X(0x8504, TavrinTriple, GPSLongitude)                         \
  X(0x8505, std::uint8_t, GPSAltitudeRef)                       \
  X(0x8506, TavrinRational<std::uint32_t>, GPSAltitude)         \
  X(0x8507, TavrinTriple, GPSTimeStamp)                         \
  X(0x8508, std::string, GPSSatellites)                         \
  X(0x8509, std::uint8_t, GPSStatus)                            \
  X(0x850A, std::uint8_t, GPSMeasureMode)                       \
  X(0x850B, TavrinRational<std::uint32_t>, GPSDOP)              \
  X(0x850C, std::uint8_t, GPSSpeedRef)                          \
  X(0x850D, TavrinRational<std::uint32_t>, GPSSpeed)            \
  X(0x850E, std::uint8_t, GPSTrackRef)                          \
  X(0x850F, TavrinRational<std::uint32_t>, GPSTrack)            \
  X(0x8510, std::uint8_t, GPSImageDirectionRef)                 \
  X(0x8511, TavrinRational<std::uint32_t>, GPSImageDirection)   \
  X(0x8512, std::string, GPSMapDatum)                           \
  X(0x851D, std::string, GPSDateStamp)                          \
  X(0x851E, std::uint16_t, GPSDifferential)

// The set has no coded form of its own: it is built and read in memory only
// (the coder refuses it).
class ExifGPSMetadata : public AcquisitionMetadataObject {
 public:
  ExifGPSMetadata();
  ~ExifGPSMetadata() override;

  static std::shared_ptr<ExifGPSMetadata> create();

  GRVN_EXIF_GPS_ITEMS(GRVN_ACQUISITION_ITEM)
};
