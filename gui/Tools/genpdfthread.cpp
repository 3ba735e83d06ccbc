/*
 * Walks a folder tree on a worker thread and writes its clips to a PDF or a CSV file, one folder's
 * clip list in memory at a time. The owner calls init, then starts the thread; run picks the
 * writer by mode, and both writers list the folders first, then load, write and delete clip after
 * clip. Progress leaves the manager as signals that the thread object passes on under its own
 * names. Cancelling only sets an atomic flag that the loops test between clips and folders, so a
 * cancelled run still completes its file. Clips and the still generator's host come from the
 * engine unless an override is installed, which a mutex guards.
 */
#include "Tools/genpdfthread.h"

#include "CommonUi/folderwalk.h"
#include "CommonUi/mainparts.h"
#include "CommonUi/screenhelpers.h"
#include "Engine/ClipListManager/cliplistmanager.h"
#include "Engine/cclipdatanotifier.h"
#include "Engine/cengine.h"
#include "Tools/clippdfwriter.h"
#include "capplog.h"

#include <fendrel/Clip.h>
#include <fendrel/EdlParam.h>
#include <fendrel/Host.h>
#include <fendrel/Image.h>
#include <fendrel/ImageGenerator.h>

#include <QSaveFile>
#include <QTextStream>

#include <exception>
#include <limits>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr const char* kGenPdfThreadSource = "Tools\\genpdfthread";
constexpr const char* kSalvagePicture = ":/ombrelStyle/SalvageThn.png";
// The most metadata rows a block gets; with 20 keys chosen, the first 16 are listed and the rest
// dropped.
constexpr int kMaxRows = 16;

// The flag is separate from the two values so that an installed null host counts as an override:
// host() then returns null and stills fail, without asking the engine. An empty source, in
// contrast, falls back to the engine's clip list.
struct EngineOverride {
  std::mutex lock;
  bool set = false;
  PdfManager::ClipSource source;
  corvel::ILocalHost* host = nullptr;
};

EngineOverride& engineOverride() {
  static EngineOverride value;
  return value;
}

// Deletes the clip objects of a folder that the loop has not handed on
// (after a cancel or an exception).
struct ClipListGuard {
  // A reference to the loop's own list, so it sees the entries the loop has set to null. The guard
  // must be declared after the list, so that it is destroyed first.
  QList<CClipDataNotifier*>& clips;
  ~ClipListGuard() {
    qDeleteAll(clips);
    clips.clear();
  }
};

}  // namespace

// ---- PdfManager

void PdfManager::setEngineOverride(ClipSource source, corvel::ILocalHost* host) {
  EngineOverride& o = engineOverride();
  std::lock_guard<std::mutex> lock(o.lock);
  o.set = true;
  o.source = std::move(source);
  o.host = host;
}

void PdfManager::clearEngineOverride() {
  EngineOverride& o = engineOverride();
  std::lock_guard<std::mutex> lock(o.lock);
  o.set = false;
  o.source = nullptr;
  o.host = nullptr;
}

PdfManager::PdfManager(QObject* parent) : QObject(parent) {}

PdfManager::~PdfManager() = default;

// Copies the source under the lock but calls it after the lock is released, so a slow source
// doesn't block others and one that changes the override can't deadlock. Without an engine or a
// list manager the result is an empty list, which the writers treat as a folder without clips.
QList<CClipDataNotifier*> PdfManager::clipsOf(const QString& folder) {
  ClipSource source;
  {
    EngineOverride& o = engineOverride();
    std::lock_guard<std::mutex> lock(o.lock);
    if (o.set) source = o.source;
  }
  if (source) return source(folder);
  CEngine* engine = commonui::MainPart<CEngine>::get();
  ClipListManager* lists = engine != nullptr ? engine->clipListManager() : nullptr;
  return lists != nullptr ? lists->getClipList(folder) : QList<CClipDataNotifier*>();
}

corvel::ILocalHost* PdfManager::host() const {
  {
    EngineOverride& o = engineOverride();
    std::lock_guard<std::mutex> lock(o.lock);
    if (o.set) return o.host;
  }
  CEngine* engine = commonui::MainPart<CEngine>::get();
  return engine != nullptr ? engine->localHost() : nullptr;
}

// The root goes in first and is there even if it has no subfolders; generatePdf relies on this
// when it takes the first path for the header. The walk itself doesn't look at the cancel flag.
void PdfManager::buildFolderList(const QString& rootPath) {
  m_paths.clear();
  m_paths.append(rootPath);
  commonui::allSubFolders(rootPath, m_paths);
  emit sigPathCount(static_cast<int>(m_paths.size()));
}

// Opens the target before walking the tree, so a file that can't be created ends the run without a
// signal.
bool PdfManager::generatePdf(QString rootPath, const catalogConfig& config) {
  ClipPdfWriter writer;
  writer.open(config.pdfPath, QPageLayout::Portrait);
  if (!writer.isActive()) {
    CAppLog::write(CAppLog::LOG_ERROR, kGenPdfThreadSource, __LINE__, "PdfManager::generatePdf", "Cannot create %s",
                   config.pdfPath.toUtf8().constData());
    writer.close();
    return false;
  }
  buildFolderList(rootPath);
  writer.setBlockFormat(config.metaKeys, config.layout);
  writer.drawHeader(config.title, config.description, m_paths.first());
  for (int i = 0; i < m_paths.size() && !isCancelled(); ++i) {
    emit sigCurPath(i, m_paths[i]);
    QList<CClipDataNotifier*> clips = clipsOf(m_paths[i]);
    ClipListGuard guard{clips};
    const int count = static_cast<int>(clips.size());
    emit sigClipCount(count);
    QString name;
    // A null clip still gets a block here, with empty fields, whereas generateCsv leaves such a
    // clip out.
    for (int j = 0; j < count && !isCancelled(); ++j) {
      CClipDataNotifier* clip = clips[j];
      name = clip != nullptr ? clip->clipName() : QString();
      emit sigCurClip(j, name);
      {
        ClipBlockInfo block;
        // The result is ignored on purpose of the layout: a clip whose metadata can't be read
        // keeps its place in the catalogue with whatever was filled in before the failure.
        fillClipBlock(clip, config.metaKeys, config.layout, block);
        writer.addClipBlock(block);
      }
      delete clip;
      // Nulling the entry right after the delete keeps the guard from deleting the clip a second
      // time; deleting a null pointer does nothing.
      clips[j] = nullptr;
    }
    // Clip numbers run from 0 to count - 1, so this last signal with count itself brings the clip
    // progress to its maximum, after a cancel too.
    emit sigCurClip(count, name);
  }
  if (!writer.close()) {
    CAppLog::write(CAppLog::LOG_ERROR, kGenPdfThreadSource, __LINE__, "PdfManager::generatePdf", "Cannot complete %s",
                   config.pdfPath.toUtf8().constData());
    return false;
  }
  return true;
}

// For example, the value a"b,c becomes "a""b,c", while plain text is returned unchanged.
QString PdfManager::csvField(const QString& value) {
  for (const QChar c : value) {
    if (c == QLatin1Char(',') || c == QLatin1Char('"') || c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
      QString quoted = value;
      quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
      return QLatin1Char('"') + quoted + QLatin1Char('"');
    }
  }
  return value;
}

bool PdfManager::generateCsv(QString rootPath, QString csvPath) {
  // QSaveFile leaves an existing target alone until commit; each return before that discards the
  // temporary file.
  QSaveFile file(csvPath);
  if (!file.open(QIODevice::WriteOnly)) {
    CAppLog::write(CAppLog::LOG_ERROR, kGenPdfThreadSource, __LINE__, "PdfManager::generateCsv", "Cannot create %s",
                   csvPath.toUtf8().constData());
    return false;
  }
  QTextStream out(&file);
  out.setEncoding(QStringConverter::Utf8);
  out.setGenerateByteOrderMark(false);
  const QString lineEnd = QStringLiteral("\r\n");
  const QString comma = QStringLiteral(",");
  buildFolderList(rootPath);
  bool headerPending = true;
  // The columns are fixed by the first clip that isn't null and hold for the whole file. A later
  // clip without one of these keys gets an empty field, and keys that only later clips have don't
  // appear. If there are no clips at all, the file stays empty, without a header.
  QStringList columns;
  for (int i = 0; i < m_paths.size() && !isCancelled(); ++i) {
    emit sigCurPath(i, m_paths[i]);
    QList<CClipDataNotifier*> clips = clipsOf(m_paths[i]);
    ClipListGuard guard{clips};
    const int count = static_cast<int>(clips.size());
    emit sigClipCount(count);
    QString name;
    for (int j = 0; j < count && !isCancelled(); ++j) {
      CClipDataNotifier* clip = clips[j];
      if (clip == nullptr) continue;
      if (headerPending) {
        out << "FileName" << comma << "FullPath" << comma;
        std::vector<std::wstring> names;
        clip->getMetadataItems(&names);
        for (const std::wstring& n : names) {
          columns.append(QString::fromStdWString(n));
          // A comma follows each field, the last included, in the header and the clip lines alike,
          // so the lines keep the same number of fields.
          out << csvField(columns.last()) << comma;
        }
        out << lineEnd;
        headerPending = false;
      }
      name = clip->clipName();
      emit sigCurClip(j, name);
      out << csvField(name) << comma;
      out << csvField(clipFullPath(clip->clipPath(), name)) << comma;
      const DisplayMetaList list = clip->getMetadataList(1);
      for (const QString& column : columns) out << csvField(findMetaValue(list, column)) << comma;
      out << lineEnd;
      delete clip;
      clips[j] = nullptr;
    }
    emit sigCurClip(count, name);
  }
  // The stream buffers its text, so it must be flushed before the commit. If the stream reports an
  // error, the commit is skipped and the old target survives.
  out.flush();
  if (out.status() != QTextStream::Ok || !file.commit()) {
    CAppLog::write(CAppLog::LOG_ERROR, kGenPdfThreadSource, __LINE__, "PdfManager::generateCsv", "Cannot complete %s",
                   csvPath.toUtf8().constData());
    return false;
  }
  return true;
}

// Name and path are set before the first engine call, so they survive a false result. Rows and
// stills are added only when the clip has display metadata.
bool PdfManager::fillClipBlock(CClipDataNotifier* clip, const QStringList& keys, int layout, ClipBlockInfo& block) {
  if (clip == nullptr) return false;
  block.clipName = clip->clipName();
  block.fullPath = clipFullPath(clip->clipPath(), block.clipName);
  corvel::IClip* engineClip = clip->getIClip();
  if (engineClip == nullptr) return false;
  corvel::IClipMeta* meta = nullptr;
  if (corvel::Failed(engineClip->GetClipMeta(&meta)) || meta == nullptr) return false;
  DisplayMetaList list;
  if (corvel::Failed(meta->GetDisplayMeta(0, &list)) || list.empty()) return false;
  fillMetaRows(list, keys, layout, block.metaRows);
  corvel::CTimecode start;
  corvel::CTimecode duration;
  meta->GetStartTimecode(&start);
  meta->GetDurationTimecode(&duration);
  const std::uint32_t frames = duration.GetFrame();
  // Layout 1 takes the first, middle and last frame: 100 frames give 0, 50 and 99, and a single
  // frame gives 0 three times. Other layouts take frame 0 alone.
  std::vector<unsigned> stills{0U};
  if (layout == 1) {
    stills.push_back(frames / 2U);
    stills.push_back(frames - 1U);  // 0 frames: -1, a still without a picture
  }
  for (const unsigned frame : stills) {
    ClipThumbnail entry;
    makeThumbnail(clip, start, frame, entry);
    block.thumbnails.append(std::move(entry));
  }
  return true;
}

// Keeps the order of the chosen keys; a key the clip doesn't have still takes a row, with an empty
// value.
void PdfManager::fillMetaRows(const DisplayMetaList& list, const QStringList& keys, int /*layout*/,
                              QList<QPair<QString, QString>>& rows) {
  rows.clear();
  for (qsizetype k = 0; k < keys.size() && k < kMaxRows; ++k) rows.append({keys[k], findMetaValue(list, keys[k])});
}

QString PdfManager::findMetaValue(const DisplayMetaList& list, const QString& key) {
  const std::wstring* value = list.Find(key.toStdWString());
  return value != nullptr ? QString::fromStdWString(*value) : QString();
}

// Replaces what follows the last slash with the clip name: "/media/A/x.bin" and "C001" give
// "/media/A/C001". A path with no slash, or only a leading one, is returned unchanged.
QString PdfManager::clipFullPath(const QString& clipPath, const QString& clipName) {
  const qsizetype slash = clipPath.lastIndexOf(QLatin1Char('/'));
  if (slash <= 0) return clipPath;
  return clipPath.left(slash) + QLatin1Char('/') + clipName;
}

void PdfManager::makeThumbnail(CClipDataNotifier* clip, corvel::CTimecode start, unsigned frame,
                               ClipThumbnail& entry) {
  if (clip == nullptr) return;
  corvel::CTimecode offset = start;
  offset.SetFrame(frame);
  entry.timecode = start + offset;
  GenClipList still;
  // On failure the image is null but the entry keeps its timecode, and the caller still adds it to
  // the block.
  if (!still.getThumbnail(clip, static_cast<int>(frame), host(), entry.image)) entry.image = QImage();
}

// ---- GenClipList

GenClipList::GenClipList(QObject* parent) : QObject(parent) {}

// Once the generator exists, the branches only set the result and fall through to the release at
// the end; an early return in between would leak the generator. The image passed in is left as it
// was when no picture can be had.
bool GenClipList::getThumbnail(CClipDataNotifier* clip, int frame, corvel::ILocalHost* host, QImage& out) {
  if (clip == nullptr || frame < 0 || host == nullptr) return false;
  corvel::IImageGenerator* generator = nullptr;
  if (corvel::Failed(host->CreateImageGenerator(&generator)) || generator == nullptr) return false;
  bool result = false;
  corvel::IClip* engineClip = clip->getIClip();
  if (engineClip != nullptr) {
    if (clip->isSalvageClip()) {
      // The picture lies in the Qt resources, which are set up here before it is loaded.
      commonui::initResources();
      out = QImage(QString::fromLatin1(kSalvagePicture));
      result = true;
    } else {
      corvel::ImageRequest request{engineClip, static_cast<std::uint32_t>(frame), 4};
      const corvel::EDL_PARAM param{nullptr, 100, corvel::FLIP_TYPE_NONE};
      corvel::CImageResult image;
      generator->CreateImage(&request, &param, 1, 0, 0, &image);
      corvel::IImage* picture = image.GetImage();
      if (image.GetState() == corvel::CResult::RESULT_STATE_COMPLETED && picture != nullptr) {
        corvel::IMAGE_BUFFER buffer;
        corvel::IMAGE_INFO info;
        if (corvel::Succeeded(picture->GetBuffer(&buffer)) && corvel::Succeeded(picture->GetImageInfo(&info))) {
          // A picture without area counts as success with a null image.
          if (info.width < 1 || info.height < 1) {
            out = QImage();
            result = true;
          } else {
            // The buffer must hold every row the information names.
            const std::uint64_t needed = std::uint64_t{info.width} * info.height * 4U;
            // The limits keep width times 4 and height within int: 536870911 * 4 is 2147483644.
            // They are tested before the size, so the 64-bit product can't have wrapped when it is
            // compared. A 1920 x 1080 picture needs 8294400 bytes.
            if (buffer.data != nullptr && info.width <= 0x7FFFFFFFU / 4U && info.height <= 0x7FFFFFFFU &&
                buffer.size >= needed) {
              const QImage wrapped(static_cast<const uchar*>(buffer.data), static_cast<int>(info.width),
                                   static_cast<int>(info.height), static_cast<qsizetype>(info.width) * 4,
                                   QImage::Format_RGB32);
              // A deep copy: the engine's buffer goes with ReleaseAllImages.
              out = fitCatalogStill(wrapped, 450, 238).copy();
              result = true;
            }
          }
        }
      }
    }
  }
  generator->ReleaseAllImages();
  generator->Reset();
  host->DeleteImageGenerator(generator);
  return result;
}

// ---- GenPdfThread

GenPdfThread::GenPdfThread(QObject* parent) : QThread(parent) {}

// Waits for a running catalogue, since run uses the members about to be destroyed. It doesn't
// cancel, so without an earlier slotCancel this lasts until the whole tree is written.
GenPdfThread::~GenPdfThread() { finish(); }

void GenPdfThread::finish() {
  wait();
  std::lock_guard<std::mutex> handOver(m_runLock);
}

// Must be called before the thread starts, as run reads these members. The manager is made and
// connected only once, so a second call doesn't double the signals. They are emitted on the worker
// thread, and Qt's automatic connections queue them to the thread this object lives in. In mode 2
// the config's pdfPath carries the CSV path.
void GenPdfThread::init(int mode, const QString& rootPath, const catalogConfig& config) {
  m_mode = mode;
  if (!m_manager) {
    m_manager = std::make_unique<PdfManager>();
    connect(m_manager.get(), &PdfManager::sigPathCount, this, &GenPdfThread::slotPathCount);
    connect(m_manager.get(), &PdfManager::sigCurPath, this, &GenPdfThread::slotCurPath);
    connect(m_manager.get(), &PdfManager::sigClipCount, this, &GenPdfThread::slotClipCount);
    connect(m_manager.get(), &PdfManager::sigCurClip, this, &GenPdfThread::slotCurClip);
  }
  m_rootPath = rootPath;
  if (mode == 1) {
    m_config = config;
  } else if (mode == 2) {
    m_csvPath = config.pdfPath;
  }
}

void GenPdfThread::run() {
  int code = kExitDone;
  std::unique_lock<std::mutex> working(m_runLock);
  if (!m_manager) {
    code = kExitNoManager;
  } else {
    // An exception that left run would end the program, so each one becomes an exit code.
    try {
      if (m_mode == 1) {
        if (!m_manager->generatePdf(m_rootPath, m_config)) code = kExitFailed;
      } else if (m_mode == 2) {
        if (!m_manager->generateCsv(m_rootPath, m_csvPath)) code = kExitFailed;
      } else {
        code = kExitBadMode;
      }
    } catch (const std::exception& e) {
      CAppLog::write(CAppLog::LOG_ERROR, kGenPdfThreadSource, __LINE__, "GenPdfThread::run", "Catalogue failed: %s",
                     e.what());
      code = kExitFailed;
    } catch (...) {
      CAppLog::write(CAppLog::LOG_ERROR, kGenPdfThreadSource, __LINE__, "GenPdfThread::run", "Catalogue failed");
      code = kExitFailed;
    }
  }
  if (code == kExitFailed) {
    // Only modes 1 and 2 can end with kExitFailed, so the choice between two paths is enough.
    const QString target = m_mode == 1 ? m_config.pdfPath : m_csvPath;
    CAppLog::write(CAppLog::LOG_ERROR, kGenPdfThreadSource, __LINE__, "GenPdfThread::run",
                   "Failed to write the catalogue %s", target.toUtf8().constData());
  }
  // Released before the signal, so that no directly connected slot runs with the lock held.
  working.unlock();
  emit sigExit(code);
}

// Works while run is busy, because it is a plain call that sets an atomic flag and needs no event
// loop in the worker. Before init there is no manager and the call does nothing.
void GenPdfThread::slotCancel() {
  if (m_manager) m_manager->cancel();
}

void GenPdfThread::slotPathCount(int nCount) { emit sigTotalCount(nCount); }

// Sent as a folder begins, so three folders give a total of 3 and progress values 0, 1 and 2.
void GenPdfThread::slotCurPath(int nNum, QString /*strPath*/) { emit sigTotalProgress(nNum); }

void GenPdfThread::slotClipCount(int nCount) { emit sigSubCount(nCount); }

void GenPdfThread::slotCurClip(int nNum, QString strClipName) { emit sigSubProgress(nNum, strClipName); }
