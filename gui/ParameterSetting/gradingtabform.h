// What the cinema and video tabs of the grading panel share: the frame of
// their form (a scroll area with the template section and the "Parameter
// Control" block, whose title bar carries the tab's buttons), the import of
// a template file of the tab's kind and the modal run of the Save As dialog.
#pragma once

#include <QString>

class CBaseTemplate;
class CCollectDataWidget;
class CListButton;
class CListTitle;
class CustomButton;
class QLabel;
class QScrollArea;
class QVBoxLayout;
class QWidget;
class TemplateWidget;

namespace gradingtab {

struct Frame {
  QScrollArea* scrollArea = nullptr;
  QWidget* contents = nullptr;
  TemplateWidget* templateSection = nullptr;
  QWidget* xControl = nullptr;
  QWidget* control = nullptr;       // the "Parameter Control" block inside xControl
  QVBoxLayout* sections = nullptr;  // the block's column, after the title bar
  CListTitle* title = nullptr;
  CListButton* listButton = nullptr;
  QLabel* titleLabel = nullptr;
  CustomButton* allReset = nullptr;  // null when not asked for
  CustomButton* import = nullptr;
  CustomButton* saveAs = nullptr;
};

// Builds the frame inside tab: contents `contentsWidth` wide at start, the
// block named controlName with the fixed height controlHeight (also given
// to xControl); the title bar's buttons, All Reset only when withAllReset.
// The caller adds its three sections to `sections`.
Frame buildFrame(CCollectDataWidget* tab, const char* controlName, int contentsWidth, int controlHeight,
                 bool withAllReset);

// The import of a template file: the open-file question (starting at
// lastFile, or the Documents folder when that does not exist), then the
// template's load, which hands the values to the panel the template is
// bound to. A failed load shows the "Error" box with errorText; a cancelled
// question does nothing. lastFile becomes the chosen path.
void importTemplate(QWidget* parent, QString& lastFile, CBaseTemplate& tmpl, const char* errorText);

// Shows the Save As dialog in its frame and runs it modally; the dialog
// hands a saved choice to the grading panel itself. Without a name none is
// proposed.
void runSaveAs(int hiddenKinds, int hiddenInputs, QWidget* parent, const QString* proposedName);

}  // namespace gradingtab
