// VespSource: what the kit's driver writes a studio-profile MXF file from.
// It answers as the recording-codec source does, except that the picture
// goes out as picture essence, the XML is never poked and the essence kind
// follows the metadata's essence format.
#pragma once

#include "writers/HelvoSource.h"

#include <cstdint>
#include <memory>

class VespSource : public tavrin::HelvoSource {
 public:
  using tavrin::HelvoSource::HelvoSource;

  // From the low byte of the essence format: 5 or 10 -> 135, 11 -> 132,
  // any other -> 131.
  std::uint8_t getEssenceKind() override;
  bool pokeXml() override { return false; }
  std::shared_ptr<GRVNSourceBuffer> getPictureBuffer() override { return pictureBuffer(); }
  std::shared_ptr<GRVNSourceBuffer> getAVCPictureBuffer() override { return nullptr; }
};
