// Shared helpers of the board tests: a shown, active widget, synthetic drag
// events, menu choices by text, and playlists of named items.
#pragma once

#include "Engine/Playlist/playlist.h"
#include "Engine/Playlist/playlistmanager.h"
#include "GuiTest.h"

#include <QAction>
#include <QApplication>
#include <QDataStream>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <QTest>

#include <cstdint>

namespace boardtest {

// Shows the widget and makes its window the active one (focus needs it).
inline bool showActive(QWidget* widget) {
  widget->show();
  QApplication::setActiveWindow(widget->window());
  widget->activateWindow();
  return QTest::qWaitForWindowActive(widget->window(), guitest::kWaitMs);
}

// Drag events as the platform would deliver them to target (a viewport),
// at a position in its coordinates. Each returns whether it was accepted.
inline bool dragEnter(QWidget* target, QPoint pos, const QMimeData* data, Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction) {
  QDragEnterEvent event(pos, actions, data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &event);
  return event.isAccepted();
}

inline bool dragMove(QWidget* target, QPoint pos, const QMimeData* data, Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction) {
  QDragMoveEvent event(pos, actions, data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &event);
  return event.isAccepted();
}

inline void dragLeave(QWidget* target) {
  QDragLeaveEvent event;
  QApplication::sendEvent(target, &event);
}

inline bool drop(QWidget* target, QPoint pos, const QMimeData* data, Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction) {
  QDropEvent event(QPointF(pos), actions, data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &event);
  return event.isAccepted();
}

// Mime data under format holding one qint64 (an internal payload).
inline void setIdentity(QMimeData& data, const QString& format, qint64 value) {
  QByteArray bytes;
  QDataStream stream(&bytes, QIODevice::WriteOnly);
  stream << value;
  data.setData(format, bytes);
}

// A clip-browser payload: the paths, each followed by "|".
inline void setPaths(QMimeData& data, const QStringList& paths) {
  QString text;
  for (const QString& path : paths) text += path + QLatin1Char('|');
  QByteArray bytes;
  QDataStream stream(&bytes, QIODevice::WriteOnly);
  stream << text;
  data.setData(QStringLiteral("clip/text"), bytes);
}

// Chooses the menu entry with that text (null when it is missing).
inline QAction* entry(QMenu& menu, const QString& text) {
  for (QAction* action : menu.actions())
    if (action->text() == text) return action;
  return nullptr;
}

// Adds a playlist of unlinked items named by names to the manager.
inline QSharedPointer<Playlist> addPlaylist(PlaylistManager& manager, const QStringList& names) {
  const QString id = manager.slotAddPlaylist(QString(), QStringLiteral("board"), QString());
  const auto playlist = manager.playlists.value(id);
  for (int i = 0; i < names.size(); ++i) {
    PlaylistItem item;
    item.inPoint = corvel::CTimecode(0, corvel::FRAMEMODE_24);
    item.outPoint = corvel::CTimecode(static_cast<std::uint32_t>(24 * (i + 1)), corvel::FRAMEMODE_24);
    item.clipName = names.at(i);
    item.edlData.reelName = names.at(i);
    item.edlData.fileName = names.at(i);
    playlist->appendItem(item);
  }
  return playlist;
}

inline QStringList namesOf(const Playlist& playlist) {
  QStringList names;
  for (const auto& item : playlist.items) names.append(item->clipName);
  return names;
}

}  // namespace boardtest
