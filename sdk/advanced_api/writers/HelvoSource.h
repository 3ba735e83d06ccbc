// tavrin::HelvoSource: what the kit's driver writes a recording-codec MXF file
// from. The writer fills its buffers each frame; setupHelvoSourceMetadata
// (HelvoFormatTables.h) creates them and the header metadata.
#pragma once

#include "grvn/Driver.h"
#include "grvn/DriverMetadata.h"
#include "metadata/RepeatableUID.h"

#include <array>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace tavrin {

class HelvoSource : public GRVNSource {
 public:
  // `duration`: the job's frame count. The material-package UMID starts as a
  // new basic UMID of material type 15; the set-up replaces it.
  explicit HelvoSource(std::int64_t duration);

  std::shared_ptr<GRVNDefaultMetadata> getMetadata() override { return metadata_; }
  std::shared_ptr<MXFUIDGenerator> getUIDGenerator() override { return uidGenerator_; }
  // 131, the kind of the 0x206 essence.
  std::uint8_t getEssenceKind() override { return 131; }
  bool pokeXml() override { return pokeXml_; }
  // Advances the edit-unit position; false (and the position back to -1)
  // once it had reached the duration.
  bool nextEditUnit() override;
  std::array<std::uint8_t, 17> getSystemRecord() override { return systemRecord_; }
  GRVNPackageMetadata getPackageMetadata() override;
  GRVNPackageMetadata getPackageKLVMetadata() override { return packageKLV_; }
  // The picture goes out as AVC essence: getPictureBuffer answers null.
  std::shared_ptr<GRVNSourceBuffer> getPictureBuffer() override { return nullptr; }
  std::shared_ptr<GRVNSourceBuffer> getAVCPictureBuffer() override { return picture_; }
  // Sound buffer of a channel; null beyond the channels set up.
  std::shared_ptr<GRVNSourceBuffer> getSoundBuffer(std::uint32_t channel) override;
  std::shared_ptr<GRVNSourceBuffer> getDataBuffer() override { return data_; }

  // --- what the set-up and the writer use ---
  std::int64_t duration() const { return duration_; }
  std::int64_t editUnitPosition() const { return position_; }
  void setEditUnitPosition(std::int64_t position) { position_ = position; }
  const std::shared_ptr<GRVNDefaultBuffer>& pictureBuffer() const { return picture_; }
  void setPictureBuffer(std::shared_ptr<GRVNDefaultBuffer> b) { picture_ = std::move(b); }
  std::vector<std::shared_ptr<GRVNDefaultBuffer>>& soundBuffers() { return sounds_; }
  const std::shared_ptr<GRVNDefaultBuffer>& dataBuffer() const { return data_; }
  void setDataBuffer(std::shared_ptr<GRVNDefaultBuffer> b) { data_ = std::move(b); }
  void setMetadata(std::shared_ptr<GRVNDefaultMetadata> m) { metadata_ = std::move(m); }
  const UMID& materialPackageUMID() const { return materialPackageUMID_; }
  void setMaterialPackageUMID(const UMID& umid) { materialPackageUMID_ = umid; }
  void setUIDGenerator(std::shared_ptr<RepeatableUIDGenerator> g) { uidGenerator_ = std::move(g); }
  void setPokeXml(bool poke) { pokeXml_ = poke; }

 private:
  std::shared_ptr<GRVNDefaultBuffer> picture_;
  std::vector<std::shared_ptr<GRVNDefaultBuffer>> sounds_;
  std::shared_ptr<GRVNDefaultBuffer> data_;
  std::shared_ptr<GRVNDefaultMetadata> metadata_;
  std::shared_ptr<RepeatableUIDGenerator> uidGenerator_;
  GRVNPackageMetadata packageKLV_;
  std::array<std::uint8_t, 17> systemRecord_{};
  std::int64_t duration_;
  std::int64_t position_ = -1;
  UMID materialPackageUMID_;
  bool pokeXml_ = false;
};

}  // namespace tavrin
