/*
 * Gives dialog contents their key handling and background: the widget filters its own events,
 * turning Escape into sigClose and Return or Enter into the virtual confirm before its own key
 * handlers see them.
 */
#include "CommonUi/framedcontent.h"

#include "CommonUi/customcontrols.h"

#include <QKeyEvent>
#include <QPainter>
#include <QStyleOption>

FramedContentWidget::FramedContentWidget(QWidget* parent) : QWidget(parent) { installEventFilter(this); }

CustomButton* FramedContentWidget::makeDialogButton(QWidget* parent, const char* name, const QString& text) {
  auto* button = new CustomButton(parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setText(text);
  button->setMinimumSize(65, 26);
  return button;
}

bool FramedContentWidget::eventFilter(QObject* watched, QEvent* event) {
  if (watched == this && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Escape) {
      emit sigClose();
      return true;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      confirm();
      // Consumed even when confirm does nothing, so the key goes no further.
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void FramedContentWidget::paintEvent(QPaintEvent* /*event*/) {
  QStyleOption option;
  option.initFrom(this);
  QPainter painter(this);
  // A QWidget subclass shows its style sheet background only if its paint event draws PE_Widget.
  style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}
