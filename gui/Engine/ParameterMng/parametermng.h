// What the viewers show (a clip, a playlist or one playlist item) and the
// colour parameters they show it with. One ParameterDataNotifier per clip
// lives as long as the clip; playlists and items get a new one at every
// change.
#pragma once

#include "Engine/Playlist/playlist.h"
#include "Engine/cclipdatanotifier.h"

#include <fendrel/ColorParam.h>

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QWeakPointer>

#include <map>
#include <memory>

// The three colour-parameter blocks of the clip or playlist item on screen.
class ParameterDataNotifier : public QObject {
  Q_OBJECT

 public:
  explicit ParameterDataNotifier(QObject* parent = nullptr);
  ~ParameterDataNotifier() override;

  // The values the viewer applies and the grading panel edits.
  ColorParam& currentParam() { return m_current; }
  // The clip's own starting values; the target of a reset.
  ColorParam& defaultParam() { return m_default; }
  // The clip's look values, or its defaults when it has none.
  ColorParam& lookParam() { return m_look; }

  void notifyDataChanged() { emit sigNotifierDataChanged(); }
  void notifyDataReseted() { emit sigNotifierDataReseted(); }
  // Copies the default block over the current block.
  void resetToDefault() { m_current = m_default; }

 signals:
  void sigNotifierDataReseted();
  void sigNotifierDataChanged();

 private:
  ColorParam m_current;
  ColorParam m_default;
  ColorParam m_look;
};

class ParameterMng : public QObject {
  Q_OBJECT

 public:
  explicit ParameterMng(QObject* parent = nullptr);
  ~ParameterMng() override;

  CClipDataNotifier* currentClip() const { return m_currentClip; }
  // True when sigCurrentClipChanged went out for the clip.
  bool setCurrentClip(CClipDataNotifier* clip);
  // True when sigCurrentPlaylistChanged went out.
  bool setCurrentPlaylist(QWeakPointer<Playlist> pl);
  // True when sigCurPLItemChanged went out; false, with nothing emitted and
  // nothing changed, for a playlist that is gone or an index outside it.
  bool setCurPLItem(QWeakPointer<Playlist> pl, int index);
  // Clears the current clip; with one, emits sigCurrentClipChanged(null, null).
  void clearCurrentClip();
  // The clip's notifier; null for a clip never made current (or gone).
  ParameterDataNotifier* getParameterData(CClipDataNotifier* clip) const;

 signals:
  void sigCurrentClipChanged(CClipDataNotifier*, ParameterDataNotifier*);
  void sigCurrentPlaylistChanged(QWeakPointer<Playlist> pl, ParameterDataNotifier*);
  void sigCurPLItemChanged(QWeakPointer<Playlist> pl, int idx, ParameterDataNotifier*);
  void sigAddToEdlBtnEnabled(bool bEnabled);

 public slots:
  void slotClipError();

 private:
  // Follows the clip's deletion: a deleted clip stops being current and its
  // notifier goes, so no other clip at its address inherits it.
  void watchClip(CClipDataNotifier* clip);
  void forgetClip(CClipDataNotifier* clip);
  // The notifier of the playlist or item shown last goes (after the events
  // already queued for it).
  void dropListNotifier();
  ParameterDataNotifier* newListNotifier();
  // Gives an item the LED-wall values recorded in its clip's metadata.
  static void adoptLedWallValues(Playlist& playlist, int index);
  static bool followsMetadata();

  std::map<CClipDataNotifier*, std::unique_ptr<ParameterDataNotifier>> m_notifiers;
  CClipDataNotifier* m_currentClip = nullptr;
  QSet<CClipDataNotifier*> m_watched;
  QPointer<ParameterDataNotifier> m_listNotifier;
};
