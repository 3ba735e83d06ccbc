// Quillmar as a user starts it, for the GUI's end-to-end tests: the
// program's own start-up (quillmar::startUp, in main's order: resources and
// the program's style sheet, the Settings, Logs and Data folders, the window
// property file, the log, CMasterFlow with the real engine, the shown main
// window, the folder opened in the clip browser), in a fresh HOME of its own
// whose user data folder already holds an empty "Lut" folder, on the demo
// clip (Tarnwick's demo clip program: a K70 RAW clip of colour bars, 2048 x
// 1080, written once per test process and copied into each session).
//
//   guitest::QuillmarSession app;                 // HOME, folders, demo clip
//   QFile::copy(myCube, app.userLutFolder() + "/look.cube");   // optional
//   QVERIFY2(app.start(), qPrintable(app.failure()));
//   CMainWindow* window = app.window();
//   ... drive the window; check pixels (app.frame(1)), dialogs, files ...
//   // the destructor shuts Quillmar down (quillmar::shutDown)
//
// start() makes the demo clip current as a click on its tile in the browser
// does and waits until the viewer shows a frame developed with the grading
// panel's parameters for the viewer's show mode (the stored layout's default
// is After). Options pick the demo clip's length (or another clip file to
// open instead), the viewer's output size and quality (set through the
// viewer's own combo boxes before the clip opens) and whether a clip is
// opened at all.
//
// Several sessions may run one after another in one test process (each
// shuts down completely, engine included); only one runs at a time, since
// Quillmar's start-up object is a singleton. The session must live on the
// GUI thread of a running QApplication (QM_GUI_TEST_MAIN makes one on the
// offscreen platform).
//
// Link: quill_gui_session (tests/support/CMakeLists.txt). The library builds
// the demo clip program and libKelFileIO.so first and loads the latter from
// its build folder, as the engine looks it up by name.
#pragma once

#include "GuiTest.h"

#include <QImage>
#include <QString>

#include <cstdint>
#include <memory>

struct ColorParam;
class CClipDataNotifier;
class CClipViewer;
class CEngine;
class CMainWindow;
class CParameterSetting;
class CViewRadar;
class MediaPlayer;

namespace guitest {

class QuillmarSession {
 public:
  // Waits of start() and the frame waits when none is given: generous for
  // a sanitised build on a slow two-core machine.
  static constexpr int kDefaultWaitMs = kWaitMs;

  struct Options {
    int frames = 4;                        // length of the demo clip
    QString outputSize = QStringLiteral("1/2");  // viewer size item ("Full", "1/2", " 2K 2048*1080", ...)
    QString quality = QStringLiteral("Speed");   // viewer quality item
    bool openClip = true;                  // make the demo clip current in start()
    QString clipFile;                      // a clip file to open instead of the demo clip (copied)
  };

  QuillmarSession();
  explicit QuillmarSession(const Options& options);
  ~QuillmarSession();
  QuillmarSession(const QuillmarSession&) = delete;
  QuillmarSession& operator=(const QuillmarSession&) = delete;

  // Ready before start(): the session's HOME and the folders a user fills.
  const TemporaryHome& home() const { return *m_home; }
  QString documents() const;         // HOME/Documents
  QString userDataFolder() const;    // Documents/Tavrin/Quillmar/Data
  QString userLutFolder() const;     // .../Data/Lut (exists)
  QString logFile() const;           // Documents/Tavrin/Quillmar/Logs/Quillmar.log
  QString clipFolder() const;        // the folder start() opens
  QString clipPath() const;          // the demo clip in it (empty when it could not be made)

  // Starts Quillmar on the clip folder (see the top of this file). False,
  // with the reason in failure(), when a step does not happen in time.
  bool start(int timeoutMs = kDefaultWaitMs);
  QString failure() const { return m_failure; }
  bool running() const { return m_running; }

  // Makes the clip of that file name in the clip folder current, as a click
  // on its tile in the browser does, and waits until the viewer shows it
  // developed; false, with the reason in failure(), when that does not
  // happen in time.
  bool makeCurrent(const QString& fileName, int timeoutMs = kDefaultWaitMs);

  // The running program's parts (null before start()).
  CMainWindow* window() const;
  CEngine* engine() const;
  CClipViewer* viewer() const;
  MediaPlayer* player() const;
  CParameterSetting* panel() const;
  // The current clip (the demo clip after start()).
  CClipDataNotifier* clip() const;

  // The picture area of a view: 0 Before (area A), 1 After (area B).
  CViewRadar* picture(int view) const;
  // True when the view's picture area holds a frame developed with the
  // latest parameters the player was sent for that view (the grading
  // panel's change has reached the picture); frame -1: any frame.
  bool holdsLatest(int view, std::int32_t frame = -1) const;
  // Waits for holdsLatest, then for the viewer's displays (picture areas
  // and shown scopes) to have painted it.
  bool waitForLatest(int view, std::int32_t frame = -1, int timeoutMs = kDefaultWaitMs);
  // A copy of the frame the view's picture area holds (null when none).
  QImage frame(int view) const;
  // Stamp version of the frame the view's area holds (0xFFFFFFFF: none) and
  // its frame number (-1: none).
  std::uint32_t frameVersion(int view) const;
  std::int32_t frameNumber(int view) const;

  // The clip's frame developed through the running engine's image
  // generator with the parameters (null: the clip's own) at a generator
  // size mode (ImageGenerator.h: 3 halves a 2048-wide clip, as the viewer's
  // "1/2" does); null on failure. Pixels as the viewer's: 32-bit RGB.
  QImage developStill(std::uint32_t frame, const ColorParam* param, int sizeMode) const;

  // Stops Quillmar (quillmar::shutDown) and lets deferred deletions run;
  // the destructor calls it. A second call does nothing.
  void shutDown();

 private:
  bool fail(const QString& why);
  bool openDemoClip(int timeoutMs);

  Options m_options;
  std::unique_ptr<TemporaryHome> m_home;
  QString m_clipPath;
  QString m_failure;
  QString m_savedApplicationName;
  QString m_savedOrganizationName;
  bool m_running = false;
};

// The largest difference of one colour channel between two images of one
// size (8-bit codes); -1 when the sizes differ or an image is null.
int imageDifference(const QImage& a, const QImage& b);

// The demo clip program's clip (frames long) for tests that need the file
// without the program: made once per process and frames count, answered
// from then on. Empty when the program failed.
QString demoClip(int frames);

// Loads libKelFileIO.so from its build folder (once); false when it cannot
// be loaded.
bool loadFileReader();

}  // namespace guitest
