// The image generator: thumbnails and stills of clips, developed one frame at
// a time on the generator's own worker thread. Handed out by the local host
// (ILocalHost::CreateImageGenerator) and released through
// ILocalHost::DeleteImageGenerator.
//
//   corvel::IImageGenerator* g = nullptr;
//   host->CreateImageGenerator(&g);
//   g->SetSizeMode(5);                        // 512 x 270 RAW thumbnails
//   corvel::ImageRequest request{clip, frame, 4};
//   corvel::EDL_PARAM param{nullptr, 100, corvel::FLIP_TYPE_NORMAL};
//   corvel::CImageResult result;
//   g->CreateImage(&request, &param, 1, 0, 0, &result);   // waits
//   corvel::IImage* image = result.GetImage();            // null on failure
//   ... image->GetBuffer(&buffer) ...
//   g->ReleaseImage(image);
//   host->DeleteImageGenerator(g);
//
// Asynchronous requests return at once; the listener set with SetListener is
// called on the worker thread with each result that ends (state 6 completed
// with an image, 7 failed, 8 cancelled). A listener must not call the
// generator's create, cancel, suspend or resume operations from inside a
// notification. The caller owns the results and the colour settings a request
// points to; both must stay valid until the request has ended (or its cancel
// has returned).
#pragma once

#include "Base.h"
#include "EdlParam.h"
#include "FendrelExport.h"
#include "Image.h"
#include "Result.h"
#include "ResultCodes.h"
#include "Structure.h"

#include <cstdint>
#include <vector>

namespace corvel {

class IClip;

// One image to make: a frame of a clip.
struct ImageRequest {
  IClip* clip = nullptr;   // required
  std::uint32_t frame = 0; // frame index within the clip
  std::uint32_t tag = 0;   // kept with the request
};

class FENDREL_API IImageGenerator : public IBase {
 public:
  // Id 21: the generator, 0. Other ids: 0x82000001. Null out: 0x82000002.
  RESULT QueryInterface(std::int32_t id, void** out) override = 0;
  // Cancels every request, releases every image and stops the worker; returns
  // once a decode in progress has ended.
  ~IImageGenerator() override;

  // Queues one image; priority puts it ahead of every waiting request.
  // Synchronous (asynchronous 0): returns once the request has ended. 0;
  // 0x82000002 null result or clip; 0x82000010 the worker has ended.
  virtual RESULT CreateImage(const ImageRequest* request, const EDL_PARAM* param, std::int32_t kind,
                             std::uint8_t priority, std::uint8_t asynchronous, CImageResult* result) = 0;
  // Queues n images as one request; result i belongs to request i. 0;
  // 0x82000002 null result, empty or unequal vectors; 0x82000010.
  virtual RESULT CreateImageMulti(const std::vector<ImageRequest*>* requests, const std::vector<EDL_PARAM*>* params,
                                  std::int32_t kind, std::uint8_t priority, std::uint8_t asynchronous,
                                  CImageResultMulti* result) = 0;
  // 0; 0x82000002 null; 0x82000005 not an image of this generator.
  virtual RESULT ReleaseImage(IImage* image) = 0;
  // 0 when every image was found (and for an empty vector), else 0x82000005.
  virtual RESULT ReleaseImages(const std::vector<IImage*>* images) = 0;
  virtual RESULT ReleaseAllImages() = 0;
  // Cancels the entry reporting into result, queued or being made. 0;
  // 0x82000002 null.
  virtual RESULT CancelByResult(CResult* result) = 0;
  // Cancels every unfinished entry of the clip. 0; 0x82000002 null.
  virtual RESULT CancelByClip(IClip* clip) = 0;
  virtual RESULT CancelAll() = 0;
  // Returns once the decode in progress has ended and the worker holds. 0; 1
  // already suspended; 0x82000010 the worker has ended.
  virtual RESULT Suspend() = 0;
  // 0; 1 not suspended; 0x82000010 the worker has ended.
  virtual RESULT Resume() = 0;
  // Every image not yet released, oldest first. 0; 0x82000002 null.
  virtual RESULT GetImageAll(std::vector<IImage*>* images) = 0;
  virtual RESULT SetValue(std::int32_t value) = 0;
  // Requests waiting in the queue (not the one being served). 0; 0x82000002.
  virtual RESULT GetRemainQueueCount(std::int32_t* count) = 0;
  // Null: nobody is notified. 0.
  virtual RESULT SetListener(IStateListener* listener) = 0;
  virtual RESULT GetSizeMode(std::int32_t* mode) = 0;
  // 1, 2: 4096 x 2160; 3: 2048 x 1080; 4: 1024 x 540; 5: 512 x 270;
  // 6: 256 x 135 (RAW decodes). 0; 0x82000002 outside 1..6.
  virtual RESULT SetSizeMode(std::int32_t mode) = 0;
  // Called once by the host after creation. 0.
  virtual RESULT Initialize() = 0;
  // Cancels everything, releases every image and drops the listener. 0.
  virtual RESULT Reset() = 0;
};

}  // namespace corvel
