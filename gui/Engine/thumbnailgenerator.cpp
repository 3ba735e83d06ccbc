/*
 * Gets clip pictures from the engine's image generator and hands them to the clips as thumbnails.
 * Each request gives the engine a proxy as its result record; on a final state the callback scales
 * a completed picture, and the proxy's queued signal takes it to the clip. The requesting side and
 * the worker share m_outstanding under m_proxyLock, and a callback handles a proxy only if it can
 * still erase it from there. Until setHost has succeeded, only salvage clips get a picture.
 */
#include "Engine/thumbnailgenerator.h"

#include "CommonUi/screenhelpers.h"
#include "Engine/cclipdatanotifier.h"

#include <fendrel/Host.h>
#include <fendrel/Image.h>

namespace {

const char* const kSalvageImage = ":/ombrelStyle/SalvageThn.png";

}  // namespace

ThumbnailGenerator::~ThumbnailGenerator() {
  // m_proxyLock stays free during the call because the completions it waits for take that lock,
  // and m_generator is cleared only afterwards because they release their images through it.
  if (m_generator != nullptr && m_host != nullptr) {
    // Cancels the waiting requests and joins the worker; their completions
    // arrive here (this object is still whole) before the call returns.
    m_host->DeleteImageGenerator(m_generator);
    m_generator = nullptr;
  }
  // Requests the engine never finished keep their proxies: drop them.
  std::set<ImageResultProxy*> left;
  {
    std::lock_guard<std::mutex> lock(m_proxyLock);
    left.swap(m_outstanding);
  }
  for (ImageResultProxy* proxy : left) proxy->deleteLater();
}

void ThumbnailGenerator::setHost(corvel::ILocalHost* host) {
  if (m_generator != nullptr || host == nullptr) return;
  corvel::IImageGenerator* generator = nullptr;
  // A failed creation leaves both members null, so a later call can try again.
  if (corvel::Failed(host->CreateImageGenerator(&generator)) || generator == nullptr) return;
  m_host = host;
  m_generator = generator;
  m_generator->SetSizeMode(kSizeMode);
  m_generator->SetListener(this);
}

void ThumbnailGenerator::requestThumbnail(CClipDataNotifier* clip, corvel::EDL_PARAM* param, std::uint32_t frame,
                                          bool urgent) {
  if (clip == nullptr) return;
  if (clip->isSalvageClip()) {
    commonui::initResources();  // the picture is the common widgets' resource
    clip->thumbReady(QImage(QString::fromLatin1(kSalvageImage)));
    return;
  }
  if (m_generator == nullptr) return;
  auto* proxy = new ImageResultProxy;
  connect(proxy, &ImageResultProxy::ready, clip, &CClipDataNotifier::thumbReady, Qt::QueuedConnection);
  {
    // Listed before CreateImage, since the worker may complete the request before that call
    // returns and the callback ignores a proxy it does not find.
    std::lock_guard<std::mutex> lock(m_proxyLock);
    m_outstanding.insert(proxy);
  }
  corvel::ImageRequest request{clip->getIClip(), frame, 4};
  const corvel::RESULT result =
      m_generator->CreateImage(&request, param, 1, urgent ? 1 : 0, 1, static_cast<corvel::CImageResult*>(proxy));
  if (corvel::Failed(result)) {
    // A refused request never completes: its proxy goes now and the clip
    // may ask again.
    {
      std::lock_guard<std::mutex> lock(m_proxyLock);
      m_outstanding.erase(proxy);
    }
    delete proxy;
    clip->setThumbnailPending(false);
  }
}

QImage ThumbnailGenerator::scaleThumbnail(const QImage& picture) {
  const qint64 width = picture.width();
  const qint64 height = picture.height();
  if (width <= 0 || height <= 0) return QImage();
  // Fits the width first, then the height if the result is too tall: 512 x 270 gives 256 x 135,
  // but 400 x 400 would give 256 x 256 and so becomes 135 x 135.
  qint64 w = kMaxWidth;
  qint64 h = height * kMaxWidth / width;
  if (h > kMaxHeight) {
    h = kMaxHeight;
    w = width * kMaxHeight / height;
  }
  return picture.scaled(static_cast<int>(w), static_cast<int>(h), Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

corvel::RESULT ThumbnailGenerator::NotifyStateChanged(corvel::CResult* result, std::uint32_t) {
  auto* proxy = dynamic_cast<ImageResultProxy*>(result);
  if (proxy == nullptr) return corvel::rc::OK;
  const corvel::CResult::RESULT_STATE state = proxy->GetState();
  if (state != corvel::CResult::RESULT_STATE_COMPLETED && state != corvel::CResult::RESULT_STATE_FAILED &&
      state != corvel::CResult::RESULT_STATE_CANCELLED) {
    return corvel::rc::OK;
  }
  {
    std::lock_guard<std::mutex> lock(m_proxyLock);
    if (m_outstanding.erase(proxy) == 0) return corvel::rc::OK;  // not ours, or already finished
  }
  if (state == corvel::CResult::RESULT_STATE_COMPLETED) {
    corvel::IImage* image = proxy->GetImage();
    if (image != nullptr) {
      corvel::IMAGE_BUFFER buffer;
      corvel::IMAGE_INFO info;
      if (corvel::Succeeded(image->GetBuffer(&buffer)) && corvel::Succeeded(image->GetImageInfo(&info))) {
        QImage thumbnail;
        if (info.width > 0 && info.height > 0) {
          // The buffer must hold every row the information names.
          const std::uint64_t needed = std::uint64_t{info.width} * info.height * 4U;
          // The width limit keeps the row length of width * 4 bytes within an int; with both
          // limits met, needed stays below 2^62 and cannot have wrapped.
          if (buffer.data != nullptr && info.width <= 0x7FFFFFFFU / 4U && info.height <= 0x7FFFFFFFU &&
              buffer.size >= needed) {
            // This image only borrows the engine's memory, and scaled() may return it unchanged
            // when it already has the target size, so the result must be detached before
            // ReleaseImage.
            const QImage picture(static_cast<const uchar*>(buffer.data), static_cast<int>(info.width),
                                 static_cast<int>(info.height), static_cast<qsizetype>(info.width) * 4,
                                 QImage::Format_RGB32);
            // A deep copy: the engine's buffer goes back with the image.
            thumbnail = scaleThumbnail(picture).copy();
            emit proxy->ready(thumbnail);
          }
        } else {
          emit proxy->ready(thumbnail);
        }
      }
      m_generator->ReleaseImage(image);
    }
  }
  // The proxy belongs to the thread that made it, so its deletion is posted there instead of being
  // done on the worker.
  proxy->deleteLater();
  return corvel::rc::OK;
}

corvel::RESULT ThumbnailGenerator::NotifyEvent(corvel::CResult*, std::uint32_t) { return corvel::rc::OK; }

corvel::RESULT ThumbnailGenerator::NotifyProgress(corvel::CResult*, std::uint32_t) { return corvel::rc::OK; }
