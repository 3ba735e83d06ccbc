// The look description editor: at most 5 lines of 25 columns of printable
// ASCII, typed only (no input method, nothing pasted or dropped).
#pragma once

#include <QTextEdit>

class MyEdit : public QTextEdit {
  Q_OBJECT

 public:
  static constexpr int kColumns = 25;
  static constexpr int kLines = 5;

  explicit MyEdit(QWidget* parent = nullptr);
  ~MyEdit() override;

  // Whether a typed character c (a printable ASCII one, a line feed or a
  // carriage return) may go into a description reading text.
  static bool acceptsCharacter(const QString& text, QChar c);

  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  bool canInsertFromMimeData(const QMimeData* source) const override;
  void insertFromMimeData(const QMimeData* source) override;
};
