/*
 * Keeps a row's cells as plain pointers whose ownership passes to a table while they sit in it.
 * The destructor deletes what the array still holds, while reset overwrites the pointers without
 * deleting, so releaseCells has to run once a table has deleted the cells.
 */
#include "EDL/edltableitem.h"

#include <QCheckBox>

// A negative count becomes 0, and the array starts out all null, so cell() returns null until
// reset() has run.
EDLTableItem::EDLTableItem(int columnCount)
    : QTableWidgetItem(0),
      m_columnCount(columnCount > 0 ? columnCount : 0),
      m_cells(std::make_unique<QTableWidgetItem*[]>(static_cast<std::size_t>(m_columnCount))),
      m_checkBox(std::make_unique<QCheckBox>()) {
  m_checkBox->setFocusPolicy(Qt::NoFocus);
}

EDLTableItem::~EDLTableItem() {
  for (int c = 0; c < m_columnCount; ++c) delete m_cells[static_cast<std::size_t>(c)];
}

QTableWidgetItem* EDLTableItem::cell(int column) const {
  if (column < 0 || column >= m_columnCount) return nullptr;
  return m_cells[static_cast<std::size_t>(column)];
}

void EDLTableItem::reset() {
  reelText.clear();
  clipName.clear();
  linkedClip = nullptr;
  // A reused row shows nothing of its previous event.
  srcIn.clear();
  srcOut.clear();
  for (int c = 0; c < m_columnCount; ++c) {
    auto* item = new QTableWidgetItem();
    item->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_cells[static_cast<std::size_t>(c)] = item;
  }
  if (m_columnCount > 0) {
    m_cells[0]->setFlags(Qt::ItemIsUserCheckable);
    m_cells[0]->setCheckState(Qt::Unchecked);
  }
}

void EDLTableItem::releaseCells() {
  for (int c = 0; c < m_columnCount; ++c) m_cells[static_cast<std::size_t>(c)] = nullptr;
}
