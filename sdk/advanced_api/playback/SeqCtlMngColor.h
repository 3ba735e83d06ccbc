// CSeqColorConvMng: the colour stage of the image-sequence player. It is the
// compressed-video colour stage with the sequence's rules: DPX and OpenEXR
// frames that the read stage left packed are unpacked into their planes
// first; the colour source is always the play setting's own; formats 23 and
// 24 are float planes; marker levels stay as set up; the state slot is the
// base's (the owner's state the worker copies).
#pragma once

#include "playback/QuarroCtlMngColor.h"

class CSeqColorConvMng : public CQuarroColorConvMng {
 public:
  explicit CSeqColorConvMng(CRawCtlMng* owner, const COpenClLoader* openCl = nullptr);
  ~CSeqColorConvMng() override;
  std::int32_t GetState() override { return CRawCtlMng::GetState(); }
};
