// Any folder or card can be opened: the clip browser's tree shows the home
// folder and the mounted volumes; a folder outside the start folder and a
// freshly mounted volume are listed, and opening one lists its clips. A
// folder on the command line that does not exist is said in a message box.
// Each expansion of a node lists its sub-folders as they are on the disk.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardItem>
#include <QTreeView>

#include "ClipBrowser/cclipbrowser.h"
#include "ClipBrowser/cclipitem.h"
#include "Engine/cclipdatanotifier.h"
#include "GuiShots.h"
#include "QuillmarSession.h"
#include "SightTests.h"
#include "cmainwindow.h"

using guitest::QuillmarSession;

namespace {

// The tree's node of a folder, reached as a user does: from its top-level
// node, expanding one folder at a time.
QModelIndex nodeOf(CClipBrowser* browser, const QString& path) {
  CFolderTreeModel* model = browser->folderModel();
  QModelIndex best;
  qsizetype bestLength = -1;
  for (int row = 0; row < model->rowCount(); ++row) {
    const QModelIndex top = model->index(row, 0);
    const QString root = top.data(CClipBrowser::kPathRole).toString();
    const QString prefix = root.endsWith('/') ? root : root + '/';
    if ((root == path || path.startsWith(prefix)) && root.size() > bestLength) {
      best = top;
      bestLength = root.size();
    }
  }
  if (!best.isValid()) return {};
  QModelIndex node = best;
  while (node.data(CClipBrowser::kPathRole).toString() != path) {
    browser->folderTree()->expand(node);
    QCoreApplication::processEvents();
    QModelIndex next;
    for (int row = 0; row < model->rowCount(node); ++row) {
      const QModelIndex child = model->index(row, 0, node);
      const QString childPath = child.data(CClipBrowser::kPathRole).toString();
      if (!childPath.isEmpty() && (childPath == path || path.startsWith(childPath + '/'))) next = child;
    }
    if (!next.isValid()) return {};
    node = next;
  }
  return node;
}

// Opens the node as a click does and waits until the list shows the clip.
bool opensWithClip(CClipBrowser* browser, const QModelIndex& node, const QString& clipFile) {
  browser->folderTree()->setCurrentIndex(node);
  return QTest::qWaitFor(
      [&] {
        for (int row = 0; row < browser->clipModel()->rowCount(); ++row) {
          const CClipItem* item = browser->clipModel()->clipItem(row);
          if (item != nullptr && item->clip() != nullptr &&
              QFileInfo(item->clip()->clipPath()).fileName().compare(clipFile, Qt::CaseInsensitive) == 0)
            return true;
        }
        return false;
      },
      QuillmarSession::kDefaultWaitMs);
}

// A tmpfs mounted for the life of the object (where the system allows it).
class TemporaryMount {
 public:
  explicit TemporaryMount(const QString& point) : m_point(point) {
    QDir().mkpath(point);
    QProcess mount;
    mount.start(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                          QStringLiteral("size=64m"), QStringLiteral("quillmar-test"), point});
    m_mounted = mount.waitForFinished(20000) && mount.exitStatus() == QProcess::NormalExit && mount.exitCode() == 0;
    if (!m_mounted) m_error = QString::fromLocal8Bit(mount.readAllStandardError()).trimmed() + mount.errorString();
  }
  ~TemporaryMount() {
    if (m_mounted) QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), m_point});
  }
  TemporaryMount(const TemporaryMount&) = delete;
  TemporaryMount& operator=(const TemporaryMount&) = delete;
  bool mounted() const { return m_mounted; }
  QString error() const { return m_error; }

 private:
  QString m_point;
  bool m_mounted = false;
  QString m_error;
};

class FolderTreeTest : public guitest::TestCase {
  Q_OBJECT

 private slots:
  void homeAndVolumesAreListedAndOpen() {
    QuillmarSession app;
    // A folder outside the start folder, in the home folder.
    const QString other = app.home().path() + QStringLiteral("/other card/CLIPS");
    QVERIFY(QDir().mkpath(other));
    const QString clipFile = QFileInfo(app.clipPath()).fileName();
    QVERIFY(QFile::copy(app.clipPath(), other + QLatin1Char('/') + clipFile));
    QVERIFY2(app.start(), qPrintable(app.failure()));
    CClipBrowser* browser = app.window()->clipBrowser();
    CFolderTreeModel* model = browser->folderModel();
    QStringList roots;
    for (int row = 0; row < model->rowCount(); ++row)
      roots << model->item(row)->data(CClipBrowser::kPathRole).toString();
    QVERIFY2(roots.contains(QDir::cleanPath(QDir::homePath())), qPrintable(roots.join(',')));
    QVERIFY2(roots.contains(QStringLiteral("/")), qPrintable(roots.join(',')));
    // The start folder was found inside the home node, not added beside it.
    QVERIFY2(!roots.contains(app.clipFolder()), qPrintable(roots.join(',')));
    const QModelIndex node = nodeOf(browser, other);
    QVERIFY2(node.isValid(), qPrintable(other));
    QVERIFY(opensWithClip(browser, node, clipFile));
    QCOMPARE(browser->currentFolder(), other);
  }

  void aMountedVolumeIsListedAndOpens() {
    QuillmarSession app;
    const QString point = app.home().path() + QStringLiteral("/volume");
    TemporaryMount mount(point);
    if (!mount.mounted()) QSKIP(qPrintable(QStringLiteral("mounting is refused here: ") + mount.error()));
    const QString clipFile = QFileInfo(app.clipPath()).fileName();
    QVERIFY(QDir().mkpath(point + QStringLiteral("/CARD")));
    QVERIFY(QFile::copy(app.clipPath(), point + QStringLiteral("/CARD/") + clipFile));
    QVERIFY2(app.start(), qPrintable(app.failure()));
    CClipBrowser* browser = app.window()->clipBrowser();
    QStringList roots;
    for (int row = 0; row < browser->folderModel()->rowCount(); ++row)
      roots << browser->folderModel()->item(row)->data(CClipBrowser::kPathRole).toString();
    QVERIFY2(roots.contains(point), qPrintable(roots.join(',')));
    const QModelIndex node = nodeOf(browser, point + QStringLiteral("/CARD"));
    QVERIFY(node.isValid());
    QVERIFY(opensWithClip(browser, node, clipFile));
    app.shutDown();
  }

  void eachExpansionListsTheFoldersAsTheyAreNow() {
    QuillmarSession::Options options;
    options.openClip = false;
    QuillmarSession app(options);
    const QString shoot = app.home().path() + QStringLiteral("/shoot");
    for (const char* sub : {"day1/cam", "current", "leaf", "removed"})
      QVERIFY(QDir().mkpath(shoot + QLatin1Char('/') + QLatin1String(sub)));
    QVERIFY2(app.start(), qPrintable(app.failure()));
    CClipBrowser* browser = app.window()->clipBrowser();
    QTreeView* tree = browser->folderTree();
    CFolderTreeModel* model = browser->folderModel();
    const auto childNames = [model](const QModelIndex& node) {
      QStringList names;
      for (int row = 0; row < model->rowCount(node); ++row) names << model->index(row, 0, node).data().toString();
      return names;
    };
    const auto childNamed = [model](const QModelIndex& node, const QString& name) {
      for (int row = 0; row < model->rowCount(node); ++row) {
        if (model->index(row, 0, node).data().toString() == name) return model->index(row, 0, node);
      }
      return QModelIndex();
    };
    const QModelIndex node = nodeOf(browser, shoot);
    QVERIFY(node.isValid());
    tree->expand(node);
    QCOMPARE(childNames(node), (QStringList{"current", "day1", "leaf", "removed"}));
    // An open branch and the current folder, as a user leaves them.
    QVERIFY(nodeOf(browser, shoot + QStringLiteral("/day1/cam")).isValid());
    const QPersistentModelIndex day1 = childNamed(node, QStringLiteral("day1"));
    QVERIFY(tree->isExpanded(day1));
    tree->setCurrentIndex(childNamed(node, QStringLiteral("current")));
    QCOMPARE(browser->currentFolder(), shoot + QStringLiteral("/current"));
    // The leaf shows no expander: nothing is in it.
    QVERIFY(!model->hasChildren(childNamed(node, QStringLiteral("leaf"))));

    // Meanwhile, on the disk: a new folder, one inside the leaf, one gone,
    // and the current one gone too.
    QVERIFY(QDir().mkpath(shoot + QStringLiteral("/day2")));
    QVERIFY(QDir().mkpath(shoot + QStringLiteral("/leaf/takes")));
    QVERIFY(QDir(shoot + QStringLiteral("/removed")).removeRecursively());
    QVERIFY(QDir(shoot + QStringLiteral("/current")).removeRecursively());
    // Still open, the node shows what it listed.
    QCOMPARE(childNames(node), (QStringList{"current", "day1", "leaf", "removed"}));

    tree->collapse(node);
    tree->expand(node);
    QCoreApplication::processEvents();
    // The next expansion lists the folders as they are; the current folder
    // stays until the user leaves it, and the open branch stays open.
    QCOMPARE(childNames(node), (QStringList{"current", "day1", "day2", "leaf"}));
    QCOMPARE(browser->currentFolder(), shoot + QStringLiteral("/current"));
    QCOMPARE(tree->currentIndex(), childNamed(node, QStringLiteral("current")));
    QVERIFY(day1.isValid() && tree->isExpanded(day1));
    QCOMPARE(childNames(day1), QStringList{"cam"});
    const QModelIndex leaf = childNamed(node, QStringLiteral("leaf"));
    QVERIFY(model->hasChildren(leaf));
    tree->expand(leaf);
    QCOMPARE(childNames(leaf), QStringList{"takes"});
    // The new folders open as any other.
    QVERIFY(nodeOf(browser, shoot + QStringLiteral("/leaf/takes")).isValid());
    tree->setCurrentIndex(childNamed(node, QStringLiteral("day2")));
    QCOMPARE(browser->currentFolder(), shoot + QStringLiteral("/day2"));
    // Left, the gone folder goes at the next expansion.
    tree->collapse(node);
    tree->expand(node);
    QCOMPARE(childNames(node), (QStringList{"day1", "day2", "leaf"}));

    // A folder made inside a branch listed before and closed since is
    // reached when it is chosen (the browser's way to a folder given to it):
    // the branches open on it, listed as they are now.
    tree->collapse(day1);
    QVERIFY(QDir().mkpath(shoot + QStringLiteral("/day1/sound/roll2")));
    QVERIFY(browser->selectFolder(shoot + QStringLiteral("/day1/sound/roll2")));
    QCOMPARE(browser->currentFolder(), shoot + QStringLiteral("/day1/sound/roll2"));
    QVERIFY(tree->isExpanded(day1));
    QCOMPARE(childNames(day1), (QStringList{"cam", "sound"}));
    QCOMPARE(childNames(childNamed(day1, QStringLiteral("sound"))), QStringList{"roll2"});
  }

  void aMissingFolderIsSaid() {
    QuillmarSession::Options options;
    options.openClip = false;
    QuillmarSession app(options);
    QVERIFY(QDir(app.clipFolder()).removeRecursively());
    guitest::BoxHook boxes;
    boxes.push(guitest::BoxHook::Answer::Accept);
    QVERIFY2(app.start(), qPrintable(app.failure()));
    QCOMPARE(boxes.runs().size(), std::size_t(1));
    QCOMPARE(boxes.runs()[0].kind, QStringLiteral("warning"));
    QVERIFY2(boxes.runs()[0].text.contains(app.clipFolder()), qPrintable(boxes.runs()[0].text));
  }
};

}  // namespace

std::unique_ptr<QObject> makeFolderTreeTest() { return std::make_unique<FolderTreeTest>(); }

#include "FolderTreeTest.moc"
