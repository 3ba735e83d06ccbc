/*
 * Builds the form that the grading tabs share and runs their two file dialogs. buildFrame nests a
 * scroll area, the template section and the control block, then returns pointers to the parts so
 * that the caller can add its sections and connect the buttons; the widgets belong to their Qt
 * parents, not to the Frame. importTemplate and runSaveAs are separate from the frame and block
 * until the user has answered.
 */
#include "ParameterSetting/gradingtabform.h"

#include "CommonUi/ccustomtitlewidget.h"  // before the message box header, whose inline code needs it
#include "CommonUi/ccustommessagebox.h"
#include "CommonUi/customcontrols.h"
#include "Engine/Grading/cbasetemplate.h"
#include "CommonUi/ccollectdatawidget.h"
#include "ParameterSetting/filedialoghook.h"
#include "ParameterSetting/saveasdialog.h"
#include "ParameterSetting/templatewidget.h"
#include "CommonUi/valuecontrols.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>  // the dialog's inline accessors need the complete type
#include <QScrollArea>
#include <QSpacerItem>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace gradingtab {

namespace {

// These are free functions without a tr() of their own, so the translation context is named here.
QString trText(const char* text) { return QCoreApplication::translate("ParameterControl", text); }

CustomButton* titleButton(QWidget* parent, const char* objectName, const char* text) {
  auto* button = new CustomButton(parent);
  button->setObjectName(QString::fromLatin1(objectName));
  button->setText(trText(text));
  button->setFixedSize(60, 20);
  return button;
}

}  // namespace

Frame buildFrame(CCollectDataWidget* tab, const char* controlName, int contentsWidth, int controlHeight,
                 bool withAllReset) {
  Frame f;
  auto* outer = new QVBoxLayout(tab);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);

  f.scrollArea = new QScrollArea(tab);
  f.scrollArea->setObjectName(QStringLiteral("scrollArea"));
  f.scrollArea->setWidgetResizable(true);
  f.scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Created without a parent; the scroll area takes ownership in setWidget below, once the column
  // is filled.
  f.contents = new QWidget();
  f.contents->setObjectName(QStringLiteral("scrollAreaWidgetContents"));
  // 180 is the greatest height of the template section, so a block 600 high starts with contents
  // 780 high. This is only a start size, because the scroll area resizes its contents.
  f.contents->resize(contentsWidth, controlHeight + 180);
  auto* column = new QVBoxLayout(f.contents);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  f.templateSection = new TemplateWidget(f.contents);
  f.templateSection->setObjectName(QStringLiteral("m_wiTemplate"));
  f.templateSection->setMaximumHeight(180);
  column->addWidget(f.templateSection);

  f.xControl = new QWidget(f.contents);
  f.xControl->setObjectName(QStringLiteral("m_wiXControl"));
  f.xControl->setFixedHeight(controlHeight);
  auto* holder = new QVBoxLayout(f.xControl);
  holder->setContentsMargins(0, 0, 0, 0);
  holder->setSpacing(0);
  f.control = new QWidget(f.xControl);
  f.control->setObjectName(QString::fromLatin1(controlName));
  // The same fixed height as xControl, which the block fills without margins; change both
  // together.
  f.control->setFixedHeight(controlHeight);
  holder->addWidget(f.control);
  column->addWidget(f.xControl);
  // Both spacers expand and take the spare height, which keeps the two sections at the top.
  column->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
  column->addItem(new QSpacerItem(20, 224, QSizePolicy::Minimum, QSizePolicy::Expanding));
  f.scrollArea->setWidget(f.contents);
  outer->addWidget(f.scrollArea);

  f.sections = new QVBoxLayout(f.control);
  f.sections->setContentsMargins(0, 0, 0, 0);
  f.sections->setSpacing(0);
  f.title = new CListTitle(f.control);
  f.title->setObjectName(QStringLiteral("m_wiParamControlTitle"));
  f.title->setFixedHeight(25);
  auto* bar = new QHBoxLayout(f.title);
  bar->setContentsMargins(2, 0, 4, 0);
  bar->setSpacing(4);
  f.listButton = new CListButton(f.title);
  f.listButton->setObjectName(QStringLiteral("m_btnParamControlList"));
  f.listButton->setFixedSize(22, 22);
  f.listButton->setFocusPolicy(Qt::NoFocus);
  f.listButton->setFlat(true);
  f.listButton->setIconSize(QSize(16, 16));
  bar->addWidget(f.listButton);
  f.titleLabel = new QLabel(trText("Parameter Control"), f.title);
  f.titleLabel->setObjectName(QStringLiteral("m_labelParamControlTitle"));
  bar->addWidget(f.titleLabel);
  // Takes the free width, so the buttons added after it stand at the right end.
  bar->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
  // Otherwise allReset stays null, and the caller has to check it before use.
  if (withAllReset) {
    f.allReset = titleButton(f.title, "m_btnAllReset", "All Reset");
    bar->addWidget(f.allReset);
  }
  f.import = titleButton(f.title, "m_btnImport", "Load");
  f.saveAs = titleButton(f.title, "m_btnParmCtrlSaveAs", "Save as");
  bar->addWidget(f.import);
  bar->addWidget(f.saveAs);
  // Added first, so the sections the caller appends come below the title bar.
  f.sections->addWidget(f.title);
  return f;
}

void importTemplate(QWidget* parent, QString& lastFile, CBaseTemplate& tmpl, const char* errorText) {
  // The caller's lastFile itself is replaced, so it names the Documents folder even if the user
  // then cancels. QFileInfo::exists is also true for a folder, so that value is kept at the next
  // call.
  if (lastFile.isEmpty() || !QFileInfo::exists(lastFile))
    lastFile = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  // The template tree writes ".XML"; both spellings are offered.
  const QString path = paramdialogs::getOpenFileName(parent, trText("Select File"), lastFile,
                                                     trText("XML files (*.xml *.XML)"), nullptr);
  if (path.isEmpty()) return;
  // Stored before the load, so after a failure the next question starts at the same file.
  lastFile = path;
  if (tmpl.loadTemplate(path)) return;
  CCustomMessageBox box(parent, 0);
  // The title is translated here, but errorText is shown as the caller passes it.
  box.critical(trText("Error"), QString::fromLatin1(errorText));
}

void runSaveAs(int hiddenKinds, int hiddenInputs, QWidget* parent, const QString* proposedName) {
  SaveAsDialog dialog(hiddenKinds, hiddenInputs, parent);
  // Has to come before exec, which returns only when the dialog is closed.
  if (proposedName != nullptr) dialog.setFileName(*proposedName);
  // The dialog sits in a separate frame, which is shown first. The result of exec is not used, and
  // the dialog is destroyed on return.
  dialog.frame()->show();
  dialog.exec();
}

}  // namespace gradingtab
