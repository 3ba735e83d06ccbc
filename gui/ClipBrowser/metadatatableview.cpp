/*
 * Shows a clip's metadata in a three-column item model and writes the user's edits in the M01
 * column back to the clip. Choosing a clip connects its signals and rebuilds the rows; an edit
 * comes back through the model's itemChanged signal, and the row's caption decides which clip
 * operation receives it. The m_filling flag marks the table's own changes to the model, so that
 * they are not taken for edits. Mark rows keep their timecodes in separate objects, which the
 * items reach by address.
 */
#include "ClipBrowser/metadatatableview.h"

#include "CommonUi/commonconstants.h"
#include "CommonUi/useritemdelegate.h"
#include "Engine/cclipdatanotifier.h"

#include <QHeaderView>
#include <QStandardItemModel>
#include <QStyle>

#include <utility>

namespace {

using ItemSetter = bool (CClipDataNotifier::*)(const QString&);

// The user items the table edits and the clip operation writing each.
ItemSetter setterOf(const QString& name) {
  // The names must equal the captions in the clip's metadata lists, letter for letter. An item
  // without an entry here gets a null setter, and its row stays read-only unless it is a mark.
  static const std::pair<const char*, ItemSetter> kSetters[] = {
      {"Description", &CClipDataNotifier::setDescription},
      {"Circle", &CClipDataNotifier::setCircle},
      {"Project", &CClipDataNotifier::setProject},
      {"Director Name", &CClipDataNotifier::setDirectorName},
      {"Director of Photography Name", &CClipDataNotifier::setDirectorOfPhotographyName},
      {"Production", &CClipDataNotifier::setProduction},
      {"Scene", &CClipDataNotifier::setScene},
      {"Cut", &CClipDataNotifier::setCut},
      {"Take", &CClipDataNotifier::setTake},
      {"Camera Index", &CClipDataNotifier::setCameraIndex},
      {"Reel", &CClipDataNotifier::setReel},
      {"Shot", &CClipDataNotifier::setShot},
  };
  for (const auto& [item, setter] : kSetters) {
    if (name == QLatin1String(item)) return setter;
  }
  return nullptr;
}

bool isMarkItem(const QString& name) { return name == QLatin1String("Mark In") || name == QLatin1String("Mark Out"); }

QStandardItem* readOnlyItem(const QString& text) {
  auto* item = new QStandardItem(text);
  item->setEditable(false);
  return item;
}

}  // namespace

MetadataTableView::MetadataTableView(QWidget* parent)
    : CustomColorTableView(parent), m_model(new QStandardItemModel(0, 3, this)), m_delegate(new UserItemDelegate(this)) {
  setObjectName(QStringLiteral("MetadataTableView"));
  m_model->setHorizontalHeaderLabels({tr("Item"), tr("MXF"), tr("M01")});
  m_delegate->setByteLimitMode(true);
  setModel(m_model);
  setItemDelegate(m_delegate);
  verticalHeader()->hide();
  horizontalHeader()->setStretchLastSection(true);
  // A value cut by its column (a long description) shows whole over it.
  showCutCellTextAsToolTip(this);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
  connect(m_model, &QStandardItemModel::itemChanged, this, &MetadataTableView::onItemChanged);
}

MetadataTableView::~MetadataTableView() = default;

QSize MetadataTableView::minimumSizeHint() const {
  constexpr int kRowsShown = 2;
  const int frame = 2 * frameWidth();
  const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
  // The vertical header is hidden but still sets the row height, so it is asked for the size of
  // two rows.
  const int rows = kRowsShown * verticalHeader()->defaultSectionSize();
  return QSize(2 * horizontalHeader()->defaultSectionSize() + frame + bar,
               horizontalHeader()->sizeHint().height() + rows + bar + frame);
}

CClipDataNotifier* MetadataTableView::clip() const { return m_clip.data(); }

void MetadataTableView::setClip(CClipDataNotifier* clip) {
  // Cuts the refill connection as well as the value updates; otherwise the former clip could still
  // rebuild or change the rows of the new one.
  if (m_clip != nullptr) disconnect(m_clip.data(), nullptr, this, nullptr);
  m_clip = clip;
  if (m_clip != nullptr) {
    connect(m_clip.data(), &CClipDataNotifier::sigDataChanged, this, &MetadataTableView::slotDataChanged);
    // A clip chosen just after it was listed may not have its metadata yet
    // (the browser reads it on a worker): its start timecode, where the
    // mark rows begin without a mark, comes later and the rows are filled
    // again then.
    connect(m_clip.data(), &CClipDataNotifier::sigNotifyClipMetaUpdate, this, &MetadataTableView::fill);
  }
  fill();
}

void MetadataTableView::fill() {
  m_filling = true;
  // The rows go before the timecodes, because the mark items hold bare addresses of objects that
  // the delete below destroys.
  m_model->removeRows(0, m_model->rowCount());
  // The timecodes of the former rows go with them.
  delete m_marks;
  m_marks = new QObject(this);
  if (m_clip != nullptr) {
    // The clip's own rows in their order, then the M01 rows it lacks.
    const DisplayMetaList media = m_clip->getMetadataList(1);
    const DisplayMetaList m01 = m_clip->getMetadataList(2);
    QStringList names;
    for (const DisplayMetaRow& row : media) names.append(QString::fromStdWString(row.caption));
    // Duplicates are skipped by name: a clip listing A, B and an M01 listing B, C give the rows A,
    // B, C.
    for (const DisplayMetaRow& row : m01) {
      const QString name = QString::fromStdWString(row.caption);
      if (!names.contains(name)) names.append(name);
    }
    for (const QString& name : names) {
      const std::wstring key = name.toStdWString();
      const bool mark = isMarkItem(name);
      // Editable needs both a way to write the item from here and the consent of
      // isEditableMetadataItem.
      const bool editable = (setterOf(name) != nullptr || mark) && isEditableMetadataItem(name);
      auto* m01Item = new QStandardItem(QString::fromStdWString(m01.Value(key)));
      m01Item->setEditable(editable);
      if (mark) {
        // The mark's timecode cell: the delegate edits it in a timecode box.
        auto* data = new TimeCodeItemData(m_marks);
        data->setTimecode(name == QLatin1String("Mark In") ? m_clip->getInTimecode(2, true)
                                                            : m_clip->getOutTimecode(2, true));
        // The address travels as an integer in the item's data, and onItemChanged casts it back.
        // The item does not own the object; m_marks does.
        m01Item->setData(static_cast<qlonglong>(reinterpret_cast<quintptr>(data)), UserItemDelegate::kTimecodeRole);
      } else if (editable) {
        if (name == QLatin1String("Description")) {
          m01Item->setData(kDescriptionByteLimit, UserItemDelegate::kTextByteLimitRole);
        } else {
          m01Item->setData(kLineByteLimit, UserItemDelegate::kLineByteLimitRole);
        }
      }
      // The star tells onItemChanged that the row is a user item, so "Scene" is captioned
      // "*Scene". Mark rows go without it, since they are recognised by name.
      m_model->appendRow({readOnlyItem(editable && !mark ? QLatin1Char('*') + name : name),
                          readOnlyItem(QString::fromStdWString(media.Value(key))), m01Item});
    }
  }
  m_filling = false;
}

int MetadataTableView::rowOfCaption(const QString& caption) const {
  for (int row = 0; row < m_model->rowCount(); ++row) {
    // Compares the whole caption, star included: an editable "Scene" row is found only as
    // "*Scene".
    if (m_model->item(row, kCaptionColumn)->text() == caption) return row;
  }
  return -1;
}

void MetadataTableView::slotDataChanged(QString item, QString value) {
  const int row = rowOfCaption(item);
  if (row < 0) return;
  // setText emits itemChanged at once, and without the flag onItemChanged would write the value
  // back to the clip.
  m_filling = true;
  m_model->item(row, kM01Column)->setText(value);
  m_filling = false;
}

void MetadataTableView::onItemChanged(QStandardItem* item) {
  if (m_filling || m_clip == nullptr || item->column() != kM01Column) return;
  QString caption = m_model->item(item->row(), kCaptionColumn)->text();
  if (isMarkItem(caption)) {
    const QVariant pointer = item->data(UserItemDelegate::kTimecodeRole);
    auto* data = reinterpret_cast<TimeCodeItemData*>(static_cast<quintptr>(pointer.toLongLong()));
    // An item without the role reads as 0 and so as null.
    if (data == nullptr) return;
    const corvel::CTimecode timecode = data->timecode();
    const bool in = caption == QLatin1String("Mark In");
    const bool written = in ? m_clip->setMarkIn(&timecode, true) : m_clip->setMarkOut(&timecode, true);
    // Either way the row shows what the clip now holds.
    if (!written) {
      // The timecode object still holds the refused value, so it is set back to the clip's own.
      data->setTimecode(in ? m_clip->getInTimecode(2, true) : m_clip->getOutTimecode(2, true));
    }
    // Refreshes the cell text through the guarded slot, so this handler does not start over for
    // its own change.
    slotDataChanged(caption, m_clip->getMetadataValue(caption));
    return;
  }
  if (!caption.startsWith(QLatin1Char('*'))) return;
  // The clip and the setter table know the name without the star, while finding the row still
  // needs the starred caption.
  const QString name = caption.mid(1);
  const ItemSetter setter = setterOf(name);
  if (setter == nullptr) return;
  // A refused write shows the value the clip still holds.
  const QString text = item->text();
  // After an accepted write nothing is done here, since the cell already holds the typed text.
  if (!(m_clip.data()->*setter)(text)) slotDataChanged(caption, m_clip->getMetadataValue(name));
}
