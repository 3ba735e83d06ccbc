// What the widgets shown inside a modal frame (CCustomModalDialog) share: a
// QWidget that draws its background through the style (style sheets apply),
// watches its own keys (Escape closes; Return and Enter confirm where the
// widget has a confirm step) and announces closing with sigClose, which the
// owner connects to its frame's slotClose.
#pragma once

#include <QWidget>

class CustomButton;

class FramedContentWidget : public QWidget {
  Q_OBJECT

 public:
  explicit FramedContentWidget(QWidget* parent);

 signals:
  void sigClose();

 protected:
  // A dialog button: object name, text, at least 65 x 26.
  static CustomButton* makeDialogButton(QWidget* parent, const char* name, const QString& text);
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  // Return or Enter; nothing by default.
  virtual void confirm() {}
};
