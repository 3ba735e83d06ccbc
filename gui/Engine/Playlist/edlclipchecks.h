// Whether a clip may stand in an EDL: the verdicts and messages shared by
// the playlist manager's check (clips added to a playlist) and the EDL
// window's two decisions (does a clip belong to an event's reel; may it be
// linked to that event).
#pragma once

#include "CommonUi/errorinfolist.h"

#include <QList>
#include <QString>

#include <functional>
#include <string>

class CClipDataNotifier;
struct DropCondition;

namespace edlcheck {

// True for the RAW family of codec types (5 to 8, 11 to 17).
bool isRawFamily(int codecType);

// The refusal of a codec type, empty when the type may stand in an EDL
// (5 to 8 and 10 to 17). Types 9, 20, 21, 22 (and 18 when proResNamed)
// are named with their display text; every other type is refused unnamed.
// The playlist's check names ProRes, the EDL window's does not.
QString codecRefusal(int codecType, bool proResNamed);

// The clip's chunk or salvage refusal texts and the other messages of the
// checks, translated in one context.
QString chunkRefusal();
QString salvageRefusal();
QString frameRateRefusal();
QString mixRefusal();

}  // namespace edlcheck

// The EDL window's decisions about one clip: its options (use-clip-name,
// "Manual Link") and the way to the current playlist's drop condition,
// which the window fills with its signals to the playlist manager.
class EdlClipChecks {
 public:
  bool useClipName = false;
  bool manualLink = false;
  // Fills the condition from the current playlist (leaves it as given when
  // there is none) / stores it in the current playlist. Both are called
  // synchronously; an unset one behaves as "no current playlist".
  std::function<void(DropCondition&)> getDropCondition;
  std::function<void(DropCondition)> setDropCondition;

  // Whether the clip belongs to the reel (the text of an event's "Reel"
  // cell). A null clip never matches; with Manual Link on every clip does;
  // an empty reel otherwise matches no clip.
  bool clipMatchesReel(const CClipDataNotifier* clip, const QString& reel) const;

  // Whether the clip may be linked to the event whose source in and out
  // texts are given: appends one entry per failed check to errors (the
  // clip's file name and the message), raises the mixing flags for an
  // accepted clip, and completes and stores the drop condition when the
  // clip passes without mixing. A null clip gives false without an entry.
  bool checkClipForEvent(CClipDataNotifier* clip, const std::wstring& srcIn, const std::wstring& srcOut,
                         QList<errorInfoList>& errors, bool& rawSeen, bool& helvoSeen) const;
};
