// The card index document "VANTORIX.xml" (root MediaProfile): the list of a
// card's materials, read for the structure scanner and the folder test.
// Never written.
//
// A material's uri is only trusted for two things: its folder's name, which
// must equal the search folder's last component exactly, and its file name,
// which is looked up inside the search folder (whatever its case on disk).
// Nothing else of the uri reaches a path, so a card cannot point outside the
// folder it is scanned for.
#pragma once

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include <xercesc/util/XercesDefs.hpp>

XERCES_CPP_NAMESPACE_BEGIN
class DOMElement;
XERCES_CPP_NAMESPACE_END

class CVantorixXml {
 public:
  // Materials of edit lists (type beginning "TL-EDL"); any other non-zero
  // mode selects the same.
  static constexpr unsigned kModeEditList = 1;
  // Materials of supported video (videoType beginning "K90RAW", "K70RAW",
  // "MPEG4Vesp" or "AVC", the last two with a supported size and a
  // progressive rate).
  static constexpr unsigned kModeVideo = 0;

  CVantorixXml() = default;
  CVantorixXml(const CVantorixXml&) = delete;
  CVantorixXml& operator=(const CVantorixXml&) = delete;

  // Clears list, reads the index at filePath and appends, in document order,
  // the full path of each selected material that lies in searchPath. True
  // when at least one entry was added; on a failure part-way the entries
  // added before it stay.
  bool GetList(unsigned mode, const std::wstring& filePath, const std::filesystem::path& searchPath,
               std::vector<std::wstring>& list);
  // True when the index at filePath lists at least one video material (mode
  // 0 rule) that lies in searchPath.
  bool IsSupportedFormat(const std::wstring& filePath, const std::filesystem::path& searchPath);

  // Codec type MXF_CODEC_VESP (9, MPEG4Vesp) or MXF_CODEC_AVC_INTRA (10,
  // AVC): videoType names a supported size and fps, when given, is not
  // interlaced (ends in "i").
  static bool CheckResolution(int codecType, const std::wstring& videoType, const std::wstring& fps);

 private:
  bool AddList(unsigned mode, const xercesc::DOMElement* pRoot, const std::filesystem::path& searchPath,
               std::vector<std::wstring>& list);
  bool CheckMxf(const xercesc::DOMElement* pRoot, const std::filesystem::path& searchPath);

  std::mutex m_mutex;
};
