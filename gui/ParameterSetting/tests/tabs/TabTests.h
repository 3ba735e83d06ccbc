// The test classes of the grading tabs program, one maker each, and what
// they share: the recording grading panel (from the Save-As tests), a run
// of the Save As dialog that reads what it offers and cancels, and the
// scripted open-file question.
#pragma once

#include "../saveas/SaveAsTests.h"
#include "GuiTest.h"
#include "Engine/Grading/cparameterCalc.h"
#include "ParameterSetting/filedialoghook.h"
#include "ParameterSetting/parametercinemawidget.h"
#include "ParameterSetting/saveasdialog.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <memory>

std::unique_ptr<QObject> makeCinemaTabTest();
std::unique_ptr<QObject> makeVideoTabTest();

namespace tabtest {

// The LUT lists the grading panel hands the cinema tab after scanning its
// LUT folders (the panel does so right after building the tab).
inline lutListRecord scannedLuts() {
  lutListRecord lists;
  lists.lists[lutListRecord::LookCommon] = {QStringLiteral("Look01"), QStringLiteral("Look02")};
  lists.lists[lutListRecord::LookQGamut3] = {QStringLiteral("Film3")};
  lists.lists[lutListRecord::AcesLmt] = {QStringLiteral("1.0"), QStringLiteral("LMT-Warm")};
  lists.lists[lutListRecord::AcesOdt] = {QStringLiteral("Rec709 100nits")};
  lists.lists[lutListRecord::OutputViewing] = {QStringLiteral("Monitor709")};
  lists.lists[lutListRecord::User3D] = {QStringLiteral("Mine3D")};
  return lists;
}

// The cinema tab as the grading panel leaves it after start-up: the LUT
// lists handed over and a clip's recorded values shown.
inline void startCinemaTab(ParameterCinemaWidget& tab) {
  tab.setLutLists(scannedLuts());
  CinemaParam clip;
  clip.input.metaMaterial = QStringLiteral("Q-Gamut3/Q-Log3");
  clip.input.materialColor = QStringLiteral("Q-Gamut3/Q-Log3");
  tab.setParam(clip, true, false);
}

// What a Save As dialog offered when it ran.
struct SaveAsOffer {
  bool ran = false;
  QStringList kinds;
  QString name;
};

// Arms a one-shot look at the next Save As dialog that runs: records its
// kinds and proposed name, then cancels it (so the caller's modal run ends).
inline void inspectNextSaveAs(SaveAsOffer& offer) {
  QTimer::singleShot(0, [&offer] {
    for (QWidget* top : QApplication::topLevelWidgets()) {
      auto* dialog = top->findChild<SaveAsDialog*>();
      if (dialog == nullptr || !dialog->isVisible()) continue;
      offer.ran = true;
      offer.kinds = dialog->nameFilters();
      offer.name = dialog->nameEdit() != nullptr ? dialog->nameEdit()->text() : QString();
      dialog->slotCancel();
      return;
    }
  });
}

// Answers the open-file questions with `answer` and keeps the last request.
class OpenFileScript {
 public:
  explicit OpenFileScript(QString answer) : m_answer(std::move(answer)) {
    paramdialogs::setOpenFileHook([this](const paramdialogs::OpenFileRequest& request) {
      last = request;
      ++asked;
      return m_answer;
    });
  }
  ~OpenFileScript() { paramdialogs::setOpenFileHook({}); }
  OpenFileScript(const OpenFileScript&) = delete;
  OpenFileScript& operator=(const OpenFileScript&) = delete;

  paramdialogs::OpenFileRequest last;
  int asked = 0;

 private:
  QString m_answer;
};

}  // namespace tabtest
