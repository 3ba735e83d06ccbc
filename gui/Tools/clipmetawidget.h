// The catalogue dialog's preview: one clip's block drawn the way the PDF
// shows it, at screen scale. The three stills are fetched once, when the
// clip is set; later key or layout changes only rebuild the rows from the
// cached display list.
#pragma once

#include "WindowPropertyConfig/catalogconfig.h"

#include <fendrel/DisplayMetaList.h>

#include <QStringList>
#include <QWidget>

class CClipDataNotifier;
class QPainter;

class ClipMetaWidget : public QWidget {
  Q_OBJECT

 public:
  explicit ClipMetaWidget(QWidget* parent = nullptr);
  ~ClipMetaWidget() override;

  // The clip is not owned; it must outlive the widget.
  void setClip(CClipDataNotifier* clip, QStringList keys, int layout);
  void updateMeta(QStringList keys, int layout);

  const ClipBlockInfo& block() const { return m_block; }
  int layout() const { return m_layout; }

 public slots:
  void slotThnReady() {}

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void drawMetaRows(QPoint at, int width, int layout);
  void drawThumbnails(QPoint at, const QList<ClipThumbnail>& entries);

  CClipDataNotifier* m_clip = nullptr;
  DisplayMetaList m_displayList;
  QStringList m_metaKeys;
  int m_layout = 0;
  ClipBlockInfo m_block;
  QPainter* m_painter = nullptr;  // only during paintEvent
};
