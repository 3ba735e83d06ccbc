/*
 * Builds a template section of fixed height, made of a title bar, a tree and a row of buttons, and
 * hands the work to the tree. The constructor only lays out the form; initTemplate must follow to
 * connect the buttons and give the tree its kind and panel. After that, clicks go straight to the
 * tree's slots, and the tree holds the Delete, Load and Save buttons. The fold state lives in the
 * title's button, and the last two methods pass on the tree's results.
 */
#include "ParameterSetting/templatewidget.h"

#include "CommonUi/customcontrols.h"
#include "ParameterSetting/cedittreeview.h"
#include "CommonUi/valuecontrols.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

// The context is spelled out because the class has no Q_OBJECT, so a plain tr() would look the
// texts up under QWidget.
QString trText(const char* text) { return QCoreApplication::translate("TemplateWidget", text); }

void fixHeight(QWidget* w, int height) {
  w->setMinimumHeight(height);
  w->setMaximumHeight(height);
}

// The text is a translation key and is looked up here, so callers pass the English literal. The
// height of 20 fits the button row: 28 less its bottom margin of 8.
CustomButton* makeButton(QWidget* parent, const char* objectName, const char* text, int width) {
  auto* button = new CustomButton(parent);
  button->setObjectName(QString::fromLatin1(objectName));
  button->setText(trText(text));
  button->setFixedSize(width, 20);
  button->setFocusPolicy(Qt::WheelFocus);
  return button;
}

}  // namespace

// Heights are fixed from the outside in, with no spacing between the parts, so changing one of
// them means changing the sums around it.
TemplateWidget::TemplateWidget(QWidget* parent) : QWidget(parent) {
  gradingwidgets::initResources();
  setObjectName(QStringLiteral("TemplateWidget"));
  resize(540, 180);
  setWindowTitle(trText("TemplateWidget"));
  auto* outer = new QVBoxLayout(this);
  outer->setSpacing(0);
  outer->setContentsMargins(0, 0, 0, 0);

  m_wiParamReserve = new QWidget(this);
  m_wiParamReserve->setObjectName(QStringLiteral("m_wiParamReserve"));
  // 180 is the sum of the three parts below: title 25, tree area 127 and buttons 28.
  fixHeight(m_wiParamReserve, 180);
  outer->addWidget(m_wiParamReserve);
  auto* parts = new QVBoxLayout(m_wiParamReserve);
  parts->setSpacing(0);
  parts->setContentsMargins(0, 0, 0, 0);

  // 1. Title bar with the fold button.
  m_wiParamReserveTitle = new CListTitle(m_wiParamReserve);
  m_wiParamReserveTitle->setObjectName(QStringLiteral("m_wiParamReserveTitle"));
  fixHeight(m_wiParamReserveTitle, 25);
  auto* title = new QHBoxLayout(m_wiParamReserveTitle);
  title->setSpacing(0);
  title->setContentsMargins(2, 0, 2, 0);
  m_btnParamReserveList = new CListButton(m_wiParamReserveTitle);
  m_btnParamReserveList->setObjectName(QStringLiteral("m_btnParamReserveList"));
  m_btnParamReserveList->setFixedSize(22, 22);
  // Clicking the fold button leaves the keyboard focus where it was.
  m_btnParamReserveList->setFocusPolicy(Qt::NoFocus);
  m_btnParamReserveList->setFlat(true);
  // The button draws its own down and right arrows (normal and pressed).
  m_btnParamReserveList->setIconSize(QSize(16, 16));
  title->addWidget(m_btnParamReserveList);
  m_labelParamReserveTitle = new QLabel(trText("Parameter Template"), m_wiParamReserveTitle);
  m_labelParamReserveTitle->setObjectName(QStringLiteral("m_labelParamReserveTitle"));
  // At least 120 px, and as wide as the title in the font it is shown in.
  m_labelParamReserveTitle->setMinimumWidth(120);
  m_labelParamReserveTitle->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
  title->addWidget(m_labelParamReserveTitle);
  title->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
  parts->addWidget(m_wiParamReserveTitle);

  // 2. The tree.
  m_wiParamReserveContent = new QWidget(m_wiParamReserve);
  m_wiParamReserveContent->setObjectName(QStringLiteral("m_wiParamReserveContent"));
  fixHeight(m_wiParamReserveContent, 127);
  auto* content = new QHBoxLayout(m_wiParamReserveContent);
  content->setSpacing(0);
  content->setContentsMargins(8, 8, 8, 4);
  m_tableViewParamReserve = new CEditTreeView(m_wiParamReserveContent);
  CEditTreeView* tree = m_tableViewParamReserve;
  tree->setObjectName(QStringLiteral("m_tableViewParamReserve"));
  // The area of 127 less its margins of 8 above and 4 below.
  fixHeight(tree, 115);
  tree->setAutoScrollMargin(20);
  // A click on a row that is already selected starts editing; the first click only selects it.
  tree->setEditTriggers(QAbstractItemView::SelectedClicked);
  tree->setDropIndicatorShown(false);
  // Rows can be dragged out and dropped in. With overwrite mode off a drop is meant to insert and
  // not to replace the row it lands on, and IgnoreAction sets no preferred drop action.
  tree->setDragEnabled(true);
  tree->setDragDropMode(QAbstractItemView::DragDrop);
  tree->setDragDropOverwriteMode(false);
  tree->setDefaultDropAction(Qt::IgnoreAction);
  tree->setAlternatingRowColors(false);
  // At most one row, taken as a whole, is selected at a time.
  tree->setSelectionMode(QAbstractItemView::SingleSelection);
  tree->setSelectionBehavior(QAbstractItemView::SelectRows);
  tree->setSortingEnabled(false);
  tree->header()->setMinimumSectionSize(60);
  tree->header()->setDefaultSectionSize(160);
  tree->header()->setCascadingSectionResizes(false);
  tree->header()->setHighlightSections(false);
  tree->setHeaderLabels({trText("Name"), trText("Date")});
  content->addWidget(tree);
  parts->addWidget(m_wiParamReserveContent);

  // 3. The buttons.
  m_wiParamReserveControls = new QWidget(m_wiParamReserve);
  m_wiParamReserveControls->setObjectName(QStringLiteral("m_wiParamReserveControls"));
  fixHeight(m_wiParamReserveControls, 28);
  auto* controls = new QHBoxLayout(m_wiParamReserveControls);
  controls->setSpacing(4);
  controls->setContentsMargins(8, 0, 8, 8);
  // Load and Delete start disabled, as no template is selected in a new section; Save, New Folder
  // and Update stay enabled.
  m_btnParamReserveSave = makeButton(m_wiParamReserveControls, "m_btnParamReserveSave", "Save", 48);
  m_btnParamReserveLoad = makeButton(m_wiParamReserveControls, "m_btnParamReserveLoad", "Load", 48);
  m_btnParamReserveLoad->setEnabled(false);
  m_btnParamReserveDelete = makeButton(m_wiParamReserveControls, "m_btnParamReserveDelete", "Delete", 48);
  m_btnParamReserveDelete->setEnabled(false);
  m_btnParamReserveCreateFolder =
      makeButton(m_wiParamReserveControls, "m_btnParamReserveCreateFolder", "New Folder", 80);
  m_btnParamReserveUpdate = makeButton(m_wiParamReserveControls, "m_btnParamReserveUpdate", "Update", 48);
  controls->addWidget(m_btnParamReserveSave);
  controls->addWidget(m_btnParamReserveLoad);
  controls->addWidget(m_btnParamReserveDelete);
  controls->addWidget(m_btnParamReserveCreateFolder);
  // The stretch keeps Update at the right edge, apart from the other four buttons.
  controls->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
  controls->addWidget(m_btnParamReserveUpdate);
  parts->addWidget(m_wiParamReserveControls);
}

TemplateWidget::~TemplateWidget() = default;

// Call it once per widget: the connections are not unique, so a second call would make each click
// run its slot twice. The panel is only passed on to the tree and not kept here.
void TemplateWidget::initTemplate(int kind, CCollectDataWidget* panel) {
  m_kind = kind;
  CEditTreeView* tree = m_tableViewParamReserve;
  connect(m_btnParamReserveSave, &QPushButton::clicked, tree, &CEditTreeView::slotMenuItemSave);
  connect(m_btnParamReserveLoad, &QPushButton::clicked, tree, &CEditTreeView::slotMenuItemLoad);
  connect(m_btnParamReserveDelete, &QPushButton::clicked, tree, &CEditTreeView::slotBtnParamTempleDeletePress);
  connect(m_btnParamReserveCreateFolder, &QPushButton::clicked, tree,
          &CEditTreeView::slotBtnParamTempleCreateFolderPress);
  connect(m_btnParamReserveUpdate, &QPushButton::clicked, tree, &CEditTreeView::slotBtnParamTempleUpdatePress);
  tree->initTemplate(kind, panel);
  // Repeated after the tree has been set up, so both buttons are disabled when the tree receives
  // them, whatever its setup did.
  m_btnParamReserveDelete->setEnabled(false);
  m_btnParamReserveLoad->setEnabled(false);
  tree->setButtons(m_btnParamReserveDelete, m_btnParamReserveLoad, m_btnParamReserveSave);
}

bool TemplateWidget::isExpanded() const { return m_btnParamReserveList->isExpanded(); }

void TemplateWidget::setExpanded(bool expanded) { m_btnParamReserveList->setExpanded(expanded); }

// Despite its name this saves: it returns the result of the tree's saveTempTemplate. The tree gets
// its kind and panel in initTemplate, so call that first.
bool TemplateWidget::templateFolderState() { return m_tableViewParamReserve->saveTempTemplate(); }

// The reverse of templateFolderState, with the same need for initTemplate before it.
bool TemplateWidget::refreshTemplateFolder() { return m_tableViewParamReserve->loadTempTemplate(); }
