// One event row of the EDL window's table (and of the reel-link dialog):
// the row's cells, the hidden check box that carries its link state, and the
// per-event values that export and linking need but no cell shows.
#pragma once

#include <QString>
#include <QTableWidgetItem>

#include <cstdint>
#include <memory>
#include <string>

class CClipDataNotifier;
class QCheckBox;
struct PlaylistItem;

class EDLTableItem : public QTableWidgetItem {
 public:
  explicit EDLTableItem(int columnCount);
  ~EDLTableItem() override;
  EDLTableItem(const EDLTableItem&) = delete;
  EDLTableItem& operator=(const EDLTableItem&) = delete;

  int columnCount() const { return m_columnCount; }
  // The cell array (columnCount entries). While a cell sits in a table the
  // table owns it.
  QTableWidgetItem** cells() { return m_cells.get(); }
  QTableWidgetItem* cell(int column) const;
  QCheckBox* checkBox() const { return m_checkBox.get(); }

  // Prepares the row for the EDL table: texts, source points and link cleared, new cells
  // (left-aligned, vertically centred), cell 0 only user-checkable and
  // unchecked. The previous cells belonged to the table, which deleted them.
  void reset();
  // Forgets the cells after the table that owned them deleted them.
  void releaseCells();

  std::int32_t frameMode = 0;  // corvel::FRAMEMODE of the event
  std::wstring srcIn;
  std::wstring srcOut;
  CClipDataNotifier* linkedClip = nullptr;  // not owned
  QString reelText;
  bool selected = false;  // scratch flag of the sort
  QString clipName;
  PlaylistItem* playlistItem = nullptr;  // owned by the playlist

 private:
  int m_columnCount;
  std::unique_ptr<QTableWidgetItem*[]> m_cells;
  std::unique_ptr<QCheckBox> m_checkBox;
};
