// The clip browser's tiles of one clip, at the browser's fixed sizes: the
// thumbnail tile (thumbnail over the clip name) and the text tile
// (thumbnail beside the clip's metadata texts). A tile repaints when its
// clip announces a new thumbnail or new metadata; clicks pass through to
// the list view, which selects.
#pragma once

#include <QPointer>
#include <QStringList>
#include <QWidget>

class CClipDataNotifier;

class CClipWidget : public QWidget {
  Q_OBJECT

 public:
  explicit CClipWidget(QWidget* parent = nullptr);
  ~CClipWidget() override;

  // The clip shown (may be null); follows its thumbnail and metadata.
  void setClip(CClipDataNotifier* clip);
  CClipDataNotifier* clip() const;
  // The clip name shown under the thumbnail.
  QString caption() const;
  // Where the thumbnail is drawn.
  static QRect thumbnailRect();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPointer<CClipDataNotifier> m_clip;
};

class CTextClipWidget : public QWidget {
  Q_OBJECT

 public:
  explicit CTextClipWidget(QWidget* parent = nullptr);
  ~CTextClipWidget() override;

  void setClip(CClipDataNotifier* clip);
  CClipDataNotifier* clip() const;
  // The lines beside the thumbnail: the clip name, then "Label: value" for
  // the creation date, start, duration, codec, camera, frame rate,
  // resolution, ISO, exposure index, white balance and gamma.
  QStringList texts() const;
  static QRect thumbnailRect();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPointer<CClipDataNotifier> m_clip;
};
