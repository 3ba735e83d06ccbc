// The clip object's writes to the clip's metadata, its lookups by item name,
// the M01 sidecar generation, the checksum result reading and the moire
// check.
#include "Engine/cclipdatanotifier.h"
#include "CommonUi/mainparts.h"

#include "Engine/Grading/cparameterCalc.h"
#include "capplog.h"

#include <fendrel/ResultCodes.h>

#include <platform/os/FileLookup.h>

#include <QDebug>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

// Item texts are handed over in buffers of 1000 wide characters with the
// terminator (the description excepted): a longer text is refused.
constexpr std::size_t kItemChars = 999;

}  // namespace

// Finishes a write whose setter has already run: `result` is that setter's code, and a failed one
// ends here with neither flush nor signal. The announced value is read back through
// getMetadataValue under `item`, so receivers get the text as the metadata lists it, not the text
// passed in.
bool CClipDataNotifier::flushAndAnnounce(corvel::IClipMeta* m, corvel::RESULT result, const QString& key,
                                         const QString& item) {
  if (corvel::Failed(result)) return false;
  if (corvel::Failed(m->Flush())) return false;
  emit sigDataChanged(key, getMetadataValue(item));
  return true;
}

// Shared path of the text setters, which pass the engine's setter as a member pointer. The
// announced key is the item name with a leading '*': "Scene" is looked up as "Scene" but announced
// as "*Scene".
bool CClipDataNotifier::setUserItem(const QString& text, corvel::RESULT (corvel::IClipMeta::*set)(const wchar_t*),
                                    const QString& itemName, bool limited) {
  corvel::IClipMeta* m = meta();
  if (m == nullptr) return false;
  const std::wstring value = text.toStdWString();
  // Measured on the wide string handed to the engine: 999 characters pass, 1000 are refused before
  // the metadata is touched.
  if (limited && value.size() > kItemChars) return false;
  return flushAndAnnounce(m, (m->*set)(value.c_str()), QLatin1Char('*') + itemName, itemName);
}

bool CClipDataNotifier::setDescription(const QString& text) {
  return setUserItem(text, &corvel::IClipMeta::SetDescription, QStringLiteral("Description"), false);
}
bool CClipDataNotifier::setCircle(const QString& text) {
  return setUserItem(text, &corvel::IClipMeta::SetCircle, QStringLiteral("Circle"), true);
}
bool CClipDataNotifier::setProject(const QString& text) {
  return setUserItem(text, &corvel::IClipMeta::SetProject, QStringLiteral("Project"), true);
}
bool CClipDataNotifier::setDirectorName(const QString& text) {
  return setUserItem(text, &corvel::IClipMeta::SetDirectorName, QStringLiteral("Director Name"), true);
}
bool CClipDataNotifier::setDirectorOfPhotographyName(const QString& text) {
  return setUserItem(text, &corvel::IClipMeta::SetDirectorOfPhotographyName,
                     QStringLiteral("Director of Photography Name"), true);
}
bool CClipDataNotifier::setProduction(const QString& text) {
  return setUserItem(text, &corvel::IClipMeta::SetProduction, QStringLiteral("Production"), true);
}
bool CClipDataNotifier::setScene(const QString& text) {
  return setUserItem(text, &corvel::IClipMeta::SetScene, QStringLiteral("Scene"), true);
}
bool CClipDataNotifier::setCut(const QString& text) {
  return setUserItem(text, &corvel::IClipMeta::SetCut, QStringLiteral("Cut"), true);
}
bool CClipDataNotifier::setTake(const QString& text) {
  return setUserItem(text, &corvel::IClipMeta::SetTake, QStringLiteral("Take"), true);
}
bool CClipDataNotifier::setCameraIndex(const QString& text) {
  return setUserItem(text, &corvel::IClipMeta::SetCameraIndex, QStringLiteral("Camera Index"), true);
}
bool CClipDataNotifier::setReel(const QString& text) {
  return setUserItem(text, &corvel::IClipMeta::SetReel, QStringLiteral("Reel"), true);
}
bool CClipDataNotifier::setShot(const QString& text) {
  return setUserItem(text, &corvel::IClipMeta::SetShot, QStringLiteral("Shot"), true);
}

// Writes two dependent items, the aspect ratio worked out from the resolution and the pixel aspect
// type. One flush covers both, and the two signals go out only after both setters and the flush
// have succeeded.
bool CClipDataNotifier::setPixelAspectType(int type) {
  corvel::IClipMeta* m = meta();
  if (m == nullptr) return false;
  struct Pair {
    std::uint16_t numerator;
    std::uint16_t denominator;
  };
  // Indexed by `type`; slot 0 only keeps index and type equal. Type 3 gives 13/10, a pixel ratio
  // of 1.3, and a type outside 1 to 7 takes the 1:1 pair of slot 1, so the array is not read past
  // its end.
  static const Pair kPairs[] = {{1, 1}, {1, 1}, {5, 4}, {13, 10}, {3, 2}, {33, 20}, {9, 5}, {2, 1}};
  const Pair pair = type >= 1 && type <= 7 ? kPairs[type] : kPairs[1];
  const QSize size = getResolution();
  if (corvel::Failed(m->SetAspectRatio(static_cast<std::uint16_t>(size.width()),
                                       static_cast<std::uint16_t>(size.height()), pair.numerator, pair.denominator)))
    return false;
  if (corvel::Failed(m->SetPixelAspect(static_cast<corvel::PIXEL_ASPECT>(type)))) return false;
  if (corvel::Failed(m->Flush())) return false;
  emit sigDataChanged(QStringLiteral("Pixel Aspect"), getMetadataValue(QStringLiteral("Pixel Aspect")));
  emit sigDataChanged(QStringLiteral("Aspect Ratio"), getMetadataValue(QStringLiteral("Aspect Ratio")));
  return true;
}

bool CClipDataNotifier::setFlipType(int flipType) {
  corvel::IClipMeta* m = meta();
  if (m == nullptr) return false;
  // Key and item name are the same here, without the '*' that setUserItem puts before its keys.
  const QString item = QStringLiteral("Flip");
  return flushAndAnnounce(m, m->SetFlipType(static_cast<corvel::FLIP_TYPE>(flipType)), item, item);
}

bool CClipDataNotifier::setPosterFrame(const corvel::CTimecode* timecode) {
  corvel::IClipMeta* m = meta();
  if (m == nullptr) return false;
  const QString item = QStringLiteral("Poster Frame");
  return flushAndAnnounce(m, m->SetIndexPicture(timecode), item, item);
}

// Asks for exactly OK where the other setters ask corvel::Failed. Without `commit` the flush is
// left out, yet the signal still goes out; it carries no value, so receivers have to read the mark
// themselves.
bool CClipDataNotifier::setMark(const corvel::CTimecode* timecode, bool commit, bool in) {
  corvel::IClipMeta* m = meta();
  if (m == nullptr) return false;
  if ((in ? m->SetMarkIn(timecode) : m->SetMarkOut(timecode)) != corvel::rc::OK) return false;
  if (commit && m->Flush() != corvel::rc::OK) return false;
  if (in) {
    emit sigMarkInChanged();
  } else {
    emit sigMarkOutChanged();
  }
  return true;
}

bool CClipDataNotifier::setMarkIn(const corvel::CTimecode* timecode, bool commit) {
  return setMark(timecode, commit, true);
}

bool CClipDataNotifier::setMarkOut(const corvel::CTimecode* timecode, bool commit) {
  return setMark(timecode, commit, false);
}

// The fallback to group 0 depends on group 1 being empty as a whole: a name missing from a
// non-empty group 1 is not searched for in group 0. An empty string can mean no metadata, no such
// item or an empty value.
QString CClipDataNotifier::getMetadataValue(const QString& name) {
  corvel::IClipMeta* m = meta();
  if (m == nullptr) return QString();
  DisplayMetaList rows;
  m->GetDisplayMeta(1, &rows);
  if (rows.empty()) m->GetDisplayMeta(0, &rows);
  const std::wstring* value = rows.Find(name.toStdWString());
  return value != nullptr ? QString::fromStdWString(*value) : QString();
}

// `group` runs one above the engine's numbering: 1 reads group 0, and 2 reads group 1 with the
// same fallback as getMetadataValue. Other values give an empty list.
DisplayMetaList CClipDataNotifier::getMetadataList(int group) {
  DisplayMetaList rows;
  corvel::IClipMeta* m = meta();
  if (m == nullptr) return rows;
  if (group == 1) {
    m->GetDisplayMeta(0, &rows);
  } else if (group == 2) {
    m->GetDisplayMeta(1, &rows);
    if (rows.empty()) m->GetDisplayMeta(0, &rows);
  }
  return rows;
}

int CClipDataNotifier::getMetadataItems(std::vector<std::wstring>* list) {
  corvel::IClipMeta* m = meta();
  if (m == nullptr || list == nullptr) return 0;
  m->GetMetaNameList(list);
  return static_cast<int>(list->size());
}

// Returns the generation's code when that step fails, otherwise the code of reading the clip info
// back.
corvel::RESULT CClipDataNotifier::generateM01() {
  corvel::IClipMeta* m = meta();
  if (m == nullptr) return corvel::rc::INVALID_CLIP;
  const corvel::RESULT generated = m->GenerateNrtXML();
  // A sidecar that could not be rewritten is still the old one (rewrites go
  // through a temporary file): the clip keeps its M01 state.
  if (generated != corvel::rc::OK) return generated;
  // The info is read again after the rewrite so that m_m01Metadata and m_hasM01 follow the new
  // sidecar. The signal comes last, when both are set, so a directly connected receiver sees the
  // new state.
  corvel::CLIP_INFO info;
  const corvel::RESULT read = m->GetClipInfo(1, &info);
  parseAcquisitionMetadata(m_m01Metadata, info);
  m_hasM01 = read == corvel::rc::OK;
  if (m_hasM01) emit sigM01Generated();
  return read;
}

namespace {

// The file called `name` in `folder` (empty: the current folder), found
// whatever the case of its name; empty when there is none.
QString findNoCase(const QString& folder, const QString& name) {
  const std::filesystem::path dir =
      folder.isEmpty() ? std::filesystem::path(".") : std::filesystem::path(QFile::encodeName(folder).toStdString());
  // Names cross into std::filesystem through encodeName and come back through decodeName; the two
  // must stay a pair, or names outside ASCII could come back changed.
  const std::filesystem::path found = platform::os::FindFileNoCase(dir, QFile::encodeName(name).toStdString());
  return found.empty() ? QString() : QFile::decodeName(QByteArray::fromStdString(found.string()));
}

}  // namespace

// Swaps the clip's extension for the checksum one: "/a/B001.mov" with `md5` and `result` set gives
// "/a/B001.MD5Result", and with `md5` alone "/a/B001.md5".
QString checksumFilePath(const QString& clipPath, bool md5, bool result) {
  // Without a slash lastIndexOf gives -1, so the folder becomes empty and the name is the whole
  // path.
  const qsizetype slash = clipPath.lastIndexOf(QLatin1Char('/'));
  const QString folder = clipPath.left(slash + 1);
  const QString name = clipPath.mid(slash + 1);
  // Searched in the name alone, so a dot in a folder does not cut the path: "/day.1/clip" keeps
  // the base "clip".
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  const QString base = dot < 0 ? name : name.left(dot);
  const QString fileName =
      base + (result ? (md5 ? QStringLiteral(".MD5Result") : QStringLiteral(".SUMResult"))
                     : (md5 ? QStringLiteral(".md5") : QStringLiteral(".sum")));
  const QString found = findNoCase(folder, fileName);
  // A path comes back even when there is no such file, in the default spelling; callers learn of
  // the absence when opening it fails.
  if (found.isEmpty()) return folder + fileName;
  // The lookup answers the folder as given ("." for none); keep the caller's.
  return folder + QFileInfo(found).fileName();
}

// The checksum file is tested first: without it the answer is CHECK_NO_FILE, whatever a result
// file says. A result file that is missing, empty or has no line for this clip gives
// CHECK_UNKNOWN.
int readChecksumResult(CClipDataNotifier* /*clip*/, const QString& path, bool md5) {
  {
    QFile checksum(checksumFilePath(path, md5, false));
    if (!checksum.open(QIODevice::ReadOnly)) return CClipDataNotifier::CHECK_NO_FILE;
  }
  QFile result(checksumFilePath(path, md5, true));
  if (!result.open(QIODevice::ReadOnly) || result.atEnd()) return CClipDataNotifier::CHECK_UNKNOWN;
  // The text expected before the '#', with two spaces ahead of the kind. For "/a/c.mov" and `md5`,
  // the line "/a/c.mov  MD5#1" gives CHECK_MATCH. Both sides are put in upper case, so letter case
  // does not matter.
  const QString wanted = (path + (md5 ? QLatin1String("  MD5") : QLatin1String("  SUM"))).toUpper();
  while (!result.atEnd()) {
    // Whole lines, however long the clip path.
    const QString line = QString::fromUtf8(result.readLine());
    // The last '#' is taken because the clip path may contain one itself.
    const qsizetype hash = line.lastIndexOf(QLatin1Char('#'));
    if (hash < 0) continue;
    if (line.left(hash).toUpper() != wanted) continue;
    bool ok = false;
    // trimmed() drops the line end that readLine keeps. Just the number 1 is a match; another
    // number or text that is no number is a mismatch, and the first line for this clip decides.
    const int n = line.mid(hash + 1).trimmed().toInt(&ok);
    return ok && n == 1 ? CClipDataNotifier::CHECK_MATCH : CClipDataNotifier::CHECK_MISMATCH;
  }
  return CClipDataNotifier::CHECK_UNKNOWN;
}

// The numbers are ranks that the callers compare with std::max, so "Out of Range" lies above "Low"
// and below "Middle". The comparison is exact, including case. Unknown text gives -1, which cannot
// raise a maximum that starts at 0.
std::int32_t CClipDataNotifier::moireLevelFromText(const std::wstring& text) {
  if (text.empty()) return 0;
  if (text == L"Low") return 1;
  if (text == L"Out of Range") return 2;
  if (text == L"Middle") return 3;
  if (text == L"High") return 4;
  return -1;
}

int CClipDataNotifier::getMoireState() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_moireMaxLevel;
}

bool CClipDataNotifier::moireChecked() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_moireChecked;
}

// The returned pointer shares its map with the cache. A refresh builds a new map and swaps the
// pointer, so a map handed out earlier is not altered by it. Without metadata, a refresh clears
// the cache and returns a null pointer, which callers must check.
MoireLevelMap CClipDataNotifier::getFrameMetadata(bool refresh) {
  if (!refresh) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_moireLevels;
  }
  corvel::IClipMeta* m = meta();
  if (m == nullptr) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_moireMaxLevel = 0;
    m_moireLevels.reset();
    return m_moireLevels;
  }
  // Reading and converting run without the lock, which is held just to store the result. "Low" at
  // frame 10 and "High" at frame 12 give the map {10: 1, 12: 4} and a maximum of 4.
  corvel::MOIRE_ALERT_LIST texts;
  m->GetMoireAlertList(&texts);
  auto levels = QSharedPointer<QMap<std::uint32_t, std::int32_t>>::create();
  std::int32_t highest = 0;
  for (const auto& [frame, text] : texts) {
    if (text.empty()) continue;
    const std::int32_t level = moireLevelFromText(text);
    levels->insert(frame, level);
    highest = std::max(highest, level);
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  m_moireMaxLevel = highest;
  m_moireLevels = levels;
  return m_moireLevels;
}

// Reads the alerts frame by frame so that `progress` can report and stop a long check. A failed
// read or a false from `progress` ends the loop, and the levels gathered so far are still stored.
void CClipDataNotifier::updateFrameMetadata(const std::function<bool(int)>& progress) {
  corvel::IClipMeta* m = meta();
  if (m == nullptr) return;
  corvel::CTimecode duration;
  if (corvel::Failed(m->GetDurationTimecode(&duration))) return;
  const std::uint32_t frames = duration.GetFrame();
  auto levels = QSharedPointer<QMap<std::uint32_t, std::int32_t>>::create();
  std::int32_t highest = 0;
  corvel::MOIRE_ALERT_READER* reader = nullptr;
  for (std::uint32_t i = 0; i < frames; ++i) {
    std::wstring text;
    // The first call creates the reader and also delivers frame 0's text; later calls advance that
    // same reader, so frames must be read in order without skipping.
    const corvel::RESULT r = i == 0 ? m->CreateMoireAlertReader(&reader, &text) : m->ReadNextMoireAlert(reader, &text);
    if (r != corvel::rc::OK) break;
    if (!text.empty()) {
      const std::int32_t level = moireLevelFromText(text);
      levels->insert(i, level);
      highest = std::max(highest, level);
    }
    // Receives the count of frames read, not the index: a run over 100 frames reports 1 to 100.
    if (progress && !progress(static_cast<int>(i + 1))) break;
  }
  // Reached from each way out of the loop, so the reader is released after an early stop too. It
  // is still null when the clip has no frames.
  if (reader != nullptr) m->DeleteMoireAlertReader(&reader);
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_moireMaxLevel = highest;
    m_moireLevels = levels;
    m_moireChecked = true;
  }
  // Emitted after the lock is released: a directly connected receiver that calls getFrameMetadata
  // or getMoireState would otherwise block on the mutex this thread holds.
  emit sigMoireAlertLevelsUpdated();
}

QString CClipDataNotifier::colorSpaceText() {
  corvel::IClipMeta* m = meta();
  if (m == nullptr) return QString();
  corvel::CLIP_INFO info;
  m->GetClipInfo(0, &info);
  const int codec = getClipType();
  QString text;
  // readMetaParams is called through the class, but only while a CParameterCalc instance is
  // registered; without one the text stays empty and is logged that way.
  if (commonui::MainPart<CParameterCalc>::get() != nullptr) {
    clipMetaText record;
    CParameterCalc::readMetaParams(record, &info, codec);
    text = record.materialColorSpace;
  }
  CAppLog::write(CAppLog::LOG_INFO, "cclipdatanotifieredit", __LINE__, "CClipDataNotifier::colorSpaceText",
                 "!!!COLORSPACE!!! %s", text.toUtf8().constData());
  return text;
}
