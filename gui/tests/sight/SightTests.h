// The GUI as a person sees it, on the assembled program (Quillmar's own
// start-up with its style sheet, tests/support/QuillmarSession.h):
// readable controls and whole labels, a window inside the screen and the
// clip browser usable in it, layouts kept, every panel reachable from the
// menu bar, the file system in the folder tree, a quiet console.
#pragma once

#include <QColor>
#include <QImage>
#include <QString>
#include <QStringList>
#include <memory>

class CDockContainer;
class CMainWindow;
class QObject;
class QWidget;

namespace sighttest {

// WCAG 2's relative luminance of an sRGB colour and the contrast ratio of
// two colours ((L1 + 0.05) / (L2 + 0.05), the lighter first).
double relativeLuminance(const QColor& colour);
double contrastRatio(const QColor& a, const QColor& b);

// A grab's background (its most common colour) and text (the colour that
// at least three pixels reach at the largest luminance distance from the
// background), and their contrast.
struct Legibility {
  QColor background;
  QColor text;
  double ratio = 1.0;
};
Legibility legibilityOf(const QImage& grab);

// What a person sees of a widget: its area in a grab of its window.
QImage seenGrab(QWidget* widget);

// Checks every visible, enabled push button, combo box and timecode
// read-out with text and every visible table cell with text inside root
// (root included): each must reach 4.5:1. Each failure appends one line
// "<where>: <class> <name> '<text>' <ratio>:1 (text rgb on rgb)"; answers
// how many controls were measured.
int checkReadable(QWidget* root, const QString& where, QStringList& failures);

// Checks every visible push button with a label inside root (root
// included), enabled or not: the label as the style draws it (its text in
// the button's font, beside its icon) must fit the style's contents
// rectangle for that button (SE_PushButtonContents). Each cut label
// appends "<where>: <class> <name> '<text>' needs <w> px, has <w> px"; the
// object name of every button measured goes to measuredNames; answers how
// many were measured.
int checkLabelsFit(QWidget* root, const QString& where, QStringList& failures, QStringList* measuredNames = nullptr);

// Checks every text a person reads inside root (root included) against
// the room the widget gives it, in the widget's own font: labels (wrapped
// ones by height), check boxes and radio buttons (the style's contents
// rectangle beside the indicator), the sections of every header, and the
// cells of tables and trees. A text must also lie inside the part of its
// widget that shows (a widget pushed past its parent's edge is cut too),
// unless a scroll area holds it. A table or tree cell may be cut when its
// tool tip shows the whole text. Each failure appends "<where>: <class>
// <name> '<text>' needs <w> px, has <w> px"; answers how many texts were
// measured.
int checkTextsFit(QWidget* root, const QString& where, QStringList& failures);

// Every panel's dock shown (each raised in turn, so tab groups are
// measured page by page when raise is given a callback).
void showEveryPanel(CMainWindow* window);

}  // namespace sighttest

std::unique_ptr<QObject> makeContrastTest();
std::unique_ptr<QObject> makeScreenFitTest();
std::unique_ptr<QObject> makeLayoutTest();
std::unique_ptr<QObject> makePanelMenuTest();
std::unique_ptr<QObject> makeFolderTreeTest();
std::unique_ptr<QObject> makeQuietConsoleTest();

// The child process of the quiet-console test: a scripted session (start,
// open the demo clip, play, grade, export, quit) with the log copied to
// logCopy; 0 when every step happened.
int runScriptedSession(int argc, char** argv, const QString& logCopy);

// The child of the screen-fit test: Quillmar's arrangement of a user on a
// 1920x1080 screen (the waveform shown) kept as the last session and as
// the layout "Wide"; its window property file and layout folder copied
// into outFolder ("WindowProperty.xml", "Layout/"). 0 when done.
int runWideLayoutSession(int argc, char** argv, const QString& outFolder);
