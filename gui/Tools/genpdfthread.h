// The PDF and CSV clip catalogues of a folder tree: GenPdfThread runs one
// catalogue on a worker thread and relays its progress; PdfManager walks the
// folders, loads their clips, fills the blocks and writes the files;
// GenClipList fetches one still of a clip from the engine's image generator.
//
// Both files go to a temporary file beside the target that is renamed over
// it when the run ends (a cancelled run too). A run whose file cannot be
// written, or that throws, ends with exit code kExitFailed and an error log
// line; the browser then shows a box.
#pragma once

#include "WindowPropertyConfig/catalogconfig.h"

#include <fendrel/Structure.h>
#include <fendrel/DisplayMetaList.h>
#include <fendrel/Timecode.h>

#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class CClipDataNotifier;
namespace corvel {
class ILocalHost;
}

class PdfManager : public QObject {
  Q_OBJECT

 public:
  // Where a run takes its clips and its image generators. By default the
  // engine facade's clip list manager and local host; a program without the
  // facade (a test, a benchmark) installs its own before the run starts.
  using ClipSource = std::function<QList<CClipDataNotifier*>(const QString& folder)>;
  static void setEngineOverride(ClipSource source, corvel::ILocalHost* host);
  static void clearEngineOverride();

  explicit PdfManager(QObject* parent = nullptr);
  ~PdfManager() override;

  // True when the document was written (a cancelled one too); false when
  // the file could not be created or completed.
  bool generatePdf(QString rootPath, const catalogConfig& config);
  // False when the file cannot be opened (nothing walked, no signal) or
  // could not be completed.
  bool generateCsv(QString rootPath, QString csvPath);

  bool fillClipBlock(CClipDataNotifier* clip, const QStringList& keys, int layout, ClipBlockInfo& block);
  static void fillMetaRows(const DisplayMetaList& list, const QStringList& keys, int layout,
                           QList<QPair<QString, QString>>& rows);
  static QString findMetaValue(const DisplayMetaList& list, const QString& key);
  static QString clipFullPath(const QString& clipPath, const QString& clipName);
  void makeThumbnail(CClipDataNotifier* clip, corvel::CTimecode start, unsigned frame, ClipThumbnail& entry);
  // One CSV field: as it is, or quoted (inner quotes doubled) when it holds
  // a comma, a quote or a line break.
  static QString csvField(const QString& value);

  void cancel() { m_cancelled.store(true); }
  bool isCancelled() const { return m_cancelled.load(); }
  const QStringList& paths() const { return m_paths; }
  // The clips of one folder as the run loads them (new objects the caller
  // deletes).
  static QList<CClipDataNotifier*> clipsOf(const QString& folder);

 signals:
  void sigPathCount(int nCount);
  void sigCurPath(int nNum, QString strPath);
  void sigClipCount(int nCount);
  void sigCurClip(int nNum, QString strClipName);

 private:
  void buildFolderList(const QString& rootPath);
  corvel::ILocalHost* host() const;

  QStringList m_paths;
  std::atomic<bool> m_cancelled{false};
};

class GenPdfThread : public QThread {
  Q_OBJECT

 public:
  enum : int {
    kExitDone = 0,
    kExitNoManager = 1,
    kExitBadMode = 2,
    kExitFailed = 3,  // the file could not be written, or the run threw
  };

  explicit GenPdfThread(QObject* parent = nullptr);
  ~GenPdfThread() override;

  void init(int mode, const QString& rootPath, const catalogConfig& config);
  // Waits until run has returned; what the run wrote is then visible to the
  // caller (the hand-over goes through a lock of our own as well as Qt's).
  void finish();
  PdfManager* manager() const { return m_manager.get(); }
  int mode() const { return m_mode; }

 signals:
  void sigTotalCount(int nMax);
  void sigSubCount(int nMax);
  void sigTotalProgress(int nCur);
  void sigSubProgress(int nCur, QString strName);
  void sigExit(int nExitCode);

 public slots:
  void slotCancel();
  void slotPathCount(int nCount);
  void slotCurPath(int nNum, QString strPath);
  void slotClipCount(int nCount);
  void slotCurClip(int nNum, QString strClipName);

 protected:
  void run() override;

 private:
  std::unique_ptr<PdfManager> m_manager;
  int m_mode = 0;
  QString m_rootPath;
  catalogConfig m_config;
  QString m_csvPath;
  std::mutex m_runLock;  // held by run while it works
};

class GenClipList : public QObject, public corvel::IStateListener {
  Q_OBJECT

 public:
  explicit GenClipList(QObject* parent = nullptr);

  bool getThumbnail(CClipDataNotifier* clip, int frame, corvel::ILocalHost* host, QImage& out);

  // Never registered with the engine: the request is synchronous.
  corvel::RESULT NotifyStateChanged(corvel::CResult*, std::uint32_t) override { return 0; }
  corvel::RESULT NotifyEvent(corvel::CResult*, std::uint32_t) override { return 0; }
  corvel::RESULT NotifyProgress(corvel::CResult*, std::uint32_t) override { return 0; }
};
