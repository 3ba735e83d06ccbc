/*
 * Runs the real program inside a test process and lets the test wait on what the viewer shows. The
 * constructor prepares a temporary home with a copy of the clip, start() brings the program up and
 * passes the clip to makeCurrent(), and that ends in waitForLatest(). The accessors reach the live
 * objects through the CMasterFlow singleton and are gated by m_running, so they answer null
 * outside a run. Waiting is done with QTest, which keeps the event loop turning, and shutDown()
 * must finish before the home folder is removed.
 */
#include "QuillmarSession.h"

#include "TestSupport.h"

#include "ClipBrowser/cclipbrowser.h"
#include "ClipBrowser/cclipitem.h"
#include "ClipBrowser/ccliplistview.h"
#include "ClipViewer/cclipviewer.h"
#include "ClipViewer/cviewradar.h"
#include "Engine/cclipdatanotifier.h"
#include "Engine/cengine.h"
#include "Engine/mediaplayer.h"
#include "Engine/ParameterMng/parametermng.h"
#include "ParameterSetting/cparametersetting.h"
#include "cmainwindow.h"
#include "cmasterflow.h"
#include "quillmarapp.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QListView>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>

#include <fendrel/ColorParam.h>
#include <fendrel/EdlParam.h>
#include <fendrel/Host.h>
#include <fendrel/Image.h>
#include <fendrel/ImageGenerator.h>
#include <fendrel/Result.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace guitest {

namespace {

// Demo clips of this process by length, in one folder removed at exit.
QTemporaryDir& demoCache() {
  // Created on first use and kept for the process, so the paths demoClip() hands out stay valid
  // across sessions.
  static QTemporaryDir dir;
  return dir;
}

}  // namespace

bool loadFileReader() {
  // The static initialiser runs dlopen once, so a failed load is remembered as well and is not
  // tried again. RTLD_GLOBAL offers the module's symbols to libraries loaded later.
  static void* const module = dlopen(KELFILEIO_PATH, RTLD_NOW | RTLD_GLOBAL);
  return module != nullptr;
}

QString demoClip(int frames) {
  // Only clips that exist on disk enter the map. A failed attempt is not stored, so the next call
  // with that length runs the program again.
  static QMap<int, QString> made;
  if (const auto it = made.constFind(frames); it != made.constEnd()) return it.value();
  if (!demoCache().isValid()) return {};
  // Each length has its own folder, because the file name inside does not depend on it: 4 frames
  // go to demo4, 10 frames to demo10.
  const QString folder = demoCache().path() + QStringLiteral("/demo%1").arg(frames);
  const QString path =
      QString::fromStdString(testsupport::DemoClip(DEMO_CLIP_PROGRAM, folder.toStdString(), frames).string());
  if (!QFileInfo(path).isFile()) return {};
  made.insert(frames, path);
  return path;
}

QuillmarSession::QuillmarSession() : QuillmarSession(Options()) {}

// Does not report failure itself: if the clip cannot be made or copied, m_clipPath stays empty and
// start() refuses with a reason. The folders are made here so that a test can put files into them
// before start().
QuillmarSession::QuillmarSession(const Options& options)
    : m_options(options), m_home(std::make_unique<TemporaryHome>()) {
  QDir().mkpath(userLutFolder());
  QDir().mkpath(clipFolder());
  const QString source = m_options.clipFile.isEmpty() ? demoClip(m_options.frames) : m_options.clipFile;
  if (!source.isEmpty()) {
    // The session opens its own copy, so whatever a test does to the clip leaves the cached demo
    // clip or the caller's file as it was.
    const QString target = clipFolder() + QLatin1Char('/') + QFileInfo(source).fileName();
    if (QFile::copy(source, target)) m_clipPath = target;
  }
}

QuillmarSession::~QuillmarSession() { shutDown(); }

QString QuillmarSession::documents() const { return m_home->documents(); }

QString QuillmarSession::userDataFolder() const { return documents() + QStringLiteral("/Tavrin/Quillmar/Data"); }

QString QuillmarSession::userLutFolder() const { return userDataFolder() + QStringLiteral("/Lut"); }

QString QuillmarSession::logFile() const { return documents() + QStringLiteral("/Tavrin/Quillmar/Logs/Quillmar.log"); }

QString QuillmarSession::clipFolder() const { return m_home->path() + QStringLiteral("/card/CLIP"); }

QString QuillmarSession::clipPath() const { return m_clipPath; }

// Answers false in every case, so a failing step can record its reason and leave in one return
// statement.
bool QuillmarSession::fail(const QString& why) {
  m_failure = why;
  return false;
}

// The checks before m_running is set leave nothing to undo. A failure after that point leaves the
// program running, so that a test can still inspect it; shutDown() or the destructor then stops
// it, and another start() before that answers "already running". The timeout applies to each wait
// by itself, not to the whole call.
bool QuillmarSession::start(int timeoutMs) {
  if (m_running) return fail(QStringLiteral("already running"));
  if (m_clipPath.isEmpty()) return fail(QStringLiteral("no demo clip (" DEMO_CLIP_PROGRAM ")"));
  if (!loadFileReader()) return fail(QStringLiteral("cannot load " KELFILEIO_PATH));
  // As main names the program.
  m_savedApplicationName = QCoreApplication::applicationName();
  m_savedOrganizationName = QCoreApplication::organizationName();
  QCoreApplication::setApplicationName(QStringLiteral("Quillmar"));
  QCoreApplication::setOrganizationName(QStringLiteral("Tavrin"));
  // Must be set before the checks below, since window() and engine() answer null while it is
  // false. It also makes the destructor shut down a start that got only part of the way.
  m_running = true;
  quillmar::startUp(clipFolder());
  if (window() == nullptr || engine() == nullptr || engine()->localHost() == nullptr)
    return fail(QStringLiteral("no main window or no engine"));
  if (!QTest::qWaitForWindowExposed(window(), timeoutMs)) return fail(QStringLiteral("the window was not exposed"));
  if (viewer() == nullptr || player() == nullptr || panel() == nullptr)
    return fail(QStringLiteral("no viewer, player or grading panel"));
  // The viewer's size and quality, chosen as a user does before the clip.
  for (const auto& [combo, text] : {std::pair{viewer()->outputSizeCombo(), m_options.outputSize},
                                    std::pair{viewer()->qualityCombo(), m_options.quality}}) {
    // findText matches the whole text and its case, so an option must be spelled as the item is,
    // including a leading space as in " 2K 2048*1080". An unknown text fails here, before index -1
    // could clear the combo box.
    const int index = combo->findText(text);
    if (index < 0) return fail(QStringLiteral("the viewer has no item '%1'").arg(text));
    combo->setCurrentIndex(index);
  }
  if (!m_options.openClip) return true;
  return openDemoClip(timeoutMs);
}

bool QuillmarSession::openDemoClip(int timeoutMs) {
  return makeCurrent(QFileInfo(m_clipPath).fileName(), timeoutMs);
}

// Goes through four waits in turn: the clip is listed, it is current in the engine, its frame has
// arrived, and the frame is painted. Each may take the full timeoutMs, so the call can last about
// four times that long.
bool QuillmarSession::makeCurrent(const QString& fileName, int timeoutMs) {
  CClipBrowser* browser = window() != nullptr ? window()->clipBrowser() : nullptr;
  if (browser == nullptr) return fail(QStringLiteral("no clip browser"));
  // Compares file names only, without regard to case, and accepts a null clip as no match, so it
  // serves both the browser's rows and the engine's current clip.
  const auto named = [&](const CClipDataNotifier* c) {
    return c != nullptr && QFileInfo(c->clipPath()).fileName().compare(fileName, Qt::CaseInsensitive) == 0;
  };
  // The folder lists the clip once the engine has read it.
  const auto listed = [&]() -> int {
    for (int row = 0; row < browser->clipModel()->rowCount(); ++row) {
      const CClipItem* item = browser->clipModel()->clipItem(row);
      if (item != nullptr && item->clip() != nullptr && item->clip()->getIClip() != nullptr && named(item->clip()))
        return row;
    }
    return -1;
  };
  if (!QTest::qWaitFor([&] { return listed() >= 0; }, timeoutMs))
    return fail(QStringLiteral("the browser did not list %1").arg(fileName));
  // A click on the tile: it becomes the current index and the selection.
  const QModelIndex index = browser->clipModel()->index(listed(), 0);
  browser->clipView()->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
  // Asks the parameter manager, not the browser, so the wait ends only once the selection has
  // reached the engine.
  if (!QTest::qWaitFor([&] { return named(clip()); }, timeoutMs))
    return fail(QStringLiteral("%1 did not become current").arg(fileName));
  // Show mode 0 is watched on area A; every other mode is watched on area B.
  const int shown = viewer()->showMode() == 0 ? 0 : 1;
  if (!waitForLatest(shown, -1, timeoutMs)) return fail(QStringLiteral("the viewer showed no developed frame"));
  return true;
}

// Testing m_running first means the singleton is not asked for before start() or after shutDown().
// The other accessors build on this one and on engine(), and pass a null along.
CMainWindow* QuillmarSession::window() const {
  const CMasterFlow* flow = m_running ? CMasterFlow::instance() : nullptr;
  return flow != nullptr ? flow->mainWindow() : nullptr;
}

CEngine* QuillmarSession::engine() const {
  const CMasterFlow* flow = m_running ? CMasterFlow::instance() : nullptr;
  return flow != nullptr ? flow->engine() : nullptr;
}

CClipViewer* QuillmarSession::viewer() const { return window() != nullptr ? window()->clipViewer() : nullptr; }

MediaPlayer* QuillmarSession::player() const { return viewer() != nullptr ? viewer()->mediaPlayer() : nullptr; }

CParameterSetting* QuillmarSession::panel() const {
  return window() != nullptr ? window()->parameterSetting() : nullptr;
}

CClipDataNotifier* QuillmarSession::clip() const {
  return engine() != nullptr && engine()->parameterMng() != nullptr ? engine()->parameterMng()->currentClip()
                                                                     : nullptr;
}

CViewRadar* QuillmarSession::picture(int view) const {
  if (viewer() == nullptr || (view != 0 && view != 1)) return nullptr;
  return view == 0 ? viewer()->pictureA() : viewer()->pictureB();
}

// The stamp carries feature bits beside the version. They are masked off so that the rest can be
// compared with the version numbers the player reports.
std::uint32_t QuillmarSession::frameVersion(int view) const {
  const CViewRadar* area = picture(view);
  const auto held = area != nullptr ? area->heldBuffer() : nullptr;
  return held ? (held->GetColorStamp() & ~CClipViewer::kStampFeatureBits) : 0xFFFFFFFFU;
}

std::int32_t QuillmarSession::frameNumber(int view) const {
  const CViewRadar* area = picture(view);
  const auto held = area != nullptr ? area->heldBuffer() : nullptr;
  return held ? held->GetFrameNumber() : -1;
}

// Area B is compared with the player's current version and area A with its default version. A
// negative frame accepts any frame number, so -1 checks the parameters alone.
bool QuillmarSession::holdsLatest(int view, std::int32_t frame) const {
  const MediaPlayer* bridge = player();
  if (bridge == nullptr || picture(view) == nullptr) return false;
  const std::uint32_t latest = view == 1 ? bridge->currentVersion() : bridge->defaultVersion();
  return frameVersion(view) == latest && (frame < 0 || frameNumber(view) == frame);
}

// The second wait tests holdsLatest again because a newer version may be requested while the
// displays paint; painted but outdated pixels do not count. The two waits each get the full
// timeout.
bool QuillmarSession::waitForLatest(int view, std::int32_t frame, int timeoutMs) {
  if (!QTest::qWaitFor([&] { return holdsLatest(view, frame); }, timeoutMs)) return false;
  // The picture areas and the shown scope panels have painted it.
  return QTest::qWaitFor([&] { return viewer()->displaysReady() && holdsLatest(view, frame); }, timeoutMs);
}

// The deep copy keeps the test's image unchanged when the area later takes another frame.
QImage QuillmarSession::frame(int view) const {
  const CViewRadar* area = picture(view);
  return area != nullptr ? area->frameImage().copy() : QImage();
}

// Every failure after the generator is created falls through to the end, not out by an early
// return, so that the generator is always handed back to the host. The image belongs to the
// generator and is released before it.
QImage QuillmarSession::developStill(std::uint32_t frame, const ColorParam* param, int sizeMode) const {
  CClipDataNotifier* current = clip();
  corvel::ILocalHost* host = engine() != nullptr ? engine()->localHost() : nullptr;
  if (current == nullptr || current->getIClip() == nullptr || host == nullptr) return {};
  corvel::IImageGenerator* generator = nullptr;
  if (host->CreateImageGenerator(&generator) != 0 || generator == nullptr) return {};
  QImage out;
  if (generator->SetSizeMode(sizeMode) == 0) {
    // The engine is given a pointer to a local copy, so the caller's const parameters cannot be
    // altered.
    ColorParam copy;
    if (param != nullptr) copy = *param;
    const corvel::ImageRequest request{current->getIClip(), frame, 0};
    corvel::EDL_PARAM edl{param != nullptr ? &copy : nullptr, 100, corvel::FLIP_TYPE_NONE};
    corvel::CImageResult result;
    if (generator->CreateImage(&request, &edl, 1, 0, 0, &result) == 0) {
      corvel::IImage* image = result.GetImage();
      corvel::IMAGE_INFO info;
      corvel::IMAGE_BUFFER buffer;
      // The pixels are read only if the buffer can hold packed rows of four bytes a pixel: 1024 x
      // 540 needs 2,211,840 bytes. The product is formed in 64 bits so that a large size cannot
      // wrap and pass.
      if (image != nullptr && image->GetImageInfo(&info) == 0 && image->GetBuffer(&buffer) == 0 &&
          buffer.data != nullptr && info.width > 0 && info.height > 0 &&
          static_cast<std::uint64_t>(info.width) * info.height * 4U <= buffer.size) {
        // This QImage only wraps the engine's memory; copy() takes the pixels over before
        // ReleaseImage gives that memory back.
        out = QImage(static_cast<const uchar*>(buffer.data), static_cast<int>(info.width),
                     static_cast<int>(info.height), static_cast<qsizetype>(info.width) * 4, QImage::Format_RGB32)
                  .copy();
      }
      if (image != nullptr) generator->ReleaseImage(image);
    }
  }
  host->DeleteImageGenerator(generator);
  return out;
}

// Both images are brought to one format first, so a difference in storage does not count, and
// alpha is ignored.
int imageDifference(const QImage& a, const QImage& b) {
  if (a.isNull() || b.isNull() || a.size() != b.size()) return -1;
  const QImage x = a.convertToFormat(QImage::Format_RGB32);
  const QImage y = b.convertToFormat(QImage::Format_RGB32);
  int most = 0;
  for (int row = 0; row < x.height(); ++row) {
    const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
    const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
    for (int col = 0; col < x.width(); ++col) {
      // Keeps the largest single difference, not a sum: (10, 20, 30) against (12, 20, 25) gives 5.
      most = std::max({most, std::abs(qRed(p[col]) - qRed(q[col])), std::abs(qGreen(p[col]) - qGreen(q[col])),
                       std::abs(qBlue(p[col]) - qBlue(q[col]))});
    }
  }
  return most;
}

void QuillmarSession::shutDown() {
  if (!m_running) return;
  // Cleared first, so a repeated call returns at once and the accessors answer null while the
  // program is being taken down.
  m_running = false;
  // As QApplication::exec does on its way out: what the last events handed
  // to deleteLater goes while the engine is still up.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  quillmar::shutDown();
  // Objects handed to deleteLater go before the session's folder does.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // The names were saved in start() and are put back last, so the program's own shutdown still
  // runs under the names it started with.
  QCoreApplication::setApplicationName(m_savedApplicationName);
  QCoreApplication::setOrganizationName(m_savedOrganizationName);
}

}  // namespace guitest
