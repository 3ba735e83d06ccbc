// Thumbnails of the clip browser: one engine image generator, one request a
// thumbnail. The engine completes each request on the generator's worker
// thread; the picture is scaled there to at most 256 x 135 and reaches the
// clip object through a queued signal.
#pragma once

#include <fendrel/ImageGenerator.h>
#include <fendrel/Result.h>
#include <fendrel/Structure.h>

#include <QImage>
#include <QObject>

#include <cstdint>
#include <mutex>
#include <set>

class CClipDataNotifier;

namespace corvel {
class ILocalHost;
}

// The result record of one image request; it announces the thumbnail.
class ImageResultProxy : public QObject, public corvel::CImageResult {
  Q_OBJECT

 public:
  ImageResultProxy() = default;

 signals:
  void ready(QImage img);
};

class ThumbnailGenerator : public QObject, public corvel::IStateListener {
  Q_OBJECT

 public:
  // Largest thumbnail.
  static constexpr int kMaxWidth = 256;
  static constexpr int kMaxHeight = 135;
  // The picture size the image generator is asked for (512 x 270).
  static constexpr std::int32_t kSizeMode = 5;

  ThumbnailGenerator() = default;
  // Deletes the image generator through the host: its worker is cancelled
  // and joined there, so no completion arrives afterwards.
  ~ThumbnailGenerator() override;

  // Creates the image generator (once; later calls do nothing).
  void setHost(corvel::ILocalHost* host);
  // Queues one thumbnail of the clip's frame; urgent requests go ahead of
  // the waiting ones. A salvaged clip gets the salvage picture at once.
  void requestThumbnail(CClipDataNotifier* clip, corvel::EDL_PARAM* param, std::uint32_t frame, bool urgent);

  // The thumbnail of a width x height picture (a null image for an empty
  // size): the target size keeps the aspect ratio within 256 x 135.
  static QImage scaleThumbnail(const QImage& picture);

  corvel::RESULT NotifyStateChanged(corvel::CResult* result, std::uint32_t value) override;
  corvel::RESULT NotifyEvent(corvel::CResult* result, std::uint32_t value) override;
  corvel::RESULT NotifyProgress(corvel::CResult* result, std::uint32_t value) override;

 private:
  corvel::ILocalHost* m_host = nullptr;
  corvel::IImageGenerator* m_generator = nullptr;
  // Proxies whose request the engine has not finished yet.
  std::mutex m_proxyLock;
  std::set<ImageResultProxy*> m_outstanding;
};
