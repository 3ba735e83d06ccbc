// The grade a user sets, followed on the assembled program (Quillmar's own
// start-up on the demo clip, tests/support/QuillmarSession.h) to what the
// viewer, the scopes and an export show; the user's LUT folder; the Input
// Settings section; the hub's playlist action; the recorded range of a
// compressed clip and of DPX sequences.
#pragma once

#include "GuiTest.h"
#include "QuillmarSession.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QString>

#include <memory>

class CMainWindow;
class ParameterCDLWidget;
class ParameterInputWidget;
class ViewerSettingWidget;

namespace gradingtest {

// Generator size mode of the sessions' viewer size "1/2" on the 2048-wide
// demo clip (1024 x 540).
inline constexpr int kHalfSizeMode = 3;

// The cinema tab's sections.
ParameterInputWidget* inputSection(const guitest::QuillmarSession& app);
ParameterCDLWidget* cdlSection(const guitest::QuillmarSession& app);
ViewerSettingWidget* viewerSection(const guitest::QuillmarSession& app);

// The three scope panels shown, each with its data painted.
bool showScopes(CMainWindow* window);
// Grabs of the After (1) or Before (0) views of waveform, histogram and
// vectorscope.
struct ScopeShots {
  QImage waveform, histogram, vectorscope;
};
ScopeShots grabScopes(CMainWindow* window, int view);

// What the scopes' grabs show of a picture: the 8-bit values of the
// histogram's peaks, left to right; the 8-bit value the waveform's trace
// lies at in a column of the picture (fraction of its width), -1 when no
// trace is drawn there.
QList<int> histogramPeaks(const QImage& histogram);
int waveformLevel(const QImage& waveform, double column);

// A colour as "red,green,blue", for failure messages.
QString colourText(const QColor& colour);

// Text of a describing difference, for failure messages.
QString differenceText(const QImage& got, const QImage& expected);

// A new playlist made current in the EDL window's tree, holding the
// viewer's clip items times, each added by the viewer's "add to EDL"
// command and linked to its clip. Its id; empty when a step fails.
QString playlistOfViewerClip(const guitest::QuillmarSession& app, const QString& name, int items);
// The viewer's clip added to the current playlist id by the viewer's "add
// to EDL" command; true once the playlist holds items items, each linked.
bool addViewerClipToPlaylist(const guitest::QuillmarSession& app, const QString& id, int items);

// An H.264 MXF clip (1920 x 1080, 24 frames a second, every frame a key
// frame) of frames frames of ffmpeg's test source (a lavfi source name:
// "testsrc2", "smptebars", ...) written by ffmpeg; the file, or empty when
// ffmpeg fails.
QString writeH264Clip(const QString& file, const QString& source, int frames);
// Such a playlist played whole from the EDL window's Play button: on the
// viewer's timeline, stopped on its first frame, which the viewer shows.
// The timeline frame where its second item starts; -1 when a step fails.
int playWholePlaylist(guitest::QuillmarSession& app, const QString& name, int items);

}  // namespace gradingtest

std::unique_ptr<QObject> makeViewerGradeTest();
std::unique_ptr<QObject> makeUserLutTest();
std::unique_ptr<QObject> makeGradedExportTest();
std::unique_ptr<QObject> makeInputSectionTest();
std::unique_ptr<QObject> makeHubPlaylistTest();
std::unique_ptr<QObject> makeRecordedRangeTest();
std::unique_ptr<QObject> makeSequenceLevelsTest();
std::unique_ptr<QObject> makeRecordedCdlTest();
std::unique_ptr<QObject> makeEdlExportTest();
std::unique_ptr<QObject> makeWaveformHeightsTest();
std::unique_ptr<QObject> makeComparePlayTest();
