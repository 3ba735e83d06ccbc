// Screenshots and scripted modal answers for the GUI's QtTest programs.
//
// grabShot lays a widget out, shows it on the test platform, grabs it with
// QWidget::grab and keeps the image as
// <build>/artifacts/<program>/<test function>[_<tag>].png (the build folder
// comes from QM_BINARY_DIR, set by the test registration). pixelNear reads
// a pixel with a small tolerance.
//
// BoxHook answers each modal run of CCustomMessageBox, ErrorListmessageBox
// and the modal frames (CCustomModalDialog::showDialog) with the next
// scripted answer, without a nested event loop, and records the run's kind,
// title and text. It needs the GUI library (quillmar_gui).
#pragma once

#include "CommonUi/errorinfolist.h"
#include "CommonUi/ccustommessagebox.h"
#include "CommonUi/ccustomtitlewidget.h"
#include "CommonUi/customcontrols.h"
#include "CommonUi/modalhook.h"

#include <QApplication>
#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QRegularExpression>
#include <QString>
#include <QToolButton>
#include <QWidget>
#include <QTest>

#include <deque>
#include <functional>
#include <utility>
#include <vector>

namespace guitest {

inline QString artifactsFolder() {
  const QString build = qEnvironmentVariable("QM_BINARY_DIR", QDir::currentPath());
  return build + QStringLiteral("/artifacts/") + QFileInfo(QCoreApplication::applicationFilePath()).fileName();
}

// Shows the widget (when it is not yet visible), lets pending layout and
// paint events run, grabs it and saves the image; suffix tells several
// grabs of one test apart.
inline QImage grabShot(QWidget* widget, const QString& suffix = QString()) {
  if (!widget->isVisible()) widget->show();
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  QImage image = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
  QString name = QString::fromLatin1(QTest::currentTestFunction());
  if (QTest::currentDataTag() != nullptr) name += QLatin1Char('_') + QString::fromLatin1(QTest::currentDataTag());
  if (!suffix.isEmpty()) name += QLatin1Char('_') + suffix;
  name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_.-]")), QStringLiteral("_"));
  QDir().mkpath(artifactsFolder());
  image.save(artifactsFolder() + QLatin1Char('/') + name + QStringLiteral(".png"));
  return image;
}

inline bool pixelNear(const QImage& image, QPoint at, const QColor& expected, int tolerance = 6) {
  if (!image.rect().contains(at)) return false;
  const QColor got = image.pixelColor(at);
  return qAbs(got.red() - expected.red()) <= tolerance && qAbs(got.green() - expected.green()) <= tolerance &&
         qAbs(got.blue() - expected.blue()) <= tolerance;
}

// The text colour of a cell: the pixel farthest from the cell's most
// common colour (its background); antialiased edges lie between the two.
inline QColor inkOf(const QImage& image, const QRect& area) {
  QHash<QRgb, int> counts;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) ++counts[image.pixel(x, y)];
  }
  QRgb background = 0;
  int most = -1;
  for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
    if (it.value() > most) {
      most = it.value();
      background = it.key();
    }
  }
  QRgb ink = background;
  int farthest = 0;
  for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
    const int d = qAbs(qGray(it.key()) - qGray(background));
    if (d > farthest) {
      farthest = d;
      ink = it.key();
    }
  }
  return QColor(ink);
}

inline QString describePixel(const QImage& image, QPoint at) {
  if (!image.rect().contains(at)) return QStringLiteral("outside %1x%2").arg(image.width()).arg(image.height());
  const QColor c = image.pixelColor(at);
  return QStringLiteral("(%1,%2,%3) at (%4,%5)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(at.x()).arg(at.y());
}

class BoxHook {
 public:
  enum class Answer { Accept, Reject, Cancel, Close, Escape, Leave };

  struct Run {
    QString kind;
    QString title;
    QString text;
  };

  BoxHook() {
    commonui::setModalRunHook([this](const commonui::ModalRun& run) { answer(run); });
  }
  ~BoxHook() { commonui::setModalRunHook({}); }
  BoxHook(const BoxHook&) = delete;
  BoxHook& operator=(const BoxHook&) = delete;

  // The next run gets this answer; before runs first on the shown widget
  // (to grab it, say). Runs beyond the script are answered Leave (nothing
  // done: the box returns what its slots last set, or Rejected).
  void push(Answer answer, std::function<void(QWidget*)> before = {}) {
    m_script.push_back({answer, std::move(before)});
  }

  const std::vector<Run>& runs() const { return m_runs; }

 private:
  struct Step {
    Answer answer;
    std::function<void(QWidget*)> before;
  };

  static void click(QAbstractButton* button) {
    if (button != nullptr) button->click();
  }

  void answer(const commonui::ModalRun& run) {
    m_runs.push_back({run.kind, run.title, run.text});
    if (m_script.empty()) return;
    const Step step = m_script.front();
    m_script.pop_front();
    if (step.before) step.before(run.widget);
    if (auto* box = qobject_cast<CCustomMessageBox*>(run.widget)) {
      switch (step.answer) {
        case Answer::Accept: click(box->acceptButton()); break;
        case Answer::Reject: click(box->rejectButton()); break;
        case Answer::Cancel: click(box->cancelButton()); break;
        case Answer::Close: click(box->titleBar()->closeButton()); break;
        case Answer::Escape: QTest::keyClick(box, Qt::Key_Escape); break;
        case Answer::Leave: break;
      }
    } else if (auto* list = qobject_cast<ErrorListmessageBox*>(run.widget)) {
      switch (step.answer) {
        case Answer::Accept: click(list->isExpanded() ? list->tableOkButton() : list->okButton()); break;
        case Answer::Close: click(list->frame()->hTitleBar()->closeButton()); break;
        case Answer::Escape: QTest::keyClick(list, Qt::Key_Escape); break;
        default: break;
      }
    }
  }

  std::deque<Step> m_script;
  std::vector<Run> m_runs;
};

}  // namespace guitest
