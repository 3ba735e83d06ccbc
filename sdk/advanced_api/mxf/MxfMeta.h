// CMxfMeta: the engine's reader of one MXF file's header metadata and of the
// acquisition metadata of one frame of its essence. The MXF kit parses; a
// CMxfMetaHandler registered with the kit's random reader fills the object.
//
// The fields are the object's published state: the NRT metadata model, the
// players, the graph's nodes and the OpenEXR writer read them directly.
// One thread uses an object at a time; there is no lock.
#pragma once

#include "grvn/CameraUnitMetadata.h"
#include "grvn/Index.h"
#include "grvn/KLVHandlers.h"
#include "grvn/LensUnitMetadata.h"
#include "grvn/MasterMetadata.h"
#include "grvn/MetadataRoot.h"
#include "grvn/RandomReader.h"
#include "grvn/UserDefinedAcquisitionMetadata.h"
#include "mxf/MxfCodec.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CMxfMeta {
 public:
  CMxfMeta();
  ~CMxfMeta();
  CMxfMeta(const CMxfMeta&) = delete;
  CMxfMeta& operator=(const CMxfMeta&) = delete;

  // True when the file opens, its header metadata parses and its essence is
  // one of the supported formats. Never throws; holds no reader afterwards.
  bool IsSupportedFormat(const std::wstring& path);
  // Reads header metadata, index tables and the acquisition metadata of edit
  // unit `frame`; returns the codec code (0 when the file cannot be opened or
  // read). An essence that cannot be named, and a failure of the lens
  // reader, pass to the caller as exceptions.
  std::uint32_t ReadMeta(const std::wstring& path, std::int64_t frame);
  // Drops the current frame's acquisition metadata and reads that of edit
  // unit `frame` through the reader ReadMeta opened; false when there is no
  // such reader. Failures of the read are not caught.
  bool ReleaseMeta(std::int64_t frame);
  // The same operation under the name the players and nodes use.
  bool ReadFrameMeta(std::int64_t frame) { return ReleaseMeta(frame); }

  // Callbacks of the handler.
  void model(const std::shared_ptr<MetadataRoot>& root);
  void dataElement(const std::uint8_t* data, std::size_t length);

  // Picture test of the AVC (kind 10) and Vesp (kind 9) formats: the frame
  // size must be one the engine plays and the picture progressive.
  bool IsSupportedPicture(std::uint32_t kind) const;

  // The codec code of an essence format name.
  std::uint32_t CodecOfFormatName(const std::wstring& name) const;

  // --- published state ---
  std::shared_ptr<GRVNMasterMetadata> m_metadata;          // set when the header metadata parsed
  std::shared_ptr<CameraUnitMetadata> m_cameraMeta;        // camera-unit set of the current frame
  std::shared_ptr<LensUnitMetadata> m_lensMeta;            // lens-unit set of the current frame
  std::vector<std::shared_ptr<UserDefinedAcquisitionMetadata>> m_userMeta;  // in arrival order
  std::string m_nrtXml;                                    // NRT document carried in the file, bytes as read
  std::vector<MXFIndexTableSegment> m_indexSegments;       // at most one: the first variable-size segment
  bool m_status = false;                                   // last header or data-element callback succeeded
  bool m_essence = false;                                  // a data element of the current frame parsed
  std::wstring m_path;                                     // the file last passed in
  std::shared_ptr<GRVNRandomReader> m_reader;              // held by ReadMeta for ReleaseMeta
  std::wstring m_lensStartupCommand;                       // the lens reader's joined startup command
  bool m_lensInertial = false;                             // the lens reader saw inertial tracking data

 private:
  // Clears what one file's read leaves behind, so that an object reused for
  // another file never shows the previous file's values.
  void ClearFileState();
};

// The handler object the kit calls while parsing for a CMxfMeta. It does not
// own the CMxfMeta: the kit reader owns the handler and the CMxfMeta owns the
// reader.
class CMxfMetaHandler : public MXFStructureHandler,
                        public GRVNMetadataHandler,
                        public MXFIndexHandler,
                        public MXFGCEssenceHandler {
 public:
  explicit CMxfMetaHandler(CMxfMeta* meta) : m_meta(meta) {}

  // GRVNMetadataHandler
  void model(const std::shared_ptr<MetadataRoot>& root) override;
  std::shared_ptr<MXFMetadataModelHandler> nextModelHandler() override { return nullptr; }
  void xmlMetadata(const std::uint8_t* data, std::size_t length) override;
  // MXFIndexHandler
  void indexSegment(const MXFIndexTableSegment& segment) override;
  // MXFGCEssenceHandler
  bool filter(const KLVKey& key) override;
  void dataElement(const std::uint8_t* data, std::size_t length) override;

 private:
  CMxfMeta* m_meta;
};

// True for a generic-container data item key: 06 0E 2B 34 01 02 01 xx 0D 01
// 03 01 with item type 0x07 or 0x17.
bool IsDataItemKey(const KLVKey& key);
