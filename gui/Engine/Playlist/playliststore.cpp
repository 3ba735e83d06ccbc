// The playlist store of PlaylistManager: Playlists.dat (Qt data stream) and
// Playlists.xml with its parameter files.
#include "Engine/Playlist/playlistmanager.h"

#include "Engine/Grading/cbasetemplate.h"
#include "Engine/Grading/ccolorparamtemplate.h"
#include "capplog.h"

#include <platform/os/FileReplace.h>

#include <QBuffer>
#include <QDataStream>
#include <QDebug>
#include <QDir>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <filesystem>
#include <string_view>
#include <system_error>

namespace {

constexpr const char* kPlaylistStoreSource = "playliststore.cpp";
// Text that save2 puts at the head of Playlists.dat. Raise it together with kDatVersionNumber:
// with "5.2" here and 5.1 there, load2 would refuse the files that save2 has just written.
constexpr const char* kDatVersion = "5.1";
constexpr double kDatVersionNumber = 5.1;
// Larger stores are refused as damaged rather than read into memory.
constexpr qint64 kMaxStoreBytes = qint64(1) << 30;
// The fewest bytes each record can take; counts are checked against the
// bytes left with them.
constexpr qint64 kClipEntryBytes = 4 + 4;
// Three texts, each at least its 4-byte length, so 12 bytes.
constexpr qint64 kFolderBytes = 3 * 4;
// Five texts (id, parent id, name, recIn, EDL file name), then fps and the item count: 28 bytes
// for a playlist without items.
constexpr qint64 kPlaylistBytes = 5 * 4 + 4 + 4;
// Clip number, in and out texts, eight EDL texts, frame mode, flip, anamorphic and the one-byte
// haveParam flag: 4 + 8 + 32 + 12 + 1 = 57 bytes. The parameter blocks are left out because they
// follow only when the flag is set. A field added to the record belongs in this sum too.
constexpr qint64 kItemBytes = 4 + 2 * 4 + 8 * 4 + 4 + 4 + 4 + 1;

// A macro and not a function, so that __LINE__ gives the line of the call in the log.
#define PL_ERROR(function, ...) \
  CAppLog::write(CAppLog::LOG_ERROR, kPlaylistStoreSource, __LINE__, function, __VA_ARGS__)
// A store that cannot be opened: information only when it is not written
// yet (a first start).
#define PL_LOAD_FAILED(function, written) \
  CAppLog::write((written) ? CAppLog::LOG_ERROR : CAppLog::LOG_INFO, kPlaylistStoreSource, __LINE__, function, \
                 "Playlist Load Failed")

// Readers and writers must use the same stream version, since it decides how strings and byte
// arrays are laid out. Pinning it keeps the files independent of the Qt version the program is
// built with.
void prepare(QDataStream& stream) { stream.setVersion(QDataStream::Qt_6_4); }

// QDataStream keeps its first error until it is reset, so one check after several plain reads
// covers them all.
bool good(const QDataStream& stream) { return stream.status() == QDataStream::Ok; }

qint64 bytesLeft(const QDataStream& stream) { return stream.device()->bytesAvailable(); }

// The 32-bit length in front of a string or byte array must fit the bytes
// left (0xFFFFFFFF is the null value).
bool lengthFits(QDataStream& stream) {
  // Peeking leaves the position alone, so the following >> still reads the length itself.
  const QByteArray head = stream.device()->peek(4);
  if (head.size() != 4) {
    stream.setStatus(QDataStream::ReadPastEnd);
    return false;
  }
  // The length is big-endian, the stream's default order. The casts through quint8 stop bytes of
  // 0x80 and above from being sign-extended.
  const quint32 length = (quint32(quint8(head[0])) << 24) | (quint32(quint8(head[1])) << 16) |
                         (quint32(quint8(head[2])) << 8) | quint32(quint8(head[3]));
  // The 4 length bytes are still unread, hence the subtraction. With 12 bytes left, a length of 10
  // is refused because only 8 bytes follow it; without this check a damaged length could ask for a
  // huge allocation.
  if (length != 0xFFFFFFFFu && qint64(length) > bytesLeft(stream) - 4) {
    stream.setStatus(QDataStream::ReadCorruptData);
    return false;
  }
  return true;
}

// Does not read from a stream that has already failed, so callers can chain calls with || and
// leave plain >> reads before them unchecked. The null string passes.
bool readText(QDataStream& stream, QString& text) {
  if (!good(stream) || !lengthFits(stream)) return false;
  stream >> text;
  return good(stream);
}

// The same guard as readText, for the two blocks that load2 takes out of the file.
bool readBytes(QDataStream& stream, QByteArray& bytes) {
  if (!good(stream) || !lengthFits(stream)) return false;
  stream >> bytes;
  return good(stream);
}

// A count of records of at least minBytes each that the bytes left can hold.
bool readCount(QDataStream& stream, qint64 minBytes, qint32& count) {
  // A failed read is caught before the value is looked at.
  stream >> count;
  if (!good(stream)) return false;
  // Dividing the bytes left avoids an overflow that multiplying the count might cause. With 100
  // bytes left and 57 per item, a count of 1 passes and 2 is refused. This also bounds the loops
  // that run up to the count.
  if (count < 0 || qint64(count) > bytesLeft(stream) / minBytes) {
    stream.setStatus(QDataStream::ReadCorruptData);
    return false;
  }
  return true;
}

double seconds(const QElapsedTimer& timer) { return double(timer.nsecsElapsed()) / 1e9; }

// Goes through the replacing writer, and its false result is what both save methods log as a
// failed save. The view only borrows the bytes, so they must live until the call returns.
bool writeBytes(const QString& path, const QByteArray& bytes) {
  return platform::os::WriteFileReplacing(std::filesystem::path(QFile::encodeName(path).toStdString()),
                                          std::string_view(bytes.constData(), std::size_t(bytes.size())));
}

// Numbers the distinct non-empty paths in the order first met.
class ClipNumbers {
 public:
  // Numbers start at 1 and -1 stands for no path; readStore relies on this when it takes only
  // numbers above 0 as a clip. Asking for "b", "a", "b" gives 1, 2, 1. The next number comes from
  // the map's size, which works because entries are never removed.
  int number(const QString& path) {
    if (path.isEmpty()) return -1;
    auto it = m_byPath.constFind(path);
    if (it != m_byPath.constEnd()) return it.value();
    const int n = int(m_byPath.size()) + 1;
    m_byPath.insert(path, n);
    return n;
  }
  // path -> number in ascending path order.
  const QMap<QString, int>& byPath() const { return m_byPath; }

 private:
  QMap<QString, int> m_byPath;
};

// The order must match edlField, as both are used with the same index. srcIn and srcOut have to
// stay last: the XML code stops at 6 for items that have a clip. The texts are also the XML
// attribute names, so a changed one would no longer be found in existing files.
const QStringList& edlTexts() {
  static const QStringList names{"fileName", "reelName", "track", "edit", "speed", "transition", "srcIn", "srcOut"};
  return names;
}

// Lets the eight texts be handled in a loop. i must be 0 to 7 and is not checked; the pointer is
// valid only as long as data. Playlists.dat stores the texts in this order without names, so
// reordering the array changes the file format.
QString* edlField(EdlItemData& data, int i) {
  QString* fields[] = {&data.fileName, &data.reelName, &data.track,      &data.edit,
                       &data.speed,    &data.transition, &data.srcIn, &data.srcOut};
  return fields[i];
}

// The cast only shares the table above; the result is const again and nothing is written through
// it.
const QString* edlField(const EdlItemData& data, int i) { return edlField(const_cast<EdlItemData&>(data), i); }

// Collects a whole parse apart from the manager, so that load2 can drop it on an error without
// having changed any playlist.
struct LoadedStore {
  QList<FolderInfo> folders;
  QString lastFolderId;
  qint32 folderCount = 0;
  qint32 lastId = 1;
  QList<QSharedPointer<Playlist>> playlists;
  int maxItemCount = 0;
};

// Reads the two blocks; false (and a partial result to be dropped) when a
// value is missing or a count does not fit.
bool readStore(const QByteArray& clipBlock, const QByteArray& dataBlock, double version, LoadedStore& out) {
  // Clip number to path, the reverse of the map in ClipNumbers. If a number occurs twice, the
  // later path wins.
  QMap<qint32, QString> clips;
  {
    QDataStream s(clipBlock);
    prepare(s);
    qint32 n = 0;
    if (!readCount(s, kClipEntryBytes, n)) return false;
    for (qint32 i = 0; i < n; ++i) {
      qint32 number = 0;
      QString path;
      // Needs no check of its own: readText tests the stream before it reads.
      s >> number;
      if (!readText(s, path)) return false;
      clips.insert(number, path);
    }
  }
  QDataStream s(dataBlock);
  prepare(s);
  // The last folder id stands between the count and the folder records, and is there even when the
  // count is 0.
  if (!readCount(s, kFolderBytes, out.folderCount) || !readText(s, out.lastFolderId)) return false;
  for (qint32 i = 0; i < out.folderCount; ++i) {
    FolderInfo folder;
    if (!readText(s, folder.id) || !readText(s, folder.parentId) || !readText(s, folder.name)) return false;
    out.folders.append(folder);
  }
  qint32 playlistCount = 0;
  if (!readCount(s, kPlaylistBytes, playlistCount)) return false;
  // Stands between the count and the first record. If this read fails, the first readText notices
  // it, or the final check when there are no playlists.
  s >> out.lastId;
  for (qint32 p = 0; p < playlistCount; ++p) {
    QString id, parentId, name, recIn, orgEdl;
    if (!readText(s, id) || !readText(s, parentId) || !readText(s, name) || !readText(s, recIn) ||
        !readText(s, orgEdl))
      return false;
    auto playlist = QSharedPointer<Playlist>::create(id, parentId, name, recIn);
    playlist->orgEdlFileName = orgEdl;
    // Read through a qint32, so the width in the file does not depend on the type of the member.
    qint32 fps = 0;
    s >> fps;
    playlist->fps = fps;
    qint32 itemCount = 0;
    if (!readCount(s, kItemBytes, itemCount)) return false;
    for (qint32 k = 0; k < itemCount; ++k) {
      qint32 number = 0;
      QString in, outText;
      s >> number;
      if (!readText(s, in) || !readText(s, outText)) return false;
      EdlItemData edl;
      // Same index order as the loop in save2.
      for (int f = 0; f < 8; ++f) {
        if (!readText(s, *edlField(edl, f))) return false;
      }
      qint32 frameMode = 0, flip = 0;
      quint32 anamorphic = 0;
      bool haveParam = false;
      // Checked right away, because haveParam decides what the next bytes mean.
      s >> frameMode >> flip >> anamorphic >> haveParam;
      if (!good(s)) return false;
      edl.frameMode = frameMode;
      // Made in place: the item is not copied once more into the list.
      const auto made = QSharedPointer<PlaylistItem>::create();
      PlaylistItem& item = *made;
      // save2 writes -1 for an item without a path; its in and out texts are still read, to keep
      // the position, but not applied. A number missing from the clip table gives an empty path.
      if (number > 0) {
        item.setInOutText(in, outText);
        item.path = clips.value(number);
      }
      item.applyEdlData(edl);
      item.flip = static_cast<corvel::FLIP_TYPE>(flip);
      item.anamorphic = anamorphic;
      item.haveParam = haveParam;
      // Colour first, then cinema, as save2 writes them. The blocks carry no length here, so a
      // reader that takes too many or too few bytes shifts everything after it. The file's version
      // is passed on to both.
      if (haveParam) {
        CColorParamTemplate::readColorParam(s, item.colorParam, version);
        CCinemaTemplate::readCinemaParam(s, item.paramSettingData.cinema, version);
        if (!good(s)) return false;
      }
      playlist->items.append(made);
    }
    out.maxItemCount = std::max(out.maxItemCount, playlist->size());
    out.playlists.append(playlist);
  }
  // Catches a failed plain read that no later read has checked, such as lastId in a store without
  // playlists.
  return good(s);
}

}  // namespace

// Reads Playlists.dat in one go, checks its frame and version, parses it into a LoadedStore and
// only then changes the manager. Returns the folders, or an empty list on failure. Playlists
// already held are not cleared: those with the same id are replaced and the others stay.
QList<FolderInfo> PlaylistManager::load2(const QString& path) {
  QElapsedTimer timer;
  timer.start();
  const bool exists = QFileInfo::exists(path);
  QList<FolderInfo> folders;
  // Each return goes through here. A file that exists but was not loaded whole sets
  // m_keepDatBackup, which makes save2 copy it before writing over it; a missing file does not.
  auto finish = [&](bool whole) {
    if (!whole && exists) m_keepDatBackup = true;
    qDebug() << "PlaylistManager::load2 use:" << seconds(timer);
    return folders;
  };
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    PL_LOAD_FAILED("PlaylistManager::load2", exists);
    return finish(false);
  }
  // Tested before readAll, which would bring the whole file into memory.
  if (file.size() > kMaxStoreBytes) {
    PL_ERROR("PlaylistManager::load2", "Playlist data is damaged: %s", QFile::encodeName(path).constData());
    return finish(false);
  }
  const QByteArray content = file.readAll();
  file.close();
  QDataStream s(content);
  prepare(s);
  QString versionText;
  QByteArray clipBlock, dataBlock;
  // The frame is the version text and two length-prefixed blocks. The blocks can be taken out
  // without understanding them, so the version is judged before their content is parsed.
  const bool framed = readText(s, versionText) && readBytes(s, clipBlock) && readBytes(s, dataBlock);
  bool isNumber = false;
  // Text that is not a number counts as version 0, so it passes the test for newer files and
  // reaches the parameter readers as 0.
  double version = versionText.toDouble(&isNumber);
  if (!isNumber) version = 0;
  // A store of a higher version is refused, since its layout may differ. finish(false) still marks
  // it for a backup.
  if (framed && version > kDatVersionNumber) {
    PL_ERROR("PlaylistManager::load2", "Playlist data version mismatch [ver=%s]", versionText.toUtf8().constData());
    return finish(false);
  }
  LoadedStore store;
  if (!framed || !readStore(clipBlock, dataBlock, version, store)) {
    PL_ERROR("PlaylistManager::load2", "Playlist data is damaged: %s", QFile::encodeName(path).constData());
    return finish(false);
  }
  // Sent only if there are folders, unlike in load. An id that is not a number arrives as 0.
  if (store.folderCount > 0) emit sigSetLastFolderId(store.lastFolderId.toInt());
  lastId = store.lastId;
  for (const auto& playlist : store.playlists) playlists.insert(playlist->id, playlist);
  // Only ever grows here, so a bigger playlist from an earlier load still counts.
  maxItemCount = std::max(maxItemCount, store.maxItemCount);
  folders = store.folders;
  return finish(true);
}

// Writes the data block first, because clip numbers are handed out while the items are written,
// then the clip table, and joins them in the order load2 expects. Failures are only logged; the
// caller gets no result.
void PlaylistManager::save2(const QList<FolderInfo>& folders, const QString& lastFolderId) {
  QElapsedTimer timer;
  timer.start();
  const QString path = m_folder + QStringLiteral("Playlists.dat");
  if (m_keepDatBackup && QFileInfo::exists(path)) {
    const QString backup = path + QStringLiteral(".bak");
    // QFile::copy does not overwrite, so an older backup has to go first.
    QFile::remove(backup);
    // Without the backup nothing is written: the store stays as it is, and the flag stays set so
    // that the next save tries again.
    if (!QFile::copy(path, backup)) {
      PL_ERROR("PlaylistManager::save2", "Playlist Save Failed: cannot keep %s", QFile::encodeName(backup).constData());
      return;
    }
    CAppLog::write(CAppLog::LOG_WARN, kPlaylistStoreSource, __LINE__, "PlaylistManager::save2",
                   "Playlists.dat was not loaded whole; kept as %s", QFile::encodeName(backup).constData());
  }
  // Cleared once the copy is made, so that later saves do not replace the backup with a store
  // written by this method.
  m_keepDatBackup = false;

  ClipNumbers numbers;
  QByteArray dataBlock;
  {
    QDataStream s(&dataBlock, QIODevice::WriteOnly);
    prepare(s);
    s << qint32(folders.size()) << lastFolderId;
    for (const FolderInfo& folder : folders) s << folder.id << folder.parentId << folder.name;
    // Null playlists are included in this count, so each must also produce a record below.
    s << qint32(playlists.size()) << qint32(lastId);
    for (auto it = playlists.cbegin(); it != playlists.cend(); ++it) {
      const Playlist* pl = it.value().data();
      // The record has the usual fields with null texts, fps 0 and item count 0, so load2 reads it
      // back as a playlist without items.
      if (pl == nullptr) {
        // Keeps the count right: an empty record under the key.
        s << it.key() << QString() << QString() << QString() << QString() << qint32(0) << qint32(0);
        continue;
      }
      // The field order must match readStore. The id is the map key, and the qint32 casts fix the
      // width of the numbers.
      s << it.key() << pl->parentId << pl->name << pl->recIn << pl->orgEdlFileName << qint32(pl->fps)
        << qint32(pl->size());
      for (const auto& item : pl->items) {
        // number() gives -1 for an empty path; the in and out texts are written even then, because
        // the reader expects them in every item.
        s << qint32(numbers.number(item->path)) << item->inPointText() << item->outPointText();
        for (int f = 0; f < 8; ++f) s << *edlField(item->edlData, f);
        s << qint32(item->edlData.frameMode) << qint32(item->flip) << quint32(item->anamorphic) << item->haveParam;
        if (item->haveParam) {
          CColorParamTemplate::writeColorParam(s, item->colorParam);
          CCinemaTemplate::writeCinemaParam(s, item->paramSettingData.cinema);
        }
      }
    }
  }
  // Built only now, when the data block has given every path its number.
  QByteArray clipBlock;
  {
    QDataStream s(&clipBlock, QIODevice::WriteOnly);
    prepare(s);
    s << qint32(numbers.byPath().size());
    for (auto it = numbers.byPath().cbegin(); it != numbers.byPath().cend(); ++it) s << qint32(it.value()) << it.key();
  }
  QByteArray file;
  {
    QDataStream s(&file, QIODevice::WriteOnly);
    prepare(s);
    // Streaming a QByteArray puts its length in front, which readBytes checks on loading.
    s << QString::fromLatin1(kDatVersion) << clipBlock << dataBlock;
  }
  if (!writeBytes(path, file)) PL_ERROR("PlaylistManager::save2", "Playlist Save Failed");
  qDebug() << "PlaylistManager::save2 use:" << seconds(timer);
}

// Reads the XML store. Once the three sections are found it fills the manager directly as it goes,
// without the intermediate store that load2 uses. Returns an empty list if the file cannot be read
// or a section is missing.
QList<FolderInfo> PlaylistManager::load(const QString& path) {
  QElapsedTimer timer;
  timer.start();
  QList<FolderInfo> folders;
  auto finish = [&] {
    qDebug() << "PlaylistManager::load use:" << seconds(timer);
    return folders;
  };
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    PL_LOAD_FAILED("PlaylistManager::load", file.exists());
    return finish();
  }
  if (file.size() > kMaxStoreBytes) {
    PL_ERROR("PlaylistManager::load", "Playlist SetContent Failed");
    return finish();
  }
  QDomDocument doc;
  if (!doc.setContent(&file)) {
    PL_ERROR("PlaylistManager::load", "Playlist SetContent Failed");
    return finish();
  }
  file.close();
  // elementsByTagName looks at all descendants and item(0) takes the first; a missing section
  // becomes a null element, which the test below catches.
  const QDomElement root = doc.firstChildElement();
  const QDomElement foldersElement = root.elementsByTagName(QStringLiteral("Folders")).item(0).toElement();
  const QDomElement playlistsElement = root.elementsByTagName(QStringLiteral("Playlists")).item(0).toElement();
  const QDomElement clipsElement = root.elementsByTagName(QStringLiteral("Clips")).item(0).toElement();
  if (foldersElement.isNull() || playlistsElement.isNull() || clipsElement.isNull()) {
    PL_ERROR("PlaylistManager::load", "Invalid Playlist File");
    return finish();
  }
  // Sent even when there are no folders; a missing attribute gives 0.
  emit sigSetLastFolderId(foldersElement.attribute(QStringLiteral("lastId")).toInt());
  lastId = playlistsElement.attribute(QStringLiteral("lastId")).toInt();
  for (QDomElement e = foldersElement.firstChildElement(QStringLiteral("Folder")); !e.isNull();
       e = e.nextSiblingElement(QStringLiteral("Folder"))) {
    folders.append(FolderInfo{e.attribute(QStringLiteral("parentId")), e.attribute(QStringLiteral("id")),
                              e.attribute(QStringLiteral("name"))});
  }
  // Must be filled before the playlists are read, since their items name clips by number only.
  QMap<int, QString> clips;
  for (QDomElement e = clipsElement.firstChildElement(QStringLiteral("Clip")); !e.isNull();
       e = e.nextSiblingElement(QStringLiteral("Clip"))) {
    clips.insert(e.attribute(QStringLiteral("id")).toInt(), e.attribute(QStringLiteral("path")));
  }
  for (QDomElement p = playlistsElement.firstChildElement(QStringLiteral("Playlist")); !p.isNull();
       p = p.nextSiblingElement(QStringLiteral("Playlist"))) {
    auto playlist = QSharedPointer<Playlist>::create(p.attribute(QStringLiteral("id")), p.attribute(QStringLiteral("parentId")),
                                                     p.attribute(QStringLiteral("name")), p.attribute(QStringLiteral("recIn")));
    // The attribute is spelled this way in the file; save uses the same spelling, and the two must
    // stay equal.
    playlist->orgEdlFileName = p.attribute(QStringLiteral("orgEldFileName"));
    playlist->fps = p.attribute(QStringLiteral("fps")).toInt();
    for (QDomElement c = p.firstChildElement(QStringLiteral("Clip")); !c.isNull();
         c = c.nextSiblingElement(QStringLiteral("Clip"))) {
      PlaylistItem item;
      EdlItemData edl;
      // Only the six texts before srcIn and srcOut, which come from different attributes depending
      // on whether the item has a clip.
      for (int f = 0; f < 6; ++f) *edlField(edl, f) = c.attribute(edlTexts().at(f));
      edl.frameMode = c.attribute(QStringLiteral("frameMode")).toInt();
      const QString id = c.attribute(QStringLiteral("id"));
      // Save writes an id only for an item with a path. Without one, srcIn and srcOut have their
      // own attributes; with one, "in" and "out" serve both as the item's points and as the EDL
      // source texts.
      if (id.isEmpty()) {
        edl.srcIn = c.attribute(QStringLiteral("srcIn"));
        edl.srcOut = c.attribute(QStringLiteral("srcOut"));
      } else {
        item.setInOutText(c.attribute(QStringLiteral("in")), c.attribute(QStringLiteral("out")));
        item.path = clips.value(id.toInt());
        edl.srcIn = c.attribute(QStringLiteral("in"));
        edl.srcOut = c.attribute(QStringLiteral("out"));
      }
      item.applyEdlData(edl);
      item.flip = static_cast<corvel::FLIP_TYPE>(c.attribute(QStringLiteral("flip")).toInt());
      item.anamorphic = c.attribute(QStringLiteral("anamophic")).toUInt();
      item.haveParam = c.attribute(QStringLiteral("haveParam")).toInt() != 0;
      // The parameters lie in two files of their own, whose paths save stored in these attributes.
      if (item.haveParam) {
        CCinemaTemplate cinema(nullptr);
        cinema.loadFile(c.attribute(QStringLiteral("cinemaTemplate")), &item.paramSettingData.cinema);
        CColorParamTemplate colour(nullptr);
        colour.loadFile(c.attribute(QStringLiteral("colorParam")), &item.colorParam);
      }
      playlist->appendItem(item);
    }
    maxItemCount = std::max(maxItemCount, playlist->size());
    playlists.insert(playlist->id, playlist);
  }
  return finish();
}

// Works in four steps: parameter files under temporary names, Playlists.xml, renaming, then
// clearing the folder. Each failure returns before the clearing, so no old file is removed for a
// store that is incomplete. The last step deletes whatever the new store does not name, subfolders
// included, so m_folder must not hold anything else worth keeping.
void PlaylistManager::save(QList<FolderInfo> folders, QString strLasetParentId) {
  QElapsedTimer timer;
  timer.start();
  auto finish = [&] { qDebug() << "PlaylistManager::save use:" << seconds(timer); };
  const QString xmlPath = m_folder + QStringLiteral("Playlists.xml");
  QDomDocument doc;
  // Gives the document its root element; the sections are appended to it.
  doc.setContent(QByteArrayLiteral("<PlaylistData/>"));
  QDomElement root = doc.documentElement();
  root.setAttribute(QStringLiteral("ver"), QStringLiteral("3.2"));
  QDomElement foldersElement = doc.createElement(QStringLiteral("Folders"));
  foldersElement.setAttribute(QStringLiteral("lastId"), strLasetParentId);
  for (const FolderInfo& folder : folders) {
    QDomElement e = doc.createElement(QStringLiteral("Folder"));
    e.setAttribute(QStringLiteral("id"), folder.id);
    e.setAttribute(QStringLiteral("parentId"), folder.parentId);
    e.setAttribute(QStringLiteral("name"), folder.name);
    foldersElement.appendChild(e);
  }
  root.appendChild(foldersElement);

  // The parameter files go first under temporary names; they replace their
  // targets only once Playlists.xml is written.
  QSet<QString> named{QStringLiteral("Playlists.xml"), QStringLiteral("Playlists.dat.bak")};
  QList<QPair<QString, QString>> staged;  // temporary path, final path
  // Used when saving stops before the renaming; at that point only temporary files have been made
  // for the parameters.
  auto dropStaged = [&] {
    for (const auto& entry : staged) QFile::remove(entry.first);
  };
  ClipNumbers numbers;
  QDomElement playlistsElement = doc.createElement(QStringLiteral("Playlists"));
  playlistsElement.setAttribute(QStringLiteral("lastId"), lastId);
  for (auto it = playlists.cbegin(); it != playlists.cend(); ++it) {
    const Playlist* pl = it.value().data();
    // Can simply be skipped, as the XML holds no count that has to agree.
    if (pl == nullptr) continue;
    QDomElement pe = doc.createElement(QStringLiteral("Playlist"));
    pe.setAttribute(QStringLiteral("id"), it.key());
    pe.setAttribute(QStringLiteral("parentId"), pl->parentId);
    pe.setAttribute(QStringLiteral("name"), pl->name);
    pe.setAttribute(QStringLiteral("recIn"), pl->recIn);
    pe.setAttribute(QStringLiteral("orgEldFileName"), pl->orgEdlFileName);
    pe.setAttribute(QStringLiteral("fps"), pl->fps);
    for (int k = 0; k < pl->size(); ++k) {
      const PlaylistItem& item = *pl->items.at(k);
      QDomElement c = doc.createElement(QStringLiteral("Clip"));
      // The presence of "id" is how load tells the two kinds of item apart, so an item without a
      // path must not get one.
      if (item.path.isEmpty()) {
        for (int f = 0; f < 8; ++f) c.setAttribute(edlTexts().at(f), *edlField(item.edlData, f));
        c.setAttribute(QStringLiteral("frameMode"), item.edlData.frameMode);
      } else {
        c.setAttribute(QStringLiteral("id"), numbers.number(item.path));
        const QString in = item.inPointText();
        const QString out = item.outPointText();
        // Leaving out an empty text loses nothing: load gets an empty string for a missing
        // attribute.
        if (!in.isEmpty()) c.setAttribute(QStringLiteral("in"), in);
        if (!out.isEmpty()) c.setAttribute(QStringLiteral("out"), out);
        for (int f = 0; f < 6; ++f) c.setAttribute(edlTexts().at(f), *edlField(item.edlData, f));
      }
      c.setAttribute(QStringLiteral("flip"), int(item.flip));
      c.setAttribute(QStringLiteral("anamophic"), item.anamorphic);
      c.setAttribute(QStringLiteral("haveParam"), item.haveParam ? 1 : 0);
      if (item.haveParam) {
        // A playlist id read from a store could name other folders: its
        // separators never reach the file name.
        QString fileId = it.key();
        fileId.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QLatin1Char('\\'), QLatin1Char('_'));
        // The item index keeps the names within a playlist apart: id 7 and the third item give
        // "7_2_ColorParam.xml". No separator is added after m_folder, so it must already end in
        // one.
        const QString base = QStringLiteral("%1%2_%3_").arg(m_folder, fileId, QString::number(k));
        const QString colourPath = base + QStringLiteral("ColorParam.xml");
        const QString cinemaPath = base + QStringLiteral("CinemaTemplate.xml");
        const QString colourTemp = colourPath + QStringLiteral(".saving");
        const QString cinemaTemp = cinemaPath + QStringLiteral(".saving");
        CColorParamTemplate colour(nullptr);
        CCinemaTemplate cinema(nullptr);
        // Both files are attempted before the results are tested, and each success is staged at
        // once, so dropStaged also removes the one that worked when the other failed.
        const bool colourDone = colour.saveFile(colourTemp, &item.colorParam);
        if (colourDone) staged.append({colourTemp, colourPath});
        const bool cinemaDone = cinema.saveFile(cinemaTemp, &item.paramSettingData.cinema);
        if (cinemaDone) staged.append({cinemaTemp, cinemaPath});
        if (!colourDone || !cinemaDone) {
          PL_ERROR("PlaylistManager::save", "Playlist Save Failed");
          dropStaged();
          return finish();
        }
        // Bare file names, because the clearing loop compares them with entry.fileName().
        named.insert(QFileInfo(colourPath).fileName());
        named.insert(QFileInfo(cinemaPath).fileName());
        // The final path and not the temporary one, since the file will have been renamed by the
        // time the store is loaded.
        c.setAttribute(QStringLiteral("colorParam"), colourPath);
        c.setAttribute(QStringLiteral("cinemaTemplate"), cinemaPath);
      }
      pe.appendChild(c);
    }
    playlistsElement.appendChild(pe);
  }
  root.appendChild(playlistsElement);
  // Comes after the playlists, as the numbers are handed out while their items are written.
  QDomElement clipsElement = doc.createElement(QStringLiteral("Clips"));
  for (auto it = numbers.byPath().cbegin(); it != numbers.byPath().cend(); ++it) {
    QDomElement e = doc.createElement(QStringLiteral("Clip"));
    e.setAttribute(QStringLiteral("id"), it.value());
    e.setAttribute(QStringLiteral("path"), it.key());
    clipsElement.appendChild(e);
  }
  root.appendChild(clipsElement);

  // Until this succeeds no parameter file has been replaced, so on failure dropping the temporary
  // ones is enough.
  if (!writeBytes(xmlPath, doc.toByteArray(4))) {
    PL_ERROR("PlaylistManager::save", "Playlist Save Failed");
    dropStaged();
    return finish();
  }
  bool moved = true;
  // Renaming replaces an existing target. The error_code overload reports a failure without
  // throwing, and the loop goes on so that the other files still reach their places.
  for (const auto& entry : staged) {
    std::error_code error;
    std::filesystem::rename(QFile::encodeName(entry.first).toStdString(), QFile::encodeName(entry.second).toStdString(),
                            error);
    if (error) {
      moved = false;
      QFile::remove(entry.first);
    }
  }
  if (!moved) {
    // The new store names files that are not all there: keep the rest.
    PL_ERROR("PlaylistManager::save", "Playlist Save Failed");
    return finish();
  }
  // Only now go the files the new store does not name, Playlists.dat with them.
  const QFileInfoList entries = QDir(m_folder).entryInfoList(
      QDir::Dirs | QDir::Files | QDir::Drives | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  for (const QFileInfo& entry : entries) {
    if (named.contains(entry.fileName())) continue;
    // isDir() follows links, so the link test comes first: a link to a folder is removed itself
    // and the folder behind it is left alone.
    if (entry.isSymLink() || !entry.isDir()) {
      QFile::remove(entry.absoluteFilePath());
    } else {
      removeFolderContents(entry.absoluteFilePath(), true);
    }
  }
  finish();
}

// Deletes everything below path, and the folder too if removeFolder is set. Returns false if the
// path is refused or anything could not be removed, but goes on with the remaining entries in that
// case.
bool PlaylistManager::removeFolderContents(const QString& path, bool removeFolder) {
  if (path.isEmpty()) return false;
  const QFileInfo info(path);
  // Cleaning resolves ".." first, so "/a/.." is recognised as "/". The canonical comparisons below
  // also catch the root or home folder when it is reached through a link.
  const QString absolute = QDir::cleanPath(info.absoluteFilePath());
  const QString home = QDir::cleanPath(QDir::homePath());
  if (absolute == QStringLiteral("/") || absolute == home ||
      (info.exists() && QFileInfo(info.canonicalFilePath()) == QFileInfo(QDir(home).canonicalPath())) ||
      info.canonicalFilePath() == QStringLiteral("/"))
    return false;
  if (info.isSymLink()) {
    // A link is never followed: it is removed only with the folder itself.
    return removeFolder ? QFile::remove(absolute) : false;
  }
  // Also ends here for a path that does not exist.
  if (!info.isDir()) return false;
  bool ok = true;
  const QFileInfoList entries = QDir(absolute).entryInfoList(
      QDir::Dirs | QDir::Files | QDir::Drives | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  for (const QFileInfo& entry : entries) {
    if (entry.isSymLink() || !entry.isDir()) {
      // The removal stands left of &&, so it runs even when an earlier entry has failed; the other
      // way round, the first failure would stop all further deleting.
      ok = QFile::remove(entry.absoluteFilePath()) && ok;
    } else {
      ok = removeFolderContents(entry.absoluteFilePath(), true) && ok;
    }
  }
  // rmdir removes only an empty folder, so it also fails if an entry above was left behind.
  if (removeFolder) ok = QDir().rmdir(absolute) && ok;
  return ok;
}
