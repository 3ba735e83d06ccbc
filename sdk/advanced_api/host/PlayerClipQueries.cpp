// The players' view of the engine's clip object: installed when the engine
// library is loaded.
#include "host/ClipObject.h"
#include "nrt/NrtMeta.h"
#include "playback/PlayerClipQuery.h"

#include <utility>

namespace {

// Lets player code read a clip's frame facts and wrap standalone metadata in a clip through two
// registered functions; a clip that is not a CClip yields false and leaves the facts untouched.
bool FactsOf(corvel::IClip* clip, PlayerClipFacts* facts) {
  auto* engineClip = dynamic_cast<CClip*>(clip);
  if (engineClip == nullptr) return false;
  facts->startFrame = engineClip->GetStartFrame();
  facts->durationFrames = engineClip->GetDurationFrames();
  facts->whiteBalance = static_cast<std::uint32_t>(engineClip->GetWhiteBalance());
  const MXFRational rate = engineClip->GetEditRate();
  facts->rateNumerator = static_cast<std::uint32_t>(rate.numerator);
  facts->rateDenominator = static_cast<std::uint32_t>(rate.denominator);
  return true;
}

boost::shared_ptr<corvel::IClipMeta> MetaClipOf(std::unique_ptr<CNrtMeta> meta) {
  auto clip = boost::shared_ptr<CClip>(new CClip(nullptr));
  clip->SetNrtMeta(std::move(meta));
  // The returned pointer shares ownership with the CClip, so dropping the last one destroys the
  // whole object although callers see only its IClipMeta part.
  return boost::shared_ptr<corvel::IClipMeta>(clip, static_cast<corvel::IClipMeta*>(clip.get()));
}

struct Installer {
  Installer() {
    SetPlayerClipQuery(&FactsOf);
    SetPlayerMetaClipMaker(&MetaClipOf);
  }
};
const Installer g_installer;

}  // namespace
