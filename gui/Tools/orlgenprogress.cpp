/*
 * Builds a small dark panel and switches it between running, failed and finished. The widgets are
 * made once in the constructor; the show methods then change their texts, the bar and the
 * visibility of the folder label. The panel starts and stops nothing itself: its owner calls the
 * show methods and listens for the button's signal.
 */
#include "Tools/orlgenprogress.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

OrlGenProgress::OrlGenProgress(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("OrlGenProgress"));
  setWindowTitle(QStringLiteral("OrlGenProgress"));
  resize(260, 130);
  setMaximumHeight(300);
  // A QWidget subclass paints a style sheet background only with this attribute set.
  setAttribute(Qt::WA_StyledBackground, true);
  setStyleSheet(QStringLiteral("background-color: rgb(38,38,38);"));

  auto* layout = new QVBoxLayout(this);
  m_lb = new QLabel(this);
  m_lb->setObjectName(QStringLiteral("m_lb"));
  m_lb->setMinimumWidth(80);
  m_lb->setMaximumHeight(60);
  m_lb->setAlignment(Qt::AlignCenter);
  m_lb->setStyleSheet(QStringLiteral("color: rgb(220,220,220);"));
  layout->addWidget(m_lb);
  m_where = new QLabel(this);
  m_where->setObjectName(QStringLiteral("m_where"));
  m_where->setWordWrap(true);
  m_where->setTextInteractionFlags(Qt::TextSelectableByMouse);
  m_where->setStyleSheet(QStringLiteral("color: rgb(220,220,220);"));
  m_where->hide();
  layout->addWidget(m_where);

  m_progress = new QProgressBar(this);
  m_progress->setObjectName(QStringLiteral("m_progress"));
  m_progress->setFixedHeight(4);
  m_progress->setTextVisible(false);
  m_progress->setRange(0, 100);
  m_progress->setValue(0);
  layout->addWidget(m_progress);

  auto* row = new QHBoxLayout();
  row->addStretch();
  m_btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
  m_btnCancel->setObjectName(QStringLiteral("m_btnCancel"));
  m_btnCancel->setFixedSize(65, 26);
  m_btnCancel->setStyleSheet(QStringLiteral("color: rgb(220,220,220); background-color: rgb(70,70,70);"));
  row->addWidget(m_btnCancel);
  row->addStretch();
  layout->addLayout(row);

  // The button sends this same signal when it reads "OK", so the receiver has to know from its own
  // state whether a run is still going.
  connect(m_btnCancel, &QPushButton::clicked, this, &OrlGenProgress::sigOrlGenCancel);
}

OrlGenProgress::~OrlGenProgress() = default;

void OrlGenProgress::showProgress(int n) {
  // QProgressBar ignores a value outside its range, so without the bound a 120 would leave the bar
  // where it was; the label still shows the number as given.
  m_progress->setValue(qBound(0, n, 100));
  m_lb->setText(QString::number(n) + QLatin1Char('%'));
}

void OrlGenProgress::showFailure() {
  m_lb->setText(QStringLiteral("Error"));
  m_btnCancel->setText(QStringLiteral("OK"));
}

void OrlGenProgress::showFinished() {
  m_lb->setText(QStringLiteral("Finished"));
  m_btnCancel->setText(QStringLiteral("OK"));
}

void OrlGenProgress::showFinished(const QString& folder) {
  showFinished();
  m_where->setText(QStringLiteral("Written to %1").arg(folder));
  m_where->show();
}

void OrlGenProgress::showStart() {
  // Clears what an earlier run left behind, so the panel can be used again.
  m_where->clear();
  m_where->hide();
  m_btnCancel->setText(QStringLiteral("Cancel"));
  showProgress(0);
}
