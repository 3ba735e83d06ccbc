// The item views of the gamma editor: the tree of user gammas (rename
// rules, drag source), the group table, the table of one group's entries
// (drop target), the knot table of a free-form gamma, and their delegates
// (name validators, the Wex item fill, the knot spin boxes).
#pragma once

#include <QModelIndex>
#include <QPersistentModelIndex>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTreeWidget>
#include <QTreeWidgetItem>

#include <functional>

class BaseGammaData;
class GammaData;

namespace gammaeditor {

// Item data roles of the tree: the gamma (a GammaData or WexGammaData
// pointer) and the kind (1 classic, 2 Wex).
constexpr int kGammaRole = Qt::UserRole + 1;
constexpr int kKindRole = Qt::UserRole + 2;
// The drag format between the tree and the group entry table.
inline constexpr char kGammaMime[] = "gamma/item";

// The gamma an item's data names, null when it holds none.
BaseGammaData* gammaOfItem(const QTreeWidgetItem* item);

}  // namespace gammaeditor

class TreeWidgetItemC : public QTreeWidgetItem {
 public:
  TreeWidgetItemC(QTreeWidgetItem* parent, int type = Type);
  // The reverse of the text order.
  bool operator<(const QTreeWidgetItem& other) const override;
};

class GammaTree : public QTreeWidget {
  Q_OBJECT

 public:
  // The names the RAW development object holds (its LUTs and user gammas).
  using LutNameSource = std::function<QStringList()>;

  explicit GammaTree(QWidget* parent = nullptr);
  ~GammaTree() override;

  void setLutNameSource(LutNameSource source) { m_lutNames = std::move(source); }
  // The drag payload naming an item of this tree.
  static QByteArray payloadFor(const QTreeWidgetItem* item);
  // The child of the root whose identity the payload names, or null.
  QTreeWidgetItem* rootChildForPayload(const QByteArray& payload) const;
  // The drag pixmap: the selected cells that show in the viewport.
  QPixmap renderSelection();

 signals:
  void sigItemRename(QString strOld, BaseGammaData* pGammaData);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
  void commitData(QWidget* editor) override;

 private:
  void refuse(QTreeWidgetItem* item, QWidget* editor, QAbstractItemDelegate::EndEditHint hint, const QString& text);

  QPoint m_pressPos;
  QPersistentModelIndex m_pressedIndex;
  QString m_oldName;
  LutNameSource m_lutNames;
};

class GammaGroupTable : public QTableWidget {
  Q_OBJECT

 public:
  explicit GammaGroupTable(QWidget* parent = nullptr);
  ~GammaGroupTable() override;

 signals:
  void sigDelPressed();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
  void commitData(QWidget* editor) override;

 private:
  QString m_oldName;
};

class GammaGroupItemTable : public QTableWidget {
  Q_OBJECT

 public:
  explicit GammaGroupItemTable(QWidget* parent = nullptr);
  ~GammaGroupItemTable() override;

  // The tree whose items may be dropped here; drops from anywhere else
  // carry no gamma.
  void setGammaTree(GammaTree* tree) { m_tree = tree; }

 signals:
  void sigItemChange(QTableWidgetItem* item, BaseGammaData* pGammaData);
  void sigDelPressed();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

 private:
  void acceptGammaDrag(QDragMoveEvent* event);

  QPointer<GammaTree> m_tree;
};

class FreeEditTable : public QTableWidget {
  Q_OBJECT

 public:
  explicit FreeEditTable(QWidget* parent = nullptr);
  ~FreeEditTable() override;

 signals:
  void sigEditFreeTable(double dValue, QModelIndex index);

 protected:
  void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
};

class TreeItemDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  explicit TreeItemDelegate(QObject* parent = nullptr);

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

class TableItemDeleGate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  // kind 0: the group table; 1: the group entry table.
  TableItemDeleGate(QObject* parent, int kind);

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  int m_kind;
};

class FreeTableItemDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  // currentGamma answers the editor's current gamma (null when none).
  using CurrentGamma = std::function<GammaData*()>;
  FreeTableItemDelegate(QObject* parent, CurrentGamma currentGamma);

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 signals:
  void sigEditFreeTable(double dValue);

 public slots:
  void slotEditorValueChanged(double dValue);

 private:
  CurrentGamma m_currentGamma;
};
