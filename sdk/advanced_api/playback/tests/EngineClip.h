// An engine clip object over a RAW clip file, as the host makes it when it
// lists the clip: its metadata read, its rate set, available.
#pragma once

#include "host/ClipObject.h"
#include "mxf/MxfMeta.h"
#include "readers/K90RawNrtMeta.h"

#include "platform/os/PathText.h"

#include <cstdint>
#include <filesystem>
#include <memory>

inline std::unique_ptr<CClip> EngineClip(const std::filesystem::path& path,
                                         std::int32_t kind = corvel::CLIP_STATE_SINGLE,
                                         const std::filesystem::path& sidecar = {}) {
  using platform::os::WideFromPath;
  CMxfMeta mxf;
  mxf.ReadMeta(WideFromPath(path), 0);
  auto meta = std::make_unique<CK90RawNrtMeta>();
  meta->Read(corvel::METADATATYPE_MXF, WideFromPath(path), &mxf);
  MXFRational rate{0, 0};
  meta->GetMXFRational(rate);
  auto clip = std::make_unique<CClip>(WideFromPath(path), WideFromPath(sidecar), kind, nullptr);
  clip->SetNrtMeta(std::move(meta));
  clip->SetParameters(&rate);
  clip->SetAvailable();
  return clip;
}
