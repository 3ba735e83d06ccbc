/*
 * Decides whether a clip belongs to an EDL event and whether it may be used for it.
 * clipMatchesReel compares names; checkClipForEvent then tests timecode range, codec, clip kind
 * and frame rate, using the edlcheck functions for codec rules and messages. What earlier clips
 * established lives outside, in the two seen flags and the drop condition reached through
 * callbacks, so the caller must carry the same ones through all clips of a drop.
 */
#include "Engine/Playlist/edlclipchecks.h"

#include "Engine/Playlist/cconvertcorvel.h"
#include "Engine/Playlist/playlist.h"
#include "Engine/Playlist/playlistmanager.h"
#include "Engine/cclipdatanotifier.h"

#include <fendrel/Timecode.h>

#include <QCoreApplication>

namespace {

QString text(const char* source) { return QCoreApplication::translate("EdlClipChecks", source); }

// The file name up to, not including, its last "." (the whole name when it
// has none).
QString withoutExtension(const QString& name) {
  // "a.b.mov" gives "a.b".
  const auto dot = name.lastIndexOf(QLatin1Char('.'));
  return dot < 0 ? name : name.left(dot);
}

}  // namespace

namespace edlcheck {

bool isRawFamily(int codecType) { return (codecType >= 5 && codecType <= 8) || (codecType >= 11 && codecType <= 17); }

// An empty result means the codec is accepted. Code 9 is refused by name, as "Vesp is not
// supported in EDL."; code 18 is named only when proResNamed is set and otherwise gets the general
// message.
QString codecRefusal(int codecType, bool proResNamed) {
  if (isRawFamily(codecType) || codecType == 10) return {};
  const bool named = codecType == 9 || (codecType >= 20 && codecType <= 22) || (proResNamed && codecType == 18);
  if (named) return text("%1 is not supported in EDL.").arg(CConvertCorvel::codecTypeText(codecType));
  return text("This Codec is not supported in EDL.");
}

QString chunkRefusal() { return text("Chunk is not supported in EDL."); }
QString salvageRefusal() { return text("Salvage is not supported in EDL."); }
QString frameRateRefusal() { return text("FPS is different from the existing Clip in EDL."); }
QString mixRefusal() { return text("Cannot mix Helvo and RAW/V-QRL clips."); }

}  // namespace edlcheck

bool EdlClipChecks::clipMatchesReel(const CClipDataNotifier* clip, const QString& reel) const {
  if (clip == nullptr) return false;
  if (manualLink) return true;
  // An empty reel would be the beginning of every name: it names no clip.
  if (reel.isEmpty()) return false;
  QString base = withoutExtension(clip->fileName()).toUpper();
  const QString key = reel.toUpper();
  // Without useClipName the reel need only be a prefix: "A001C002.mov" is cut to "A001" for reel
  // "a001" and matches.
  if (!useClipName) base.truncate(key.size());
  if (base == key) return true;
  if (!useClipName) return false;
  // With useClipName the reel may carry an extension of its own, which is ignored here.
  return base == withoutExtension(key);
}

bool EdlClipChecks::checkClipForEvent(CClipDataNotifier* clip, const std::wstring& srcIn, const std::wstring& srcOut,
                                      QList<errorInfoList>& errors, bool& rawSeen, bool& helvoSeen) const {
  if (clip == nullptr) return false;
  bool result = true;
  const QString name = clip->fileName();
  // Refusing does not return, so one clip can collect several messages.
  const auto refuse = [&](const QString& message) {
    errors.append(errorInfoList{0, name, message});
    result = false;
  };

  // The event's range against the clip's own; out is the event's last frame.
  const corvel::CTimecode start = clip->getStartTimecode(1);
  const corvel::CTimecode end = clip->getEndTimecode(1);
  corvel::CTimecode in = start;
  readEdlTime(in, QString::fromStdWString(srcIn));
  corvel::CTimecode out = end;
  readEdlTime(out, QString::fromStdWString(srcOut));
  out.Offset(-1);
  if (in > start && in >= end) refuse(text("In Point is invalid."));
  // This chain adds at most one message. For a clip spanning frames 100 to 200, an out of 50 is
  // invalid whatever the in point, while in 90 with out 210 gets the combined text.
  if (out < end && out < start) {
    refuse(text("Out Point is invalid."));
  } else if (in < start || out > end) {
    if (out > end && in < start) {
      refuse(text("In Point is smaller than Start TC and Out Point is greater than End TC"));
    } else if (in < start) {
      refuse(text("In Point is smaller than Start TC"));
    } else {
      refuse(text("Out Point is greater than End TC"));
    }
  }

  const int type = clip->getClipType();
  if (const QString codec = edlcheck::codecRefusal(type, false); !codec.isEmpty()) refuse(codec);
  if (clip->isChunkClip() || clip->isChunkSubClip()) refuse(edlcheck::chunkRefusal());
  if (clip->isSalvageClip()) refuse(edlcheck::salvageRefusal());

  DropCondition condition;
  if (getDropCondition) getDropCondition(condition);
  const auto mode = static_cast<std::int32_t>(clip->getStartTimecode(clip->timecodeSource()).GetFrameMode());
  // A frame mode of 0 means no clip has fixed one yet, so any mode passes.
  if (condition.frameMode != 0 && condition.frameMode != mode) {
    refuse(edlcheck::frameRateRefusal());
    return false;
  }
  // Leaving here keeps a refused clip from touching the seen flags or the drop condition.
  if (!result) return false;

  if (edlcheck::isRawFamily(type)) rawSeen = true;
  if (type == 10) helvoSeen = true;
  if (rawSeen && helvoSeen) {
    // Reported, yet the answer stays true: the caller links nothing of a
    // drop that mixes.
    errors.append(errorInfoList{0, name, edlcheck::mixRefusal()});
    // The condition is not stored on this path, so callers must look at the errors or at both
    // flags, not just the return value.
    return true;
  }
  if (condition.frameMode == 0) condition.frameMode = mode;
  // The first accepted clip fills these fields; later clips leave them as they are.
  if (condition.resolution.isEmpty()) {
    const METADATE& own = clip->metadata(1);
    condition.resolution = text("%1x%2").arg(own.width).arg(own.height);
    condition.highFrameRate = clip->isHighFrameRate();
    condition.clipType = type;
  }
  if (setDropCondition) setDropCondition(condition);
  return true;
}
