// What the three mail dialogs share: a QWidget that draws its background
// through the style (style sheets apply), watches its own keys (Escape
// closes; Return and Enter confirm where the dialog has a confirm step) and
// announces closing with sigClose, which the owner connects to its modal
// frame.
#pragma once

#include <QWidget>

class CustomButton;

class MailDialogBase : public QWidget {
  Q_OBJECT

 public:
  explicit MailDialogBase(QWidget* parent);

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

namespace sendmail {

// The mail address rule: the whole text matches
// ^[_.0-9a-zA-Z-]+@([0-9a-zA-Z][0-9a-zA-Z-]+.)+[a-zA-Z-]{2,3}$ (the "." in
// the group matches any character).
bool isValidMailAddress(const QString& address);

}  // namespace sendmail
