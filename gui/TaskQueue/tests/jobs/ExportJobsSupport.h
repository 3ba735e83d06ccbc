// Doubles of the job-building tests: clips over fake engine clips, a
// recording submission, an EDL lookup with scripted items, the modal-run
// hook catching the error box, and a one-line description of a writer
// parameter record.
#pragma once

#include "CommonUi/ccustommessagebox.h"
#include "CommonUi/ccustomtitlewidget.h"
#include "CommonUi/modalhook.h"
#include "Engine/cclipdatanotifier.h"
#include "FakeEngine.h"
#include "TaskQueue/exportjobs.h"

#include <fendrel/Transcoder.h>

#include <QAbstractItemModel>
#include <QString>
#include <QStringList>
#include <QTableView>

#include <map>
#include <memory>
#include <set>
#include <vector>

namespace exportjobstest {

// Clips over fake engine clips; the objects live as long as the set.
struct ClipSet {
  std::vector<std::unique_ptr<fakes::FakeClip>> engine;
  std::vector<std::unique_ptr<CClipDataNotifier>> clips;

  // A clip at /cards/A/CLIP/<name> of codec type `codec`, picture size
  // width x height, `channels` audio channels; its range from the clip's
  // own timecodes (source 1).
  CClipDataNotifier* add(const QString& name, std::uint32_t codec = 5, int width = 4096, int height = 2160,
                         int channels = 0) {
    const QString path = QStringLiteral("/cards/A/CLIP/") + name;
    engine.push_back(std::make_unique<fakes::FakeClip>(path.toStdWString()));
    fakes::FakeClipMeta& meta = *engine.back()->meta;
    meta.codec = codec;
    meta.format.width = static_cast<std::uint16_t>(width);
    meta.format.height = static_cast<std::uint16_t>(height);
    meta.audioChannels = channels;
    auto clip = std::make_unique<CClipDataNotifier>();
    clip->setIClip(engine.back().get());
    clip->setClipPath(path);
    clip->setFileName(name);
    clip->setTimecodeSource(1);
    clips.push_back(std::move(clip));
    return clips.back().get();
  }
  fakes::FakeClipMeta& metaOf(std::size_t i) { return *engine[i]->meta; }
};

// The jobs handed to the queue, and the clip paths the queue refuses.
struct RecordingQueue {
  struct Job {
    CClipDataNotifier* clip = nullptr;
    TaskRecord record;
  };
  std::vector<Job> jobs;
  std::set<QString> refused;

  ExportJobBuilder::SubmitTask submit() {
    return [this](CClipDataNotifier* clip, TaskRecord* record) {
      if (refused.count(clip->clipPath()) != 0) return false;
      jobs.push_back({clip, *record});
      return true;
    };
  }
};

// EDL items by clip: index, reel, colour, flip and anamorphic percentage.
class ScriptedEdl : public ExportEdlLookup {
 public:
  struct Item {
    QString reel;
    std::unique_ptr<ColorParam> colour;
    corvel::FLIP_TYPE flip = corvel::FLIP_TYPE_NONE;
    std::uint32_t anamorphic = 100;
  };
  Item& item(CClipDataNotifier* clip) {
    auto found = m_index.find(clip);
    if (found == m_index.end()) {
      found = m_index.emplace(clip, static_cast<int>(m_items.size())).first;
      m_items.push_back(std::make_unique<Item>());
    }
    return *m_items[static_cast<std::size_t>(found->second)];
  }
  int indexOfClip(CClipDataNotifier* clip) const override {
    const auto found = m_index.find(clip);
    return found == m_index.end() ? -1 : found->second;
  }
  QString reelOfClip(CClipDataNotifier* clip) const override {
    const int i = indexOfClip(clip);
    return i < 0 ? QString() : m_items[static_cast<std::size_t>(i)]->reel;
  }
  const ColorParam* itemColorParam(int index) const override {
    return valid(index) ? m_items[static_cast<std::size_t>(index)]->colour.get() : nullptr;
  }
  corvel::FLIP_TYPE itemFlip(int index) const override {
    return valid(index) ? m_items[static_cast<std::size_t>(index)]->flip : corvel::FLIP_TYPE_NONE;
  }
  std::uint32_t itemAnamorphic(int index) const override {
    return valid(index) ? m_items[static_cast<std::size_t>(index)]->anamorphic : 100u;
  }

 private:
  bool valid(int index) const { return index >= 0 && static_cast<std::size_t>(index) < m_items.size(); }
  std::map<CClipDataNotifier*, int> m_index;
  std::vector<std::unique_ptr<Item>> m_items;
};

// Catches every modal run while it lives (the box answers at once), with
// the rows of each error list shown (-1 for other boxes); the widgets are
// gone once the run returns.
struct ModalRuns {
  std::vector<commonui::ModalRun> runs;
  std::vector<int> rows;
  ModalRuns() {
    commonui::setModalRunHook([this](const commonui::ModalRun& run) {
      int count = -1;
      auto* box = qobject_cast<ErrorListmessageBox*>(run.widget);
      if (box != nullptr && box->tableView() != nullptr && box->tableView()->model() != nullptr) {
        count = box->tableView()->model()->rowCount();
      }
      commonui::ModalRun kept = run;
      kept.widget = nullptr;
      runs.push_back(kept);
      rows.push_back(count);
    });
  }
  ~ModalRuns() { commonui::setModalRunHook({}); }
  ModalRuns(const ModalRuns&) = delete;
  ModalRuns& operator=(const ModalRuns&) = delete;
};

// The held writer record in one line: its type and every field in order.
inline QString describe(const boost::any& held) {
  if (const auto* p = boost::any_cast<corvel::ParamDPX>(&held)) {
    return QStringLiteral("DPX %1x%2 bits=%3 reel='%4' tc12m=%5")
        .arg(p->width).arg(p->height).arg(p->bit_depth).arg(QString::fromStdWString(p->reel_name)).arg(p->use_12m_tc);
  }
  if (const auto* p = boost::any_cast<corvel::ParamTIF>(&held)) {
    return QStringLiteral("TIF %1x%2 bits=%3 comp=%4").arg(p->width).arg(p->height).arg(p->bit_depth).arg(p->compression);
  }
  if (const auto* p = boost::any_cast<corvel::ParamEXR>(&held)) {
    return QStringLiteral("EXR %1x%2 bits=%3 comp=%4 desq=%5 threads=%6 meta=%7 src='%8' frame=%9 %10 %11")
        .arg(p->width).arg(p->height).arg(p->bit_depth).arg(p->compression).arg(p->desqueeze).arg(p->threads)
        .arg(p->add_metadata).arg(QString::fromStdWString(p->source_path)).arg(p->source_frame)
        .arg(QString::fromStdString(p->application), QString::fromStdString(p->version));
  }
  if (const auto* p = boost::any_cast<corvel::ParamTrim>(&held)) {
    return QStringLiteral("Trim %1 %2 %3").arg(p->nrt_slot).arg(p->frame_mode).arg(p->regen_mode);
  }
  if (const auto* p = boost::any_cast<corvel::ParamHelvo>(&held)) {
    return QStringLiteral("Helvo class=%1 %2x%3 bake=%4").arg(p->class_).arg(p->width).arg(p->height).arg(p->bake_flag);
  }
  if (const auto* p = boost::any_cast<corvel::ParamVesp>(&held)) {
    return QStringLiteral("Vesp profile=%1 bake=%2").arg(p->profile).arg(p->bake_flag);
  }
  if (const auto* p = boost::any_cast<corvel::ParamProres>(&held)) {
    return QStringLiteral("Prores %1x%2 profile=%3 select=%4 bake=%5")
        .arg(p->width).arg(p->height).arg(p->profile).arg(p->format_select).arg(p->bake_flag);
  }
  if (const auto* p = boost::any_cast<corvel::ITranscoder::CSV_MODE>(&held)) {
    return QStringLiteral("CSV %1").arg(static_cast<std::uint32_t>(*p));
  }
  if (const auto* p = boost::any_cast<corvel::ParamBWF>(&held)) {
    return QStringLiteral("BWF %1").arg(p->channel_pairs);
  }
  return held.empty() ? QStringLiteral("empty") : QStringLiteral("other");
}

// A DPX batch to /out at 4K from number 100, 7 digits after "_".
inline ExportDialogState dpxState() {
  ExportDialogState s;
  s.format = QStringLiteral("DPX");
  s.resolution = QStringLiteral(" 4K 4096*2160");
  s.clipSource = QStringLiteral("Selected Clips");
  s.folder = QStringLiteral("/out");
  s.digits = 7;
  s.start = 100;
  s.startMaximum = 9999999;
  s.bitDepth = QStringLiteral("10");
  s.bake = QStringLiteral("Q-Gamut3/Q-Log3");
  return s;
}

}  // namespace exportjobstest
