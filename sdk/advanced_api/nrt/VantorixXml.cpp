// Card index document: MediaProfile > ... > Contents > Material elements.
#include "nrt/VantorixXml.h"

#include <fendrel/Log.h>
#include "nrt/NrtReader.h"
#include "nrt/XMLParser.h"
#include "mxf/MxfCodec.h"
#include "platform/os/FileLookup.h"
#include "platform/os/Text.h"

#include <xercesc/dom/DOM.hpp>

#include <functional>
#include <optional>

namespace fs = std::filesystem;
using nrt_detail::FirstChildElement;
using nrt_detail::NextElement;
using nrt_detail::TagIs;
using xercesc::DOMElement;
using xercesc::DOMNodeList;

namespace {

bool StartsWith(const std::wstring& text, std::wstring_view prefix) { return text.starts_with(prefix); }

bool Contains(const std::wstring& text, std::wstring_view part) { return text.find(part) != std::wstring::npos; }

std::wstring AttrText(const DOMElement* element, const char16_t* name) {
  return corvel::XmlToWide(element->getAttribute(name));
}

// The search folder's last component; a trailing separator does not make it
// empty.
std::wstring LastComponent(const fs::path& folder) {
  fs::path name = folder.filename();
  if (name.empty() && folder.has_relative_path()) name = folder.parent_path().filename();
  return platform::os::Utf8ToWide(name.string());
}

// The uri rule: a material lies in the search folder when the name of the
// uri's own folder equals the search folder's last component exactly (a bare
// file name has no folder and never qualifies). Only the uri's file name is
// then used, looked up inside the search folder whatever its case on disk;
// an empty name, "." and ".." are refused.
std::optional<std::wstring> MaterialPath(std::wstring uri, const fs::path& searchPath) {
  // Card files may carry Windows separators.
  for (wchar_t& c : uri) {
    if (c == L'\\') c = L'/';
  }
  const std::size_t slash = uri.rfind(L'/');
  if (slash == std::wstring::npos) return std::nullopt;
  std::wstring_view parent(uri.data(), slash);
  while (!parent.empty() && parent.back() == L'/') parent.remove_suffix(1);
  const std::size_t parentSlash = parent.rfind(L'/');
  const std::wstring_view folder = parentSlash == std::wstring_view::npos ? parent : parent.substr(parentSlash + 1);
  if (folder.empty() || folder != LastComponent(searchPath)) return std::nullopt;

  const std::wstring name = uri.substr(slash + 1);
  if (name.empty() || name == L"." || name == L"..") return std::nullopt;
  const std::string utf8Name = platform::os::WideToUtf8(name);
  fs::path found = platform::os::FindFileNoCase(searchPath, utf8Name);
  if (found.empty()) found = searchPath / utf8Name;  // not on disk: the caller's file test decides
  return platform::os::Utf8ToWide(found.string());
}

// Mode 0: supported video by its videoType prefix, tried in this order.
bool IsSelectedVideo(const DOMElement* material) {
  const std::wstring videoType = AttrText(material, u"videoType");
  if (StartsWith(videoType, L"K90RAW")) return true;
  if (StartsWith(videoType, L"K70RAW")) return true;
  if (StartsWith(videoType, L"MPEG4Vesp")) {
    return CVantorixXml::CheckResolution(MXF_CODEC_VESP, videoType, AttrText(material, u"fps"));
  }
  if (StartsWith(videoType, L"AVC")) {
    return CVantorixXml::CheckResolution(MXF_CODEC_AVC_INTRA, videoType, AttrText(material, u"fps"));
  }
  return false;
}

bool IsSelected(unsigned mode, const DOMElement* material) {
  if (mode != CVantorixXml::kModeVideo) return StartsWith(AttrText(material, u"type"), L"TL-EDL");
  return IsSelectedVideo(material);
}

enum class WalkEnd { Done, WrongContents, UnknownNode, Stopped };

// Visits each Material child of the one Contents element below the root, in
// document order, until `visit` returns false. A child of another name ends
// the walk.
WalkEnd WalkMaterials(const DOMElement* root, const std::function<bool(const DOMElement*)>& visit) {
  DOMNodeList* contents = root->getElementsByTagName(u"Contents");
  if (contents == nullptr || contents->getLength() != 1) return WalkEnd::WrongContents;
  const auto* list = static_cast<const DOMElement*>(contents->item(0));
  for (const DOMElement* e = FirstChildElement(list); e != nullptr; e = NextElement(e)) {
    if (!TagIs(e, u"Material")) return WalkEnd::UnknownNode;
    if (!visit(e)) return WalkEnd::Stopped;
  }
  return WalkEnd::Done;
}

// Reads the index and hands its MediaProfile root to `walk`. `caller` names
// the operation in the log lines.
bool ReadIndex(const char* caller, const std::wstring& filePath,
               const std::function<bool(const DOMElement*)>& walk) {
  try {
    corvel::CXMLParser parser;
    if (!parser.Read(filePath.c_str(), false)) return false;
    const DOMElement* root = parser.GetRootElement();
    if (root == nullptr || root->getTagName() == nullptr) {
      CRV_LOG(1, "<%s> <pRootName == NULL>", caller);
      return false;
    }
    if (!TagIs(root, u"MediaProfile")) {
      CRV_LOG(1, "<%s> <MediaProfile node not exists>", caller);
      return false;
    }
    return walk(root);
  } catch (...) {
    CRV_LOG(1, "<%s> <exception>", caller);
    return false;
  }
}

}  // namespace

bool CVantorixXml::GetList(unsigned mode, const std::wstring& filePath, const fs::path& searchPath,
                           std::vector<std::wstring>& list) {
  if (filePath.empty() || searchPath.empty()) {
    CRV_LOG(1, "<CVantorixXml::GetList> <pFilePath || pSearchPath == NULL>");
    return false;
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  list.clear();
  return ReadIndex("CVantorixXml::GetList", filePath,
                   [&](const DOMElement* root) { return AddList(mode, root, searchPath, list); });
}

bool CVantorixXml::IsSupportedFormat(const std::wstring& filePath, const fs::path& searchPath) {
  if (filePath.empty() || searchPath.empty()) {
    CRV_LOG(1, "<CVantorixXml::IsSupportedFormat> <pFilePath || pSearchPath == NULL>");
    return false;
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  return ReadIndex("CVantorixXml::IsSupportedFormat", filePath,
                   [&](const DOMElement* root) { return CheckMxf(root, searchPath); });
}

bool CVantorixXml::AddList(unsigned mode, const DOMElement* pRoot, const fs::path& searchPath,
                           std::vector<std::wstring>& list) {
  bool added = false;
  try {
    const WalkEnd end = WalkMaterials(pRoot, [&](const DOMElement* material) {
      if (!IsSelected(mode, material)) return true;
      if (auto entry = MaterialPath(AttrText(material, u"uri"), searchPath)) {
        list.push_back(std::move(*entry));
        added = true;
      }
      return true;
    });
    if (end == WalkEnd::WrongContents) {
      CRV_LOG(1, "<CVantorixXml::AddList> <The Number of Contents Node isn't 1>");
      return false;
    }
    if (end == WalkEnd::UnknownNode) CRV_LOG(1, "<CVantorixXml::AddList> <unknown node exists>");
    return added;
  } catch (...) {
    CRV_LOG(1, "<CVantorixXml::AddList> <exception>");
    return added;
  }
}

bool CVantorixXml::CheckMxf(const DOMElement* pRoot, const fs::path& searchPath) {
  try {
    bool found = false;
    const WalkEnd end = WalkMaterials(pRoot, [&](const DOMElement* material) {
      found = IsSelectedVideo(material) && MaterialPath(AttrText(material, u"uri"), searchPath).has_value();
      return !found;
    });
    if (end == WalkEnd::WrongContents) {
      CRV_LOG(1, "<CVantorixXml::CheckMxf> <The Number of Contents Node isn't 1>");
      return false;
    }
    if (end == WalkEnd::UnknownNode) {
      CRV_LOG(1, "<CVantorixXml::CheckMxf> <unknown node exists>");
      return false;
    }
    return found;
  } catch (...) {
    CRV_LOG(1, "<CVantorixXml::CheckMxf> <exception>");
    return false;
  }
}

bool CVantorixXml::CheckResolution(int codecType, const std::wstring& videoType, const std::wstring& fps) {
  bool sized = false;
  if (codecType == MXF_CODEC_VESP) {
    sized = Contains(videoType, L"1920") && Contains(videoType, L"1080");
  } else if (codecType == MXF_CODEC_AVC_INTRA) {
    sized = (Contains(videoType, L"1920") && Contains(videoType, L"1080")) ||
            (Contains(videoType, L"2048") && Contains(videoType, L"1080")) ||
            (Contains(videoType, L"3840") && Contains(videoType, L"2160")) ||
            (Contains(videoType, L"4096") && Contains(videoType, L"2160"));
  } else {
    return false;
  }
  if (!sized) return false;
  // An interlaced rate ("59.94i") is not supported.
  return fps.empty() || fps.back() != L'i';
}
