// The viewer's line waveforms: guide lines over both picture areas that
// pick one frame column and one frame row, and beside the picture the
// levels along them (the column's in a strip at the right, the row's in a
// strip below), read from the frame the viewer shows on a thread of their
// own. One toggle in the viewer's tool bar shows or hides them; their
// visibility, the guides' column and row and the strips' sizes are part of
// the viewer's stored layout state.
//
// The picture region holds, inside a vertical QSplitterEx (the row strip
// below), a horizontal one (the column strip at the right) around the
// picture areas' row. GUI thread only, but for the computation thread.
#pragma once

#include "ClipViewer/linewavelevels.h"

#include <QObject>

#include <memory>
#include <mutex>
#include <optional>

class CDrawLineWidget;
class CLineWaveThread;
class CViewRadar;
class QBoxLayout;
class QSplitterEx;
class QToolButton;
class QWidget;

class CLineWaveForm : public QObject {
  Q_OBJECT

 public:
  // Left and top stored while the line waveforms are off.
  static constexpr int kStoredWhenOff = 101;

  // Lays the region out around the pictures (the widget holding the
  // picture areas' row), puts guide lines over both picture areas and the
  // toggle at the end of the tool bar.
  CLineWaveForm(QWidget* region, QWidget* pictures, CViewRadar* pictureA, CViewRadar* pictureB, QBoxLayout* bar);
  // Stops the computation thread first.
  ~CLineWaveForm() override;

  QToolButton* toggle() const { return m_toggle; }
  QSplitterEx* rowSplitter() const { return m_rowSplitter; }
  QSplitterEx* columnSplitter() const { return m_columnSplitter; }
  CDrawLineWidget* guides(int view) const { return view == 0 ? m_guidesA : m_guidesB; }

  // Shows or hides the guide lines and the strips (the toggle follows).
  void setShown(bool shown);
  bool isShown() const { return m_shown; }
  // The frame column and row the guides pick (-1: the middle).
  void setGuides(int column, int row);
  int guideColumn() const { return m_column; }
  int guideRow() const { return m_row; }
  // The levels now in the strips.
  const LineWaveLevels& levels() const { return m_levels; }

  // The viewer's stored state: left is the guides' column, top their row
  // (101 each while off), right the column strip's width and down the row
  // strip's height; -1 takes the defaults (the frame's middle; a quarter
  // of the region).
  void applyPositions(bool shown, int left, int right, int top, int down);
  void collectPositions(bool& shown, int& left, int& right, int& top, int& down) const;

 public slots:
  // The frame shown in the picture area changed (a new frame, another show
  // mode, the picture cleared): read its levels again while shown.
  void refresh(CViewRadar* source);

 private slots:
  // Takes the levels the computation left last (queued from its thread).
  void takeLevels();

 private:
  void showLevels(const LineWaveLevels& levels);
  // The strips' sizes into the splitters (defaults for -1).
  void placeStrips();
  // The strips' sizes: as the splitters leave them while shown, else as
  // last kept.
  void stripSizes(int& width, int& height) const;
  void keepStripSizes();

  QWidget* m_region;
  QSplitterEx* m_rowSplitter = nullptr;
  QSplitterEx* m_columnSplitter = nullptr;
  CDrawLineWidget* m_guidesA = nullptr;
  CDrawLineWidget* m_guidesB = nullptr;
  QToolButton* m_toggle = nullptr;
  CViewRadar* m_source = nullptr;
  bool m_shown = false;
  int m_column = -1;
  int m_row = -1;
  int m_stripWidth = -1;
  int m_stripHeight = -1;
  LineWaveLevels m_levels;
  // The computation's last levels, handed over under the mutex: only a
  // call without data crosses to the GUI thread through Qt's queue.
  std::mutex m_pendingMutex;
  std::optional<LineWaveLevels> m_pending;
  // Last: stopped and joined before anything it reports to goes.
  std::unique_ptr<CLineWaveThread> m_thread;
};
