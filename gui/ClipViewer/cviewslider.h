// The timeline under the clip viewer's picture: the play position as a
// slider track, the mark-in and mark-out as two labels above it that the
// user can drag, EDL handles as images on the track and ticks above it,
// separators between a clip's chunks (or a playlist's items), gap images over
// missing chunks (or unavailable items), moire bars along the bottom of the
// track and the poster-frame point below it. The viewer sets everything; the
// timeline keeps no clip state of its own.
#pragma once

#include <QColor>
#include <QList>
#include <QPoint>
#include <QSlider>
#include <QWidget>

#include <cstdint>
#include <memory>

class QLabel;
class QPainter;
class QPixmap;

// One moire bar: the frames start .. start + length - 1 in a colour.
struct MoireRange {
  std::int32_t start = 0;
  std::int32_t length = 0;
  QColor colour;
};

// The track: a slider that jumps to a clicked value and paints the chunk,
// gap, moire and EDL handle decorations over the standard slider.
class QSliderView : public QSlider {
  Q_OBJECT
  Q_PROPERTY(int styleType READ styleType WRITE setStyleType)

 public:
  explicit QSliderView(QWidget* parent = nullptr);
  ~QSliderView() override;

  int styleType() const { return m_styleType; }
  void setStyleType(int type) { m_styleType = type; }
  // A mouse button went down on the track and is not yet released.
  bool isPressed() const { return pressed; }
  // The separators' and gap images' start values and the list mode.
  const QList<std::int32_t>& chunkStartValues() const { return chunkStarts; }
  const QList<std::int32_t>& gapStartValues() const { return gapStarts; }
  bool isPlaylistMode() const { return playlistMode; }

  // Draws image stretched over the columns a .. b at row y with its own
  // height, leaving out the slider handle's columns c .. d.
  static void drawAroundHandle(QPainter& painter, int a, int b, int c, int d, int y, const QPixmap& image);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  friend class CViewSlider;

  void paintChunks(QPainter& painter, int c, int d, double range, int h, int s) const;
  void paintHandles(QPainter& painter, int c, int d, double range, int s) const;

  int m_styleType = 0;
  bool pressed = false;
  std::int32_t handleLength = 0;
  std::int32_t handleIn = 0;
  std::int32_t handleOut = 0;
  QList<std::int32_t> chunkStarts;
  QList<std::int32_t> gapStarts;
  bool playlistMode = false;
  QList<MoireRange> moireRanges;
};

namespace Ui {
struct CViewSlider;
}

class CViewSlider : public QWidget {
  Q_OBJECT

 public:
  explicit CViewSlider(QWidget* parent = nullptr);
  ~CViewSlider() override;

  void setRange(std::int32_t minimum, std::int32_t maximum);
  // A changed value is signalled through onPlayValueChange like a user move.
  void setValue(std::int32_t value);
  std::int32_t value() const;
  // The user holds the track: the viewer leaves the position alone.
  bool isSliderPressed() const;
  void setMarkIn(std::int32_t value);
  void setMarkOut(std::int32_t value);
  std::int32_t markIn() const { return m_markIn; }
  std::int32_t markOut() const { return m_markOut; }
  // Handle length in frames (0: no handles) with the mark-in and mark-out.
  void setEdlHandles(std::int32_t length, std::int32_t in, std::int32_t out);
  void setPosterFrame(std::int32_t value, bool visible);
  // Playlist mode hides and disables the mark labels.
  void setPlaylistMode(bool playlist);
  void clearChunks();
  // Filled right after clearChunks and setPlaylistMode; no repaint.
  void appendChunkStart(std::int32_t start);
  void appendGapStart(std::int32_t start);
  void setMoireRanges(const QList<MoireRange>& ranges);

  // The form's parts, by their object names' meaning.
  QSliderView* sliderView() const;
  QLabel* markInLabel() const;
  QLabel* markOutLabel() const;
  QLabel* handleTickLeft() const;
  QLabel* handleTickRight() const;
  QLabel* posterFrameLabel() const;
  // The track origin x0 and width tw the labels are placed with.
  int trackOrigin() const;
  int trackWidth() const;

 signals:
  void onPlayValueChange(int nValue);
  void onMarkInDraged(int nValue);
  void onMarkOutDraged(int nValue);

 public slots:
  void onSliderValueChange(int nValue);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void setupUi();
  void relayout();
  // which 1, 2 or 3 (0 or more): both marks are taken over and placed.
  void placeMarks(std::int32_t in, std::int32_t out, int which);
  std::int64_t range() const;

  std::unique_ptr<Ui::CViewSlider> m_ui;
  std::int32_t m_markIn = 0;
  std::int32_t m_markOut = 0;
  std::int32_t m_dragKind = 0;
  QPoint m_dragRef;
  std::int32_t m_grabX = 0;
  std::int32_t m_posterFramePos = 0;
  std::int32_t m_handleLength = 0;
};
