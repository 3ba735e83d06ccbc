// The GUI's object for one clip: the engine handle, the texts the browser
// shows, the basics of the clip and of its M01 sidecar, the thumbnail, the
// EDL item data, the cached checksum results and the moire-alert summary,
// with the Qt signals that announce their changes. Queries about format,
// picture size, kind and frame ranges ask the engine at each call.
#pragma once

#include <fendrel/Clip.h>
#include <fendrel/ClipInfo.h>
#include <fendrel/DisplayMetaList.h>
#include <fendrel/Time.h>
#include <fendrel/Timecode.h>

#include <QImage>
#include <QItemSelection>
#include <QMap>
#include <QMetaType>
#include <QObject>
#include <QPixmap>
#include <QSharedPointer>
#include <QSize>
#include <QString>

#include <boost/shared_ptr.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

// The basics of a clip (of its media or of its M01 sidecar). A value type:
// it travels in queued signals under the meta-type name "METADATE".
struct METADATE {
  corvel::CTime creationDate;
  corvel::CTime lastUpdate;
  corvel::CTimecode startTimecode;     // carries the frame mode
  corvel::CTimecode durationTimecode;  // its frame count is the number of frames
  std::uint32_t inOffset = 0;          // frames from the start
  std::int32_t outOffset = 0;          // frames from the start, inclusive
  QString videoCodec;
  QString camera;
  std::int32_t width = 0;   // -1 when unknown
  std::int32_t height = 0;  // -1 when unknown
  QString formatFps;        // such as "24p"
  QString exposureIndex;
  QString isoSensitivity;
  QString whiteBalance;
  QString captureGamma;
  std::int32_t markerWidth = 0;   // effective marker area; 0 when unknown or wider than width
  std::int32_t markerHeight = 0;  // 0 when unknown or higher than height
};
Q_DECLARE_METATYPE(METADATE)

// Fills a METADATE from the engine's clip information: the rule of the
// metadata jobs; without the capture gamma it is the variant of the M01
// generation and the poster-frame query. Information that is not valid
// changes nothing; fields the information does not name keep their values.
void fillMetadataFromClipInfo(METADATE& metadata, const corvel::CLIP_INFO& info, bool withCaptureGamma);

// The EDL item data of a clip standing in an EDL or playlist.
struct EdlItemInfo {
  std::uint32_t handle = 0;        // frames added on both sides of the marks for export
  std::uint32_t inExtension = 0;   // transition extension before the mark-in
  std::uint32_t outExtension = 0;  // transition extension after the mark-out
  std::uint32_t viewHandle = 0;    // handle shown in the EDL table
  std::uint64_t exportIn = 0;      // frames from the clip start (clampEdlMarks)
  std::uint64_t exportOut = 0;
  std::uint32_t extra = 0;         // carried and copied, never interpreted
  corvel::CTimecode markIn;
  corvel::CTimecode markOut;
};

// Per-frame moire-alert levels (frame -> level), shared between readers.
using MoireLevelMap = QSharedPointer<const QMap<std::uint32_t, std::int32_t>>;

class CClipDataNotifier : public QObject {
  Q_OBJECT

 public:
  // Checksum verification states.
  enum : std::int32_t {
    CHECK_UNKNOWN = -1,   // not known yet, or a result file without this clip
    CHECK_NO_FILE = 0,    // no checksum file for the clip
    CHECK_MATCH = 1,
    CHECK_MISMATCH = 2,
  };

  explicit CClipDataNotifier(QObject* parent = nullptr);
  // A copy of `other` (no parent): the same engine handle, texts, records,
  // EDL data, thumbnail and flags. Checksum states of `other` that are not
  // cached (-1, 0) are read again and stored into both objects.
  explicit CClipDataNotifier(CClipDataNotifier* other);
  ~CClipDataNotifier() override;

  // ---- identity and state ----
  corvel::IClip* getIClip() const { return m_clip; }
  void setIClip(corvel::IClip* clip) { m_clip = clip; }
  QString clipPath() const { return m_path; }
  void setClipPath(const QString& path) { m_path = path; }
  QString fileName() const { return m_fileName; }
  void setFileName(const QString& name) { m_fileName = name; }
  QString clipName() const { return m_clipName; }
  void setClipName(const QString& name) { m_clipName = name; }
  QImage& thumbnail() { return m_thumbnail; }
  // Stores the address of the thumbnail image into the caller's holder.
  void thumbnailRef(QImage*& holder) { holder = &m_thumbnail; }
  bool isSelected() const { return m_selected; }
  void setSelected(bool value);
  std::uint32_t currentFrame() const { return m_currentFrame; }
  void setCurrentFrame(std::uint32_t frame) { m_currentFrame = frame; }
  bool hasClipError() const { return m_error; }
  void notifyClipError();
  bool isMetadataRequested() const { return m_metadataRequested; }
  bool isThumbnailRequested() const { return m_thumbnailRequested; }
  // 1 and 2 are cached; otherwise the result files are read again.
  std::int32_t md5State();
  void setMd5State(std::int32_t state) { m_md5State = state; }
  std::int32_t sumState();
  void setSumState(std::int32_t state) { m_sumState = state; }
  bool hasM01() const { return m_hasM01; }
  void setHasM01() { m_hasM01 = true; }
  // Read by the thumbnail thread while the EDL window sets it.
  std::int32_t timecodeSource() const { return m_timecodeSource.load(); }
  void setTimecodeSource(std::int32_t source) { m_timecodeSource.store(source); }
  bool thumbnailPending() const { return m_thumbnailPending; }
  // The picture shown for clips of bins and playlists (made on the GUI thread).
  const QPixmap& thumbnailPixmap() const { return m_thumbnailPixmap; }
  void setThumbnailPending(bool pending) { m_thumbnailPending = pending; }
  // The record of a source: the M01 record for 2 when the clip has one,
  // else the clip's own.
  METADATE& metadata(int source);
  void setMetadata(const METADATE& metadata) { m_metadata = metadata; }
  void setM01Metadata(const METADATE& metadata) { m_m01Metadata = metadata; }

  // ---- queries answered by the engine ----
  int getClipType() const;
  int clipKind() const;
  bool isChunkClip() const;
  bool isChunkSubClip() const;
  bool isSalvageClip() const;
  bool isSalvageState() const;
  bool isChunkOrSalvage(bool* other = nullptr) const;
  bool isK90Raw() const;
  bool isHelvoClip() const;
  bool isProRes() const;
  bool isRawClip() const;
  bool isSequenceClip() const;
  bool isProResDropFrame() const;
  bool isSequenceDropFrame() const;
  bool isRaw48() const;
  bool is24p() const;
  bool isHighFrameRate() const;
  QString formatName() const;
  QSize getResolution() const;
  int getResolutionType() const;
  int getResolutionClass() const;
  int getAudioChannelCount() const;
  int getPixelAspectType() const;
  int getFlipType() const;
  void getChunkList(std::vector<corvel::CHUNK_INFO>& list) const;
  int getTrimValue() const;
  bool exists() const;
  bool isMxfFile() const;

  // ---- timecodes and frame ranges (sources: 0 stored offsets, 1 own
  // metadata, 2 M01 metadata, 3 EDL marks) ----
  corvel::CTimecode getStartTimecode(int source);
  corvel::CTimecode getEndTimecode(int source);
  std::uint32_t getDuration(int source);
  corvel::CTimecode getInTimecode(int source, bool fallback);
  corvel::CTimecode getOutTimecode(int source, bool fallback);
  std::uint32_t getInFrame(int source);
  std::int32_t getOutFrame(int source);
  std::uint32_t getRangeFrames(int source);
  void setInFrame(std::uint32_t frame);
  void setOutFrame(std::int32_t frame);
  std::uint32_t getM01PosterFrame();

  // ---- EDL item data ----
  EdlItemInfo edlInfo() const { return m_edlInfo; }
  void setEdlInfo(const EdlItemInfo& info);
  std::uint32_t edlHandle() const { return m_edlInfo.handle; }
  void setEdlHandle(std::uint32_t handle) { m_edlInfo.handle = handle; }
  std::uint32_t edlViewHandle() const { return m_edlInfo.viewHandle; }
  void setEdlViewHandle(std::uint32_t handle) { m_edlInfo.viewHandle = handle; }
  void setEdlInExtension(std::uint32_t frames) { m_edlInfo.inExtension = frames; }
  void setEdlOutExtension(std::uint32_t frames) { m_edlInfo.outExtension = frames; }
  void setEdlMarkIn(const corvel::CTimecode& tc);
  void setEdlMarkOut(const corvel::CTimecode& tc);
  void clampEdlMarks();

  // ---- notifications ----
  void notifyClipMetaUpdate();
  void notifyClipThnUpdate();
  void updateList(const QItemSelection& selection, bool bSelect) { emit sigUpdateList(selection, bSelect); }
  void updateTable(const QItemSelection& selection, bool bSelect) { emit sigUpdateTable(selection, bSelect); }
  void updateText(const QItemSelection& selection, bool bSelect) { emit sigUpdateText(selection, bSelect); }
  void notifyMetadataUpdated(boost::shared_ptr<corvel::IClipMeta> clipMeta) { emit sigMetadataUpdated(clipMeta); }

  // ---- metadata edits and checks ----
  // Each writes one user item and flushes the clip's metadata; true when
  // both succeeded (then sigDataChanged announces "*" + item name and the
  // value read back). False, nothing written and no signal, without meta
  // or for a text over 999 characters (the description has no limit).
  bool setDescription(const QString& text);
  bool setCircle(const QString& text);
  bool setProject(const QString& text);
  bool setDirectorName(const QString& text);
  bool setDirectorOfPhotographyName(const QString& text);
  bool setProduction(const QString& text);
  bool setScene(const QString& text);
  bool setCut(const QString& text);
  bool setTake(const QString& text);
  bool setCameraIndex(const QString& text);
  bool setReel(const QString& text);
  bool setShot(const QString& text);
  bool setPixelAspectType(int type);
  bool setFlipType(int flipType);
  bool setPosterFrame(const corvel::CTimecode* timecode);
  bool setMarkIn(const corvel::CTimecode* timecode, bool commit);
  bool setMarkOut(const corvel::CTimecode* timecode, bool commit);
  QString getMetadataValue(const QString& name);
  DisplayMetaList getMetadataList(int group);
  int getMetadataItems(std::vector<std::wstring>* list);
  corvel::RESULT generateM01();
  int getMoireState();
  MoireLevelMap getFrameMetadata(bool refresh);
  bool moireChecked();
  void updateFrameMetadata(const std::function<bool(int)>& progress);
  QString colorSpaceText();

  // The fill of a METADATE from clip information without the capture gamma
  // (the variant the M01 generation and the poster-frame query use).
  static void parseAcquisitionMetadata(METADATE& metadata, const corvel::CLIP_INFO& info);
  // The level of a moire-alert text: "Low" 1, "Out of Range" 2, "Middle" 3,
  // "High" 4, any other non-empty text -1 (empty: 0, no level).
  static std::int32_t moireLevelFromText(const std::wstring& text);

 signals:
  void sigNotifyClipMetaUpdate();
  void sigNotifyClipThnUpdate();
  void signalSelect(bool);
  void sigMarkInChanged();
  void sigMarkOutChanged();
  void sigClipError();
  void sigM01Generated();
  void sigDataChanged(QString item, QString value);
  void sigUpdateList(QItemSelection selection, bool bSelect);
  void sigUpdateTable(QItemSelection selection, bool bSelect);
  void sigUpdateText(QItemSelection selection, bool bSelect);
  void sigUpdateEdlMarkIn(corvel::CTimecode ctIn);
  void sigUpdateEdlMarkOut(corvel::CTimecode ctOut);
  void sigMetadataUpdated(boost::shared_ptr<corvel::IClipMeta> clipMeta);
  void sigMoireAlertLevelsUpdated();

 public slots:
  void thumbReady(QImage img);
  void metadataReady(METADATE metadata, bool hasM01, METADATE m01);
  // Makes the pixmap of a picture rendered on another thread; runs on the
  // GUI thread (pixmaps exist only there).
  void setThumbnailPicture(QImage img);

 private:
  corvel::IClipMeta* meta() const;
  METADATE& storedRecord() { return m_hasM01 ? m_m01Metadata : m_metadata; }
  bool setUserItem(const QString& text, corvel::RESULT (corvel::IClipMeta::*set)(const wchar_t*),
                   const QString& itemName, bool limited);
  bool flushAndAnnounce(corvel::IClipMeta* meta, corvel::RESULT result, const QString& key, const QString& item);
  bool setMark(const corvel::CTimecode* timecode, bool commit, bool in);

  corvel::IClip* m_clip = nullptr;
  QString m_path;
  METADATE m_metadata;
  QImage m_thumbnail;
  bool m_selected = false;
  QString m_fileName;
  QString m_clipName;
  std::uint32_t m_currentFrame = 0;
  bool m_error = false;
  bool m_metadataRequested = false;
  bool m_thumbnailRequested = false;
  std::int32_t m_md5State = CHECK_UNKNOWN;
  std::int32_t m_sumState = CHECK_UNKNOWN;
  bool m_hasM01 = false;
  METADATE m_m01Metadata;
  std::atomic<std::int32_t> m_timecodeSource{0};
  bool m_thumbnailPending = false;
  EdlItemInfo m_edlInfo;
  QPixmap m_thumbnailPixmap;
  std::int32_t m_moireMaxLevel = 0;  // guarded by m_mutex
  std::mutex m_mutex;
  MoireLevelMap m_moireLevels;       // guarded by m_mutex
  bool m_moireChecked = false;       // guarded by m_mutex
};

// The verification state of one clip path from the checksum files beside it
// (md5 true: ".md5" and ".MD5Result", false: ".sum" and ".SUMResult").
int readChecksumResult(CClipDataNotifier* clip, const QString& path, bool md5);

// The checksum file (result false: ".md5" / ".sum") or the result file
// (result true: ".MD5Result" / ".SUMResult") of a clip path: the folder part
// up to the last "/", the name without its last extension, the file's
// extension. A file there whose name differs only in letter case is the
// one answered; otherwise the name as written here.
QString checksumFilePath(const QString& clipPath, bool md5, bool result);
