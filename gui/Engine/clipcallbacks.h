// The answers of the clip and thumbnail generation threads (ClipManager):
// called on those threads; an implementation only emits a queued signal.
#pragma once

class CClipDataNotifier;
class QUuid;

class IClipCallback {
 public:
  virtual ~IClipCallback() = default;
  virtual void onClipReady(CClipDataNotifier* clip, const QUuid* operateId) = 0;
};

class IThumCallback {
 public:
  virtual ~IThumCallback() = default;
  virtual void onThumReady(CClipDataNotifier* clip, const QUuid* operateId) = 0;
};
