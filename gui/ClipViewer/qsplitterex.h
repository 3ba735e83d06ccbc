// The viewer dock's splitter. It will also paint the line waveforms beside
// the picture; until they exist it is a plain splitter.
#pragma once

#include <QSplitter>

class QSplitterEx : public QSplitter {
  Q_OBJECT

 public:
  explicit QSplitterEx(QWidget* parent = nullptr);
  QSplitterEx(Qt::Orientation orientation, QWidget* parent = nullptr);
  ~QSplitterEx() override;
};
