// A clip object on a fake engine clip.
#pragma once

#include "FakeEngine.h"

#include "Engine/cclipdatanotifier.h"

#include <QString>

#include <string>

// Points a clip object at a fake engine clip, sharing its path and name; clip is declared before
// object, so it is destroyed after it.
struct FakeClipObject {
  explicit FakeClipObject(const std::wstring& path = L"/media/card/A001C001.MXF") : clip(path) {
    object.setIClip(&clip);
    object.setClipPath(QString::fromStdWString(path));
    object.setFileName(QString::fromStdWString(clip.name));
  }
  fakes::FakeClipMeta& meta() { return *clip.meta; }

  fakes::FakeClip clip;
  CClipDataNotifier object;
};
