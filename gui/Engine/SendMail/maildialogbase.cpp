#include "Engine/SendMail/maildialogbase.h"

#include "CommonUi/customcontrols.h"

#include <QKeyEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QStyleOption>

MailDialogBase::MailDialogBase(QWidget* parent) : QWidget(parent) { installEventFilter(this); }

CustomButton* MailDialogBase::makeDialogButton(QWidget* parent, const char* name, const QString& text) {
  auto* button = new CustomButton(parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setText(text);
  button->setMinimumSize(65, 26);
  return button;
}

bool MailDialogBase::eventFilter(QObject* watched, QEvent* event) {
  if (watched == this && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Escape) {
      emit sigClose();
      return true;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      confirm();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void MailDialogBase::paintEvent(QPaintEvent* /*event*/) {
  QStyleOption option;
  option.initFrom(this);
  QPainter painter(this);
  style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

namespace sendmail {

bool isValidMailAddress(const QString& address) {
  static const QRegularExpression kRule(QStringLiteral("^[_.0-9a-zA-Z-]+@([0-9a-zA-Z][0-9a-zA-Z-]+.)+[a-zA-Z-]{2,3}$"));
  // The whole text: "$" alone would also match before a final line end.
  const QRegularExpressionMatch match = kRule.match(address);
  return match.hasMatch() && match.capturedStart() == 0 && match.capturedEnd() == address.size();
}

}  // namespace sendmail
