// A delivered frame as the caller sees it: a read-only view of one developed
// frame. It holds the frame's container, and through it the pooled buffer,
// for as long as the caller holds the view.
#pragma once

#include <fendrel/DeliverBuffer.h>
#include "playback/RawCtlMng.h"

namespace corvel {

class CRawCtlBufGui final : public IVideoDeliverBuffer {
 public:
  // container may be null (an empty view).
  explicit CRawCtlBufGui(RawCtlContPtr container);
  ~CRawCtlBufGui() override;

  const std::uint8_t* GetPicture() const override;
  std::uint32_t GetPictureSize() const override;
  std::int32_t GetFrameNumber() const override;
  std::int32_t GetClipIndex() const override;
  std::int32_t GetClipFrame() const override;
  std::uint32_t GetColorStamp() const override;
  std::int32_t GetStatus() const override;
  std::uint32_t GetWidth() const override;
  std::uint32_t GetHeight() const override;
  FLIP_TYPE GetFlipType() const override;
  std::uint32_t GetAnamorphic() const override;

 private:
  RawCtlContPtr m_container;
  CRawCtlBuf* m_buffer;  // the container's; null when it has none
};

}  // namespace corvel
