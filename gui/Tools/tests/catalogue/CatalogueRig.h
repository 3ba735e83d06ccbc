// The catalogue suites' engine: a local host whose image generators answer
// at once with a gradient (red rising left to right, green top to bottom,
// blue 128), counting every generator made and deleted and every request;
// and a fake folder tree whose clips are handed to the run as new clip
// objects over fake engine clips that the rig owns.
#pragma once

#include "FakeEngine.h"

#include "Engine/cclipdatanotifier.h"
#include "Tools/genpdfthread.h"

#include <fendrel/Image.h>
#include <fendrel/ImageGenerator.h>

#include <QDir>
#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace catalogue {

class GradientImage : public corvel::IImage {
 public:
  GradientImage(std::uint32_t w, std::uint32_t h) : width(w), height(h), pixels(std::size_t{w} * h) {
    for (std::uint32_t y = 0; y < h; ++y) {
      for (std::uint32_t x = 0; x < w; ++x) {
        const std::uint32_t r = w > 1 ? x * 255U / (w - 1U) : 0U;
        const std::uint32_t g = h > 1 ? y * 255U / (h - 1U) : 0U;
        pixels[std::size_t{y} * w + x] = 0xff000000U | (r << 16) | (g << 8) | 128U;
      }
    }
  }
  std::uint32_t width;
  std::uint32_t height;
  std::vector<std::uint32_t> pixels;

  corvel::RESULT QueryInterface(std::int32_t, void**) override { return corvel::rc::NOT_SUPPORTED; }
  corvel::RESULT GetBuffer(corvel::IMAGE_BUFFER* out) override {
    if (out == nullptr) return corvel::rc::INVALID_ARG;
    out->data = pixels.data();
    out->size = static_cast<std::uint32_t>(pixels.size() * 4U);
    out->pixelFormat = 4;
    return corvel::rc::OK;
  }
  corvel::RESULT GetImageInfo(corvel::IMAGE_INFO* out) override {
    if (out == nullptr) return corvel::rc::INVALID_ARG;
    out->bitsPerPixel = 32;
    out->width = width;
    out->height = height;
    return corvel::rc::OK;
  }
  corvel::RESULT Reserved3(std::int32_t) override { return corvel::rc::FAIL; }
  corvel::RESULT Reserved4(void*, std::uint32_t, std::int32_t) override { return corvel::rc::FAIL; }
  corvel::RESULT Reserved5() override { return corvel::rc::FAIL; }
  corvel::RESULT Clear() override { return corvel::rc::OK; }
  corvel::RESULT Reserved7(std::int32_t, std::int32_t) override { return corvel::rc::FAIL; }
  corvel::RESULT Reserved8(void*, std::int32_t, std::int32_t, std::int32_t) override { return corvel::rc::FAIL; }
  corvel::RESULT Reserved9(std::uint32_t, void*) override { return corvel::rc::FAIL; }
};

class CatalogueHost;

// One synchronous request at a time; its image lives until ReleaseAllImages.
class GradientGenerator : public corvel::IImageGenerator {
 public:
  explicit GradientGenerator(CatalogueHost& host) : m_host(host) {}
  ~GradientGenerator() override = default;

  corvel::RESULT QueryInterface(std::int32_t, void**) override { return corvel::rc::NOT_SUPPORTED; }
  corvel::RESULT CreateImage(const corvel::ImageRequest* request, const corvel::EDL_PARAM* param, std::int32_t kind,
                             std::uint8_t priority, std::uint8_t asynchronous, corvel::CImageResult* result) override;
  corvel::RESULT CreateImageMulti(const std::vector<corvel::ImageRequest*>*, const std::vector<corvel::EDL_PARAM*>*,
                                  std::int32_t, std::uint8_t, std::uint8_t, corvel::CImageResultMulti*) override {
    return corvel::rc::FAIL;
  }
  corvel::RESULT ReleaseImage(corvel::IImage*) override { return corvel::rc::FAIL; }
  corvel::RESULT ReleaseImages(const std::vector<corvel::IImage*>*) override { return corvel::rc::FAIL; }
  corvel::RESULT ReleaseAllImages() override {
    // Scribbles over the pixels first: a still still pointing at them shows.
    for (auto& image : m_images) std::fill(image->pixels.begin(), image->pixels.end(), 0xff00ff00U);
    m_images.clear();
    return corvel::rc::OK;
  }
  corvel::RESULT CancelByResult(corvel::CResult*) override { return corvel::rc::FAIL; }
  corvel::RESULT CancelByClip(corvel::IClip*) override { return corvel::rc::FAIL; }
  corvel::RESULT CancelAll() override { return corvel::rc::FAIL; }
  corvel::RESULT Suspend() override { return corvel::rc::FAIL; }
  corvel::RESULT Resume() override { return corvel::rc::FAIL; }
  corvel::RESULT GetImageAll(std::vector<corvel::IImage*>*) override { return corvel::rc::FAIL; }
  corvel::RESULT SetValue(std::int32_t) override { return corvel::rc::FAIL; }
  corvel::RESULT GetRemainQueueCount(std::int32_t*) override { return corvel::rc::FAIL; }
  corvel::RESULT SetListener(corvel::IStateListener*) override { return corvel::rc::OK; }
  corvel::RESULT GetSizeMode(std::int32_t*) override { return corvel::rc::FAIL; }
  corvel::RESULT SetSizeMode(std::int32_t) override { return corvel::rc::OK; }
  corvel::RESULT Initialize() override { return corvel::rc::OK; }
  corvel::RESULT Reset() override { return corvel::rc::OK; }

  std::vector<std::unique_ptr<GradientImage>> m_images;

 private:
  CatalogueHost& m_host;
};

class CatalogueHost : public fakes::FakeLocalHost {
 public:
  // Size of every picture; a frame listed in failFrames ends state 7.
  std::uint32_t width = 1920;
  std::uint32_t height = 1080;
  std::vector<std::uint32_t> failFrames;
  // Runs on the calling thread inside each request, with the clip's name.
  std::function<void(const std::wstring& clipName, std::uint32_t frame)> onRequest;

  std::atomic<int> created{0};
  std::atomic<int> deleted{0};
  std::atomic<int> requests{0};
  // "<clip name>@<frame>" per request, in order.
  std::vector<std::string> requestLog() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_requests;
  }
  void logRequest(std::string entry) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_requests.push_back(std::move(entry));
  }

  corvel::RESULT CreateImageGenerator(corvel::IImageGenerator** out) override {
    if (out == nullptr) return corvel::rc::INVALID_ARG;
    *out = new GradientGenerator(*this);
    ++created;
    return corvel::rc::OK;
  }
  corvel::RESULT DeleteImageGenerator(corvel::IImageGenerator* generator) override {
    delete generator;
    ++deleted;
    return corvel::rc::OK;
  }

 private:
  mutable std::mutex m_lock;
  std::vector<std::string> m_requests;
};

inline corvel::RESULT GradientGenerator::CreateImage(const corvel::ImageRequest* request, const corvel::EDL_PARAM*,
                                                     std::int32_t, std::uint8_t, std::uint8_t,
                                                     corvel::CImageResult* result) {
  if (request == nullptr || request->clip == nullptr || result == nullptr) return corvel::rc::INVALID_ARG;
  std::wstring name;
  request->clip->GetClipName(&name);
  ++m_host.requests;
  m_host.logRequest(fakes::Narrow(name) + "@" + std::to_string(request->frame));
  if (m_host.onRequest) m_host.onRequest(name, request->frame);
  for (const std::uint32_t frame : m_host.failFrames) {
    if (frame == request->frame) {
      result->SetState(corvel::CResult::RESULT_STATE_FAILED);
      return corvel::rc::OK;
    }
  }
  m_images.push_back(std::make_unique<GradientImage>(m_host.width, m_host.height));
  result->SetImage(m_images.back().get());
  result->SetImageSourceInfo(request->clip, request->frame);
  result->SetState(corvel::CResult::RESULT_STATE_COMPLETED);
  return corvel::rc::OK;
}

// A clip of the fake tree: its display rows, names, start and length.
struct ClipPlan {
  std::wstring name;
  std::vector<std::pair<std::wstring, std::wstring>> rows;  // (caption, value)
  std::uint32_t frames = 48;
  std::uint32_t startFrame = 0;
  bool salvaged = false;
};

// Folders on disk (so the folder walk finds them) and their clips; the
// source hands out new clip objects, as the engine's clip lists do.
class FakeTree {
 public:
  explicit FakeTree(const QString& card = QStringLiteral("Card")) {
    root = dir.path() + QLatin1Char('/') + card;
    QDir().mkpath(root);
  }

  QString addFolder(const QString& relative) {
    const QString path = root + QLatin1Char('/') + relative;
    QDir().mkpath(path);
    return path;
  }
  void addClip(const QString& folder, ClipPlan plan) {
    const std::wstring path = folder.toStdWString() + L"/" + plan.name + L".MXF";
    auto clip = std::make_unique<fakes::FakeClip>(path);
    clip->name = plan.name;
    if (plan.salvaged) clip->state = corvel::CLIP_STATE_INTERRUPTED;
    for (const auto& [caption, value] : plan.rows) {
      clip->meta->rows[0].Append(caption, value);
      clip->meta->metaNames.push_back(caption);
    }
    clip->meta->start = corvel::CTimecode(plan.startFrame, corvel::FRAMEMODE_24);
    clip->meta->duration = corvel::CTimecode(plan.frames, corvel::FRAMEMODE_24);
    std::lock_guard<std::mutex> lock(m_lock);
    m_clips[folder].push_back(std::move(clip));
  }

  // Folders asked for, in order.
  QStringList asked() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_asked;
  }
  // A folder whose listing throws.
  QString throwIn;

  QList<CClipDataNotifier*> clipsOf(const QString& folder) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_asked.append(folder);
    if (!throwIn.isEmpty() && folder == throwIn) throw std::runtime_error("listing failed");
    QList<CClipDataNotifier*> out;
    for (const auto& clip : m_clips[folder]) {
      auto* object = new CClipDataNotifier();
      object->setIClip(clip.get());
      object->setClipPath(QString::fromStdWString(clip->path));
      object->setClipName(QString::fromStdWString(clip->name));
      out.append(object);
    }
    return out;
  }

  // Installs this tree and the host as the catalogue's engine.
  void install(CatalogueHost& host) {
    PdfManager::setEngineOverride([this](const QString& folder) { return clipsOf(folder); }, &host);
  }

  QTemporaryDir dir;
  QString root;

 private:
  mutable std::mutex m_lock;
  std::map<QString, std::vector<std::unique_ptr<fakes::FakeClip>>> m_clips;
  QStringList m_asked;
};

// Clears the catalogue's engine when the test ends.
struct EngineOverrideGuard {
  ~EngineOverrideGuard() { PdfManager::clearEngineOverride(); }
};

}  // namespace catalogue
