/*
 * Fills a NonRealTimeMetadata record, either with only the current UTC time or also with values
 * copied from a GRVNMasterMetadata. The second constructor delegates to the first, so the update
 * time and time zone are set even when the pointer is null. Unknown dates and sound rates are left
 * at their defaults.
 */
#include "grvn/NonRealTimeMetadata.h"

#include "grvn/EssenceFormat.h"
#include "grvn/MasterMetadata.h"

#include <ctime>
#include <string>
#include <utility>

namespace {

// The time of day is ignored, so a timestamp with only hours or minutes counts as unset.
bool isSet(const MXFTimestamp& t) { return t.year != 0 || t.month != 0 || t.day != 0; }

// A codec identifier of the essence family, followed by the picture size.
std::string codecIdentifier(const GRVNMasterMetadata& m) {
  const char* family = "UNKNOWN";
  // Only the low byte selects the family; the flag bits above it are masked off.
  switch (m.getEssenceFormat() & 0xFF) {
    case grvn::essencefamily::kD10: family = "D10"; break;
    case grvn::essencefamily::kDV: family = "DV"; break;
    case grvn::essencefamily::kMPEG: family = m.isMPEG4StudioProfile() ? "MPEG4Vesp" : "MPEG2HD"; break;
    case grvn::essencefamily::kProxy: family = "TL-SubStream"; break;
    case grvn::essencefamily::kCameraRaw: family = "RAW"; break;
    case grvn::essencefamily::kAVC: family = "AVC"; break;
    case grvn::essencefamily::kProRes: family = "ProRes"; break;
    case grvn::essencefamily::kCompressedRaw: family = "RAWC"; break;
    default: break;
  }
  const GRVNSize size = m.getDisplaySize();
  // Heights of non-progressive pictures are taken as field heights and doubled: AVC at 1920 by 540
  // gives AVC_1920_1080.
  const std::uint32_t height = size.height * (m.isProgressive() ? 1 : 2);
  return std::string(family) + "_" + std::to_string(size.width) + "_" + std::to_string(height);
}

}  // namespace

NonRealTimeMetadata::NonRealTimeMetadata() : timeZone("Z") {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  // The C library counts years from 1900 and months from 0, hence the offsets. If the conversion
  // fails, lastUpdate keeps its default.
  if (gmtime_r(&now, &utc) != nullptr) {
    lastUpdate.year = static_cast<std::uint16_t>(utc.tm_year + 1900);
    lastUpdate.month = static_cast<std::uint8_t>(utc.tm_mon + 1);
    lastUpdate.day = static_cast<std::uint8_t>(utc.tm_mday);
    lastUpdate.hour = static_cast<std::uint8_t>(utc.tm_hour);
    lastUpdate.minute = static_cast<std::uint8_t>(utc.tm_min);
    lastUpdate.second = static_cast<std::uint8_t>(utc.tm_sec);
  }
}

NonRealTimeMetadata::NonRealTimeMetadata(std::shared_ptr<const GRVNMasterMetadata> metadataRoot)
    : NonRealTimeMetadata() {
  root = std::move(metadataRoot);
  if (!root) return;
  const GRVNMasterMetadata& m = *root;
  materialPackageUID = m.getMaterialPackageUID();
  if (isSet(m.getCreationDate())) creationDate = m.getCreationDate();
  if (isSet(m.getLastModifiedDate())) lastModifiedDate = m.getLastModifiedDate();
  editRate = m.getEditRate();
  progressive = m.isProgressive();
  dropFrame = m.isDropFrame();
  // The target is unsigned, so a negative value, such as an unknown duration, becomes 0 and does
  // not wrap to a huge number.
  startTimecode = m.getStartTimecode() > 0 ? static_cast<std::uint64_t>(m.getStartTimecode()) : 0;
  duration = m.getDuration() > 0 ? static_cast<std::uint64_t>(m.getDuration()) : 0;
  displayWidth = m.getDisplaySize().width;
  displayHeight = m.getDisplaySize().height;
  aspectRatio = m.getAspectRatio();
  videoCodec = codecIdentifier(m);
  if (m.getChannelCount() > 0) {
    const MXFRational rate = m.getAudioSamplingRate(0);
    // Channel 0 stands for all channels. The check avoids a division by zero, and the integer
    // division drops any fraction, so 48000/1 gives 48000.
    if (rate.denominator > 0 && rate.numerator > 0)
      audioSamplingRate = static_cast<std::uint32_t>(rate.numerator / rate.denominator);
  }
}
