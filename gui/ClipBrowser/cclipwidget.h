// The clip browser's tiles of one clip: the thumbnail tile and the text
// tile, at the browser's fixed sizes. The browser fills them.
#pragma once

#include <QWidget>

class CClipWidget : public QWidget {
  Q_OBJECT

 public:
  explicit CClipWidget(QWidget* parent = nullptr);
  ~CClipWidget() override;
};

class CTextClipWidget : public QWidget {
  Q_OBJECT

 public:
  explicit CTextClipWidget(QWidget* parent = nullptr);
  ~CTextClipWidget() override;
};
