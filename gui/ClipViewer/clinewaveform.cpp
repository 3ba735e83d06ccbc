/*
 * Wraps the picture area in two nested splitters and keeps the guides, the strips and the
 * computation thread in step. A moved guide or a changed frame goes through refresh to the thread;
 * the result is parked in m_pending under the mutex, and a queued takeLevels puts it into both
 * splitters on the GUI thread. Requests go out only while the waveforms are shown, but guides and
 * strip sizes are remembered while hidden too. For that, sizes have to be read from the splitters
 * before the strips are hidden.
 */
#include "ClipViewer/clinewaveform.h"

#include "ClipViewer/cdrawlinewidget.h"
#include "ClipViewer/clinewavethread.h"
#include "ClipViewer/cviewradar.h"
#include "ClipViewer/qsplitterex.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QMetaObject>
#include <QSignalBlocker>
#include <QToolButton>

#include <algorithm>

namespace {

// The splitters' handle width and the least default strip size.
constexpr int kStripHandle = 2;
constexpr int kLeastDefaultStrip = 48;

}  // namespace

CLineWaveForm::CLineWaveForm(QWidget* region, QWidget* pictures, CViewRadar* pictureA, CViewRadar* pictureB,
                             QBoxLayout* bar)
    : m_region(region) {
  auto* layout = new QGridLayout(region);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  m_rowSplitter = new QSplitterEx(Qt::Vertical, region);
  m_rowSplitter->setObjectName(QStringLiteral("lineWaveRows"));
  m_columnSplitter = new QSplitterEx(Qt::Horizontal, m_rowSplitter);
  m_columnSplitter->setObjectName(QStringLiteral("lineWaveColumns"));
  for (QSplitterEx* splitter : {m_rowSplitter, m_columnSplitter}) {
    splitter->setHandleWidth(kStripHandle);
    splitter->setChildrenCollapsible(false);
  }
  m_columnSplitter->addWidget(pictures);
  m_columnSplitter->setStretchFactor(0, 1);
  // The strip has to follow the pictures: stripSizes and placeStrips take index 0 as the pictures
  // and index 1 as the strip.
  m_columnSplitter->addLineWaveForm()->hide();
  m_rowSplitter->addWidget(m_columnSplitter);
  m_rowSplitter->setStretchFactor(0, 1);
  m_rowSplitter->addLineWaveForm()->hide();
  layout->addWidget(m_rowSplitter, 0, 0);
  for (QSplitterEx* splitter : {m_rowSplitter, m_columnSplitter})
    connect(splitter, &QSplitterEx::splitterMoved, this, [this] { keepStripSizes(); });

  m_guidesA = new CDrawLineWidget(pictureA);
  m_guidesB = new CDrawLineWidget(pictureB);
  // Both guide widgets report to the same slot, so a guide moved over one picture moves over the
  // other as well.
  for (CDrawLineWidget* guides : {m_guidesA, m_guidesB}) {
    guides->hide();
    connect(guides, &CDrawLineWidget::sigGuidesMoved, this, &CLineWaveForm::setGuides);
  }
  m_source = pictureA;

  m_toggle = new QToolButton(bar->parentWidget());
  m_toggle->setObjectName(QStringLiteral("btnLineWaveForm"));
  m_toggle->setText(QStringLiteral("Line"));
  m_toggle->setToolTip(QStringLiteral("Line waveforms"));
  m_toggle->setCheckable(true);
  bar->addWidget(m_toggle);
  connect(m_toggle, &QToolButton::toggled, this, &CLineWaveForm::setShown);

  // The levels come back to this object on the GUI thread; none arrive
  // after it is gone.
  m_thread = std::make_unique<CLineWaveThread>([this](LineWaveLevels levels) {
    {
      // Runs on the computation thread. A result the GUI thread has not taken yet is overwritten,
      // so only the newest one waits.
      const std::lock_guard lock(m_pendingMutex);
      m_pending = std::move(levels);
    }
    // One call is posted for each result. If two results arrive before the first call runs, that
    // call takes the newer one and the second finds m_pending empty.
    QMetaObject::invokeMethod(this, "takeLevels", Qt::QueuedConnection);
  });
}

CLineWaveForm::~CLineWaveForm() { m_thread.reset(); }

void CLineWaveForm::setShown(bool shown) {
  {
    // The toggled signal leads back to this method, so without the blocker a call from code would
    // re-enter it through setChecked.
    const QSignalBlocker block(m_toggle);
    m_toggle->setChecked(shown);
  }
  if (shown == m_shown) return;
  // Has to run while m_shown is still true, since stripSizes asks the splitters only then.
  if (!shown) keepStripSizes();
  m_shown = shown;
  m_guidesA->setVisible(shown);
  m_guidesB->setVisible(shown);
  m_rowSplitter->lineWaveForm()->setVisible(shown);
  m_columnSplitter->lineWaveForm()->setVisible(shown);
  if (shown) {
    placeStrips();
    // Nothing was requested while hidden, so the strips may hold levels of an older frame or guide
    // position.
    refresh(m_source);
  }
}

void CLineWaveForm::setGuides(int column, int row) {
  m_column = column;
  m_row = row;
  m_guidesA->setGuides(column, row);
  m_guidesB->setGuides(column, row);
  refresh(m_source);
}

void CLineWaveForm::refresh(CViewRadar* source) {
  // Null keeps the picture area used last. The source is stored even while hidden, for the request
  // made on the next showing.
  if (source != nullptr) m_source = source;
  if (m_shown) m_thread->request(m_source, m_column, m_row);
}

void CLineWaveForm::takeLevels() {
  std::optional<LineWaveLevels> levels;
  {
    const std::lock_guard lock(m_pendingMutex);
    // The swap empties m_pending and keeps the lock short, so the computation thread does not wait
    // while the strips are updated.
    levels.swap(m_pending);
  }
  if (levels) showLevels(*levels);
}

void CLineWaveForm::showLevels(const LineWaveLevels& levels) {
  m_levels = levels;
  m_columnSplitter->setLineLevels(levels.columnLevels);
  m_rowSplitter->setLineLevels(levels.rowLevels);
}

void CLineWaveForm::placeStrips() {
  const int width = m_columnSplitter->width();
  const int height = m_rowSplitter->height();
  // A region 1000 wide gives a strip of 250 and leaves 1000 - 250 - 2 = 748 for the pictures; one
  // 100 wide gives max(48, 25) = 48. The default is stored, so later showings reuse it instead of
  // taking a new quarter.
  if (m_stripWidth < 0) m_stripWidth = std::max(kLeastDefaultStrip, width / 4);
  if (m_stripHeight < 0) m_stripHeight = std::max(kLeastDefaultStrip, height / 4);
  m_columnSplitter->setSizes({std::max(0, width - m_stripWidth - kStripHandle), m_stripWidth});
  m_rowSplitter->setSizes({std::max(0, height - m_stripHeight - kStripHandle), m_stripHeight});
}

void CLineWaveForm::stripSizes(int& width, int& height) const {
  width = m_stripWidth;
  height = m_stripHeight;
  if (!m_shown) return;
  // Each strip's size is what its splitter leaves it of the region.
  const QList<int> columns = m_columnSplitter->sizes();
  const QList<int> rows = m_rowSplitter->sizes();
  // A size of 0 is passed over, so the last kept size survives a strip that has no room at the
  // moment.
  if (columns.size() == 2 && columns[1] > 0) width = columns[1];
  if (rows.size() == 2 && rows[1] > 0) height = rows[1];
}

void CLineWaveForm::keepStripSizes() { stripSizes(m_stripWidth, m_stripHeight); }

void CLineWaveForm::applyPositions(bool shown, int left, int right, int top, int down) {
  // Hiding keeps the sizes shown until now: the stored ones come after.
  setShown(false);
  m_stripWidth = right > 0 ? right : -1;
  m_stripHeight = down > 0 ? down : -1;
  // Still hidden here, so the guides are only stored; the one read, if any, comes from setShown
  // below.
  setGuides(left < 0 ? -1 : left, top < 0 ? -1 : top);
  setShown(shown);
}

void CLineWaveForm::collectPositions(bool& shown, int& left, int& right, int& top, int& down) const {
  shown = m_shown;
  left = m_shown ? m_column : kStoredWhenOff;
  top = m_shown ? m_row : kStoredWhenOff;
  stripSizes(right, down);
}
