// A recording double of what the hub client drives: the cinema tab's CDL
// section and input settings (values the test sets, every write kept) and
// the viewer's state and slots (every call kept by name).
#pragma once

#include "ParameterSetting/ihubpanel.h"

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace hubtest {

// Plain public fields let a test set what the getters return and read back what the client wrote.
// The query results do not gate the slots: a call is recorded even with viewer or tree false, so a
// test can detect a client that skipped the check.
class RecordingPanel : public IHubPanel {
 public:
  CdlParam cdl;
  InputParam input;
  bool inputEnabled = true;
  bool viewer = true;
  int showMode = 0;
  bool playing = false;
  bool monitor = false;
  bool tree = true;

  // Writes are kept in order of arrival, duplicates included; cdl itself holds just the last one.
  std::vector<CdlParam> cdlWrites;
  // The int is the mode passed with the write. It is kept nowhere else, since getCinemaInput
  // returns the values alone.
  std::vector<std::pair<InputParam, int>> inputWrites;
  QStringList calls;

  void getCinemaCdl(CdlParam& out) const override { out = cdl; }
  // The write also becomes the current value, so a client that reads after writing sees its own
  // change, as with input below.
  void setCinemaCdl(const CdlParam& in) override {
    cdl = in;
    cdlWrites.push_back(in);
  }
  void getCinemaInput(InputParam& out) const override { out = input; }
  void setCinemaInput(const InputParam& in, int mode) override {
    input = in;
    inputWrites.emplace_back(in, mode);
  }
  bool cinemaInputEnabled() const override { return inputEnabled; }

  bool hasClipViewer() const override { return viewer; }
  int viewerShowMode() const override { return showMode; }
  bool viewerIsPlaying() const override { return playing; }
  bool viewerMonitorOutput() const override { return monitor; }

  // The argument becomes part of the entry: jogPlayPosition(-5) records "jog -5".
  void jogPlayPosition(std::int32_t frames) override { calls << QStringLiteral("jog %1").arg(frames); }
  void onPlayBtnClicked() override { calls << "play"; }
  void onPlaySpeedDownBtnClicked() override { calls << "speedDown"; }
  void onPlaySpeedUpBtnClicked() override { calls << "speedUp"; }
  void gotoPrevClipMarkIn() override { calls << "prevMarkIn"; }
  void gotoNextClipMarkIn() override { calls << "nextMarkIn"; }
  // The step size is spelled into the entry: "1s" when oneSecond is true, otherwise "1f".
  void onStepBackwardBtnClicked(bool oneSecond) override { calls << (oneSecond ? "stepBack 1s" : "stepBack 1f"); }
  void onStepForwardBtnClicked(bool oneSecond) override { calls << (oneSecond ? "stepFwd 1s" : "stepFwd 1f"); }
  void onSkipBackwardBtnClicked() override { calls << "skipBack"; }
  void onSkipForwardBtnClicked() override { calls << "skipFwd"; }
  void onJumpToMarkInBtnClicked() override { calls << "jumpMarkIn"; }
  void onJumpToMarkOutBtnClicked() override { calls << "jumpMarkOut"; }
  void onMarkInBtnClicked() override { calls << "markIn"; }
  void onMarkOutBtnClicked() override { calls << "markOut"; }
  void slotChangeMode(int mode) override { calls << QStringLiteral("mode %1").arg(mode); }
  void slotAddPlayClipToEdl() override { calls << "addToEdl"; }
  bool hasPlaylistTree() const override { return tree; }
  void playlistTreeSlotPlay() override { calls << "treePlay"; }
};

}  // namespace hubtest
