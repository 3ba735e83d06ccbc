// Playlists: Playlists.dat of 100 playlists x 1,000 items saved and loaded
// (goal under 1 s each), and showing a playlist of 1,000 items with a
// storyboard that only counts (goal under 100 ms).
#include "Engine/Playlist/playlistmanager.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Together 100,000 items in the store. The load benchmark also checks its result against
// kPlaylists.
constexpr int kPlaylists = 100;
constexpr int kItems = 1000;

// Points HOME at a temporary folder for the life of the object.
class BenchHome {
 public:
  // The old value is saved by the member initialiser before the body replaces it. Create this
  // object ahead of a PlaylistManager, so that the manager is built and destroyed while HOME still
  // points at the temporary folder.
  BenchHome() : m_old(qgetenv("HOME")) { qputenv("HOME", m_dir.path().toUtf8()); }
  ~BenchHome() { qputenv("HOME", m_old); }
  QString path() const { return m_dir.path(); }

 private:
  QTemporaryDir m_dir;
  QByteArray m_old;
};

class CountingStoryboard : public IPlaylistStoryboard {
 public:
  void initItemWidgets(int) override {}
  // Adds up over all calls, so one pass over the 1,000-item playlist adds 1,000. The other
  // overrides do nothing, which keeps widget work out of the timing.
  void showPlaylist(const QSharedPointer<Playlist>& playlist) override { shown += playlist->size(); }
  void clearItems() override {}
  void setPlaylistId(const QString&) override {}
  void selectItem(int) override {}
  void setCurrentItem(int) override {}
  void updatePlaylistItem(int, PlaylistItem*) override {}
  long long shown = 0;
};

// Each item spans 48 frames from frame k, two seconds at 24 frames a second. Reel and file names
// repeat every 100 items: k = 105 gives REEL5 and clip5.mxf, whatever the path says.
PlaylistItem sampleItem(const QString& path, int k) {
  PlaylistItem item;
  item.inPoint = corvel::CTimecode(static_cast<std::uint32_t>(k), corvel::FRAMEMODE_24);
  item.outPoint = corvel::CTimecode(static_cast<std::uint32_t>(k + 48), corvel::FRAMEMODE_24);
  item.path = path;
  item.edlData.reelName = QStringLiteral("REEL%1").arg(k % 100);
  item.edlData.fileName = QStringLiteral("clip%1.mxf").arg(k % 100);
  return item;
}

void fill(PlaylistManager& manager, const QString& folder) {
  for (int p = 0; p < kPlaylists; ++p) {
    const QString id = manager.slotAddPlaylist(QStringLiteral("0"), QStringLiteral("playlist %1").arg(p), QString());
    auto pl = manager.playlists.value(id);
    // Paths repeat after 500 items, so items 0 and 500 of a playlist share clip0.mxf. The files
    // themselves are not created here.
    for (int k = 0; k < kItems; ++k) pl->appendItem(sampleItem(folder + QStringLiteral("/clip%1.mxf").arg(k % 500), k));
  }
}

void BM_PlaylistsDatSave(benchmark::State& state) {
  BenchHome home;
  PlaylistManager manager;
  fill(manager, home.path());
  for (auto _ : state) manager.save2({}, QStringLiteral("0"));
  // Read after the timed loop, so it is the size left by the last save.
  state.counters["bytes"] = double(QFile(manager.playlistsFolder() + "Playlists.dat").size());
}
BENCHMARK(BM_PlaylistsDatSave)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PlaylistsDatLoad(benchmark::State& state) {
  BenchHome home;
  QString path;
  {
    // The inner scope destroys the writer before timing starts. Only the file and its path carry
    // over to the loads.
    PlaylistManager writer;
    fill(writer, home.path());
    writer.save2({}, QStringLiteral("0"));
    path = writer.playlistsFolder() + "Playlists.dat";
  }
  for (auto _ : state) {
    // A new manager each pass makes load2 start from an empty store. Its construction and
    // destruction are part of the measured time.
    PlaylistManager manager;
    manager.load2(path);
    if (manager.playlists.size() != kPlaylists) state.SkipWithError("the store did not load whole");
  }
}
BENCHMARK(BM_PlaylistsDatLoad)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ShowPlaylist1000(benchmark::State& state) {
  BenchHome home;
  PlaylistManager manager;
  CountingStoryboard storyboard;
  manager.setStoryboard(&storyboard);
  const QString id = manager.slotAddPlaylist(QStringLiteral("0"), QStringLiteral("p"), QString());
  auto pl = manager.playlists.value(id);
  for (int k = 0; k < kItems; ++k) {
    // Unlike in fill, every item has its own path. Even items get an empty file and odd ones none,
    // so 500 of the 1,000 paths exist when the playlist is shown.
    const QString path = home.path() + QStringLiteral("/clip%1.mxf").arg(k);
    QFile file(path);
    if (k % 2 == 0 && file.open(QIODevice::WriteOnly)) file.close();  // half of the files vanished
    pl->appendItem(sampleItem(path, k));
  }
  for (auto _ : state) manager.slotShowPlaylist(id);
  // A zero total means the storyboard never received any items, in which case the timing would say
  // nothing about showing them.
  if (storyboard.shown == 0) state.SkipWithError("nothing shown");
}
BENCHMARK(BM_ShowPlaylist1000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Set before QApplication, which picks its platform plugin on construction. This replaces any
  // value from the environment. HOME is left to the BenchHome object in each benchmark.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
