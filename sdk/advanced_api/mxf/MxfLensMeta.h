// CMxfLensMeta: the Cooke /i lens startup command of a clip, collected from
// the acquisition metadata of its first frames and joined as one hexadecimal
// text, and whether the clip carries Cooke inertial tracking data.
#pragma once

#include "grvn/KLVHandlers.h"
#include "grvn/MasterMetadata.h"
#include "grvn/RandomReader.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

// Each byte as two upper-case hexadecimal digits, no separators.
std::wstring BytesToHexString(const std::vector<std::uint8_t>& bytes);

class CMxfLensMeta {
 public:
  // Map keys of the startup-command parts (an extension part n of a part is
  // stored at the part's key + n).
  static constexpr int kLeaderKey = 0;
  static constexpr int kShadingKey = 256;
  static constexpr int kDistortionKey = 512;
  static constexpr int kInertialCalKey = 768;
  static constexpr int kTrailerKey = 65536;

  // Reads the header metadata and frame 0; then frames 1 to 31 when frame 0
  // carried startup-command parts, else frames 1 to 3 until one shows
  // inertial tracking data (never beyond the clip's duration). Failures while
  // opening and reading frame 0 stay inside; an essence that cannot be named
  // and failures reading later frames are thrown.
  explicit CMxfLensMeta(const std::wstring& path);
  ~CMxfLensMeta();
  CMxfLensMeta(const CMxfLensMeta&) = delete;
  CMxfLensMeta& operator=(const CMxfLensMeta&) = delete;

  // Opens the file and reads header metadata and frame 0. True when a data
  // element of frame 0 was parsed and the essence is K70 RAW, V-QRL or
  // GVX7100.
  bool Initialize(const std::wstring& path);

  // Callbacks of the handler.
  void model(const std::shared_ptr<MetadataRoot>& root);
  void dataElement(const std::uint8_t* data, std::size_t length);

  // The parts joined in ascending key order; empty when none was found.
  std::wstring GetStartupCommand() const;
  bool HasInertialData() const { return m_inertial; }
  bool HasParts() const { return m_hasParts; }
  const std::map<int, std::wstring>& GetParts() const { return m_parts; }
  // Frames whose essence was read (frame 0 included).
  int GetFramesRead() const { return m_framesRead; }

 private:
  void ReadFrame(std::int64_t frame);

  std::shared_ptr<GRVNMasterMetadata> m_metadata;
  bool m_ok = false;
  bool m_dataElement = false;
  std::wstring m_path;
  std::shared_ptr<GRVNRandomReader> m_reader;
  std::map<int, std::wstring> m_parts;
  bool m_hasParts = false;
  bool m_inertial = false;
  int m_framesRead = 0;
};

class CMxfLensMetaHandler : public GRVNMetadataHandler,
                            public virtual MXFMetadataModelHandler,
                            public MXFGCEssenceHandler {
 public:
  explicit CMxfLensMetaHandler(CMxfLensMeta* meta) : m_meta(meta) {}

  void model(const std::shared_ptr<MetadataRoot>& root) override;
  bool filter(const KLVKey& key) override;
  void dataElement(const std::uint8_t* data, std::size_t length) override;

 private:
  CMxfLensMeta* m_meta;
};
