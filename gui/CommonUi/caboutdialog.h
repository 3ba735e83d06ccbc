// The about box: logo, product name, version and copyright line, one OK
// button. The main window shows it in a modal frame.
#pragma once

#include <QWidget>

class CustomButton;
class QLabel;

class CAboutDialog : public QWidget {
  Q_OBJECT

 public:
  explicit CAboutDialog(QWidget* parent = nullptr);
  ~CAboutDialog() override;

  bool eventFilter(QObject* watched, QEvent* event) override;
  QLabel* pictureLabel() const { return m_lblPicture; }
  QLabel* textLabel() const { return m_lblText; }
  CustomButton* okButton() const { return m_btnOk; }

 signals:
  void sigClose();

 public slots:
  void slotClickButtonOk();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QLabel* m_lblPicture;
  QLabel* m_lblText;
  CustomButton* m_btnOk;
};
