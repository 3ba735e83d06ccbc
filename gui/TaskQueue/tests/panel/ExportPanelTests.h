// Shared pieces of the export panel tests: clips on fake engine clips, and
// the panel with scripted clip sources and a recording job building.
#pragma once

#include "CommonUi/customcontrols.h"
#include "Engine/SendMail/getaddressdialog.h"
#include "Engine/cclipdatanotifier.h"
#include "FakeEngine.h"
#include "GuiTest.h"
#include "TaskQueue/exportwidget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <memory>
#include <string>

namespace exportpanel {

// A clip object on a fake engine clip: clip type (codec), picture size and
// audio channel count as given.
struct TestClip {
  TestClip(const std::wstring& path, int type, int width, int height, int channels) : engine(path) {
    engine.meta->codec = static_cast<std::uint32_t>(type);
    engine.meta->format.width = static_cast<std::uint16_t>(width);
    engine.meta->format.height = static_cast<std::uint16_t>(height);
    engine.meta->audioChannels = channels;
    object.setIClip(&engine);
    object.setClipPath(QString::fromStdWString(path));
    object.setFileName(QString::fromStdWString(engine.name));
    object.setClipName(QString::fromStdWString(engine.name));
  }
  fakes::FakeClip engine;
  CClipDataNotifier object;
};

// One hand-over to the job building.
struct Submission {
  ExportPanelState state;
  QList<CClipDataNotifier*> clips;
  bool viewerSource = false;
};

// The panel with scripted sources (selected clips, a bin that may be
// shown, EDL rows and whether the EDL window is visible), recorded
// submissions and recorded error lists.
struct PanelRig {
  PanelRig() {
    ExportWidget::SourceHooks hooks;
    hooks.selectedClips = [this] { return selected; };
    hooks.binShown = [this] { return binShown; };
    hooks.binClips = [this] { return bin; };
    hooks.metaSource = [] { return 1; };
    hooks.edlCheckedClips = [this] { return edl; };
    hooks.edlVisible = [this] { return edlVisible; };
    panel.setSourceHooks(std::move(hooks));
    panel.setJobBuilding([this](const ExportPanelState& state, const QList<CClipDataNotifier*>& clips, bool viewer) {
      submissions.append({state, clips, viewer});
    });
    ExportWidget::setErrorListHook([this](const QString& title, const QString& text, const QList<errorInfoList>& list) {
      errorTitles << title + QStringLiteral("|") + text;
      errors.append(list);
    });
  }
  ~PanelRig() { ExportWidget::setErrorListHook({}); }
  PanelRig(const PanelRig&) = delete;
  PanelRig& operator=(const PanelRig&) = delete;

  const ExportWidgetForm& f() const { return panel.form(); }
  bool submitEnabled() const { return f().m_btnExport->isEnabled(); }
  void setSource(int source) { f().m_comboClipSource->setCurrentIndex(source); }
  void setFormat(const QString& text) {
    const int index = f().m_comboFormat->findText(text);
    QVERIFY2(index >= 0, qPrintable(text));
    f().m_comboFormat->setCurrentIndex(index);
  }

  ExportWidget panel;
  QList<CClipDataNotifier*> selected;
  bool binShown = false;
  QList<CClipDataNotifier*> bin;
  QList<CClipDataNotifier*> edl;
  bool edlVisible = false;
  QList<Submission> submissions;
  QStringList errorTitles;
  QList<errorInfoList> errors;
};

}  // namespace exportpanel
