// The levels the line waveforms show: one row and one column of a picture
// area's frame, copied out of it (they stay valid after the frame's engine
// delivery has gone back).
#pragma once

#include <QRgb>
#include <QSize>
#include <QVector>

struct LineWaveLevels {
  // The frame's size; empty when the picture area had no frame.
  QSize frameSize;
  // The frame column and row read (the asked ones held within the frame).
  int column = -1;
  int row = -1;
  // The row's pixels, left to right (frameSize.width() of them), and the
  // column's, top to bottom (frameSize.height()).
  QVector<QRgb> rowLevels;
  QVector<QRgb> columnLevels;
};
