// The clip browser's metadata table: one row per metadata item of the
// current clip with its caption, the clip's own value and its M01 sidecar
// value. The rows of user items carry "*" + the item name as caption and
// take edits in the M01 column, written to the clip through its item
// setters; the "Mark In" and "Mark Out" rows take a timecode and set the
// clip's marks; the clip's change announcements (sigDataChanged) update the
// M01 column. GUI thread only.
#pragma once

#include "CommonUi/customcontrols.h"

#include <QPointer>
#include <QString>

class CClipDataNotifier;
class QStandardItem;
class QStandardItemModel;
class UserItemDelegate;

class MetadataTableView : public CustomColorTableView {
  Q_OBJECT

 public:
  static constexpr int kCaptionColumn = 0;
  static constexpr int kMediaColumn = 1;
  static constexpr int kM01Column = 2;
  // Byte limits of the edited values (one-line items, the description).
  static constexpr int kLineByteLimit = 128;
  static constexpr int kDescriptionByteLimit = 2047;

  explicit MetadataTableView(QWidget* parent = nullptr);
  ~MetadataTableView() override;

  // Shows the clip's rows (null: none) and follows its changes.
  void setClip(CClipDataNotifier* clip);
  CClipDataNotifier* clip() const;
  QStandardItemModel* metadataModel() const { return m_model; }
  // The header and two whole rows (above a horizontal scroll bar), the
  // caption column and part of the values beside it.
  QSize minimumSizeHint() const override;
  // The row whose caption is the text; -1 without one.
  int rowOfCaption(const QString& caption) const;

 public slots:
  // Shows the value in the M01 column of the row captioned `item`.
  void slotDataChanged(QString item, QString value);

 private:
  void fill();
  void onItemChanged(QStandardItem* item);

  QPointer<CClipDataNotifier> m_clip;
  QStandardItemModel* m_model;
  UserItemDelegate* m_delegate;
  QObject* m_marks = nullptr;  // parent of the mark rows' timecodes
  bool m_filling = false;
};
