// The template tree: the template files of one kind as a tree of the
// kind's template folder, its direct sub-folders and their templates, and
// every file operation on them (Update, New Folder, Save, Load, Rename,
// Delete, moves by drag and drop). The tree owns the kind's template object
// and binds it to the section's panel. CTemplateDelegate edits the name
// column and keeps characters a name may not hold out of it.
#pragma once

#include <QItemDelegate>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QTreeWidget>

class CBaseTemplate;
class CCollectDataWidget;
class QLineEdit;
class QMenu;
class QPixmap;

class CTemplateDelegate : public QItemDelegate {
  Q_OBJECT

 public:
  explicit CTemplateDelegate(QObject* parent = nullptr);
  ~CTemplateDelegate() override;

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void setEditorData(QWidget* editor, const QModelIndex& index) const override;
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

  // The text without the characters a template or folder name may not
  // hold: \ / " * ! < > | ? : and the full stop.
  static QString filterName(const QString& text);

 public slots:
  void onTextChanged(const QString& text);

 protected:
  void drawDisplay(QPainter* painter, const QStyleOptionViewItem& option, const QRect& rect,
                   const QString& text) const override;
  void drawDecoration(QPainter* painter, const QStyleOptionViewItem& option, const QRect& rect,
                      const QPixmap& pixmap) const override;

 private:
  mutable QPointer<QLineEdit> m_editor;  // the editor made last
};

class CEditTreeView : public QTreeWidget {
  Q_OBJECT

 public:
  // The item kinds stored under Qt::UserRole in column 0.
  enum ItemKind { TemplateItem = 1, FolderItem = 2, RootItem = 3 };

  explicit CEditTreeView(QWidget* parent = nullptr);
  ~CEditTreeView() override;

  // Kind 1 original tab, 2 export, 3 cinema tab, 4 video tab; set once.
  // Creates the kind's template object bound to panel and lists the folder.
  void initTemplate(int kind, CCollectDataWidget* panel);
  void setButtons(QWidget* deleteButton, QWidget* loadButton, QWidget* saveButton);
  // The kind's last-state file ("temp template" folder) into the panel, or
  // the panel's values into it; what the template object answers.
  bool loadTempTemplate();
  bool saveTempTemplate();

  int templateKind() const { return m_kind; }
  QString templateFolder() const { return m_folder; }
  QString dragFormat() const { return m_dragFormat; }
  QString lastStatePath() const;
  CBaseTemplate* templateObject() const { return m_template; }
  QTreeWidgetItem* rootItem() const { return topLevelItem(0); }
  QMenu* contextMenu() const { return m_menu; }
  QPoint dropPosition() const { return m_dropPos; }
  static int itemKind(const QTreeWidgetItem* item);
  // The file or folder an item stands for (a template with the extension it
  // was listed or written with).
  QString itemPath(const QTreeWidgetItem* item) const;
  // The picture a drag of the item carries.
  QPixmap dragPixmap(const QTreeWidgetItem* item) const;

 public slots:
  void slotBtnParamTempleDeletePress();
  void slotBtnParamTempleUpdatePress();
  void slotBtnParamTempleCreateFolderPress();
  void slotMenuItemRename();
  void slotMenuItemSave();
  void slotMenuItemLoad();

 protected:
  void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
  bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
  void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void startDrag(Qt::DropActions supportedActions) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  QTreeWidgetItem* makeItem(int kind, const QString& name, const QString& date, const QString& suffix) const;
  QTreeWidgetItem* firstSelected() const;
  // The folder item a drop at this viewport height lands in (a template
  // stands for its parent); null when there is none.
  QTreeWidgetItem* dropTarget(int y) const;
  QString folderPath(const QTreeWidgetItem* folderOrRoot) const;
  void critical(const QString& text);
  bool confirm(const QString& text);

  int m_kind = 0;
  QString m_folder;       // the kind's template folder, ending in "/"
  QString m_defaultName;  // of a new template
  QString m_dragFormat;
  QString m_lastStateName;
  QString m_oldName;  // name column of the selected item
  QWidget* m_deleteButton = nullptr;
  QWidget* m_loadButton = nullptr;
  QWidget* m_saveButton = nullptr;
  QPoint m_dropPos{-1, -1};
  CBaseTemplate* m_template = nullptr;  // child of the tree
  QMenu* m_menu = nullptr;              // child of the tree
  CTemplateDelegate* m_delegate = nullptr;
};
