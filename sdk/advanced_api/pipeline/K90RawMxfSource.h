// GRVNK90Source: the MXF kit source that feeds a partial rewrite of an MXF
// camera clip (the trim). It is named for K90 RAW clips and serves every
// clip kind the trim runs on; what differs by kind follows the essence
// format code the kit reports (518: the recording-codec essence; 522: the
// compressed RAW essence) and the clip's element keys, which the new file
// keeps.
//
// It reads the clip through the kit's random reader with itself as the
// handlers, builds the header metadata of the new file (duration, start time
// code, package UMIDs, last-modified date, optionally a new edit rate and
// time code), works out which edit units make up the range (backing up to a
// key frame for long-GOP essence with a variable-size index) and then hands
// the kit's driver one edit unit at a time: picture, sound and data
// elements, the system item's time stamp and package metadata.
//
// One thread uses a source at a time. Failures are util::assertion_failure
// exceptions naming the broken condition (or the kit's own).
#pragma once

#include <fendrel/Timecode.h>

#include "grvn/CameraUnitMetadata.h"
#include "grvn/Driver.h"
#include "grvn/DriverMetadata.h"
#include "grvn/Index.h"
#include "grvn/KLVHandlers.h"
#include "grvn/LensUnitMetadata.h"
#include "grvn/RandomReader.h"
#include "grvn/UserDefinedAcquisitionMetadata.h"

#include <array>
#include <cstdint>
#include <istream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class RepeatableUIDGenerator;

class GRVNK90Source : public GRVNSource,
                      public GRVNMetadataHandler,
                      public MXFIndexHandler,
                      public MXFSDTICPSystemHandler,
                      public MXFGCEssenceHandler {
 public:
  // The kit's defaults, except that each data element is given at least the
  // ANC data size the source measured in the clip (0 until measured), so
  // that a clip of constant-size edit units is rewritten with them.
  class SourceDriverConfiguration : public GRVNDefaultDriverConfiguration {
   public:
    std::uint32_t getANCDataSize() override;
    void SetSourceANCDataSize(std::uint32_t size) { m_ancDataSize = size; }

   private:
    std::uint32_t m_ancDataSize = 0;
  };

  // Over the clip's input stream (kept open for the source's life): the
  // range of frameCount frames from firstFrame, frameMode the FRAMEMODE of
  // the new file (0 keeps the clip's), regenMode how its time code is made
  // (1 converted to the new rate, 2 from 00:00:00:00, else kept). Throws
  // "readable stream" for a stream in a failed state.
  GRVNK90Source(std::shared_ptr<std::istream> input, std::uint64_t firstFrame, std::uint64_t frameCount,
                std::uint32_t frameMode, std::uint32_t regenMode);
  ~GRVNK90Source() override;
  GRVNK90Source(const GRVNK90Source&) = delete;
  GRVNK90Source& operator=(const GRVNK90Source&) = delete;

  // ---- GRVNSource
  std::shared_ptr<GRVNDefaultMetadata> getMetadata() override { return m_model; }
  std::shared_ptr<MXFUIDGenerator> getUIDGenerator() override;
  bool hasPackageKLVMetadata() override { return !m_packageItems.empty(); }
  // 0x87 for essence families 5 and 10, 0x84 for 11, 0x83 otherwise.
  std::uint8_t getEssenceKind() override;
  bool pokeXml() override { return m_pokeXml; }
  bool hasSystemItem() override { return true; }
  bool seekEditUnit(std::int64_t position) override;
  bool nextEditUnit() override;
  std::array<std::uint8_t, 17> getSystemRecord() override { return m_timeStamp; }
  GRVNPackageMetadata getPackageMetadata() override;
  GRVNPackageMetadata getPackageKLVMetadata() override { return m_packageItems; }
  std::shared_ptr<GRVNSourceBuffer> getSoundBuffer(std::uint32_t channel) override;
  std::shared_ptr<GRVNSourceBuffer> getRawPictureBuffer() override { return m_picture; }
  std::shared_ptr<GRVNSourceBuffer> getDataBuffer() override { return m_data; }
  GRVNElementKeys getElementKeys() override;
  // Parses the clip, builds the model, positions at the first edit unit.
  void Prepare() override;

  // True when the essence format is 518.
  bool IsRecordingCodecEssence() const;
  // For 518 (and 522 whose header carries the NRT document): reads the first
  // frame's acquisition metadata and renders the new file's NRT document
  // into the model (getNRTDescriptiveMetadata). Other clips keep theirs.
  void BuildNrtXml();
  std::shared_ptr<SourceDriverConfiguration> GetDriverConfiguration() const { return m_configuration; }

  // ---- handler callbacks of the kit's reader
  void model(const std::shared_ptr<MetadataRoot>& root) override;
  void startIndexTable() override;
  void indexSegment(const MXFIndexTableSegment& segment) override;
  void startSystemItem() override;
  void systemElement(const KLVKey& key, const std::uint8_t* data, std::size_t length) override;
  bool filter(const KLVKey& key) override;
  std::uint8_t* elementBuffer(const KLVKey& key, std::uint64_t length) override;
  void element(const KLVKey& key, const std::uint8_t* data, std::size_t length) override;
  void dataElement(const std::uint8_t* data, std::size_t length) override;

  // ---- state, for the node and the tests
  std::int64_t GetFirstPosition() const { return m_firstPosition; }
  std::int64_t GetUnitsToCopy() const { return m_unitsToCopy; }
  std::int64_t GetPosition() const { return m_position; }
  // Keys of the elements met while the header was read (a zero key for each
  // element of a system item).
  const std::vector<KLVKey>& RecordedElementKeys() const { return m_keys; }
  const std::shared_ptr<CameraUnitMetadata>& CameraSet() const { return m_camera; }

  // The SMPTE 12M time stamp bytes 1 to 4 of a BCD time address word
  // (hours << 24 | minutes << 16 | seconds << 8 | frames) under a
  // FRAMEMODE: above 30 frames per second the frame number is halved and an
  // odd frame sets bit 7 of the hours byte (50 fps) or of the seconds byte;
  // bit 6 of the frames byte is the drop-frame flag. Throws "valid timecode
  // tens" for tens that 12M cannot hold.
  static std::array<std::uint8_t, 4> Pack12M(std::uint32_t bcd, std::uint32_t frameMode);

 private:
  const MXFIndexEntry& LookupEntry(std::int64_t editUnit) const;
  void ComputeCopyPositions();
  void StartTimecodeFromTimeStamp();
  void ChangeFrameRate();
  void MeasureAncDataSize();

  std::shared_ptr<GRVNRandomReader> m_reader;
  std::uint64_t m_firstFrame;
  std::uint64_t m_frameCount;
  std::uint32_t m_frameMode;
  std::uint32_t m_regenMode;
  std::optional<corvel::CTimecode> m_counter;  // the new file's running time code
  std::shared_ptr<GRVNDefaultMetadata> m_model;
  std::shared_ptr<RepeatableUIDGenerator> m_uids;
  std::vector<MXFIndexTableSegment> m_segments;
  std::int64_t m_firstPosition = 0;
  std::int64_t m_unitsToCopy = -1;
  std::int64_t m_position = -1;
  bool m_pokeXml = true;
  std::vector<KLVKey> m_keys;

  std::shared_ptr<GRVNDefaultBuffer> m_picture;
  std::vector<std::shared_ptr<GRVNDefaultBuffer>> m_elements;
  std::shared_ptr<GRVNDefaultBuffer> m_data;
  std::size_t m_elementCounter = 0;

  std::shared_ptr<CameraUnitMetadata> m_camera;
  std::shared_ptr<LensUnitMetadata> m_lens;
  std::vector<std::shared_ptr<UserDefinedAcquisitionMetadata>> m_user;

  std::array<std::uint8_t, 17> m_timeStamp{};
  UMID m_packageUMID;
  std::wstring m_packageText;
  GRVNPackageMetadata m_packageItems;

  std::shared_ptr<SourceDriverConfiguration> m_configuration;
};
