// SMIL clip lists: smil > ... > par > ref src="urn:smpte:umid:<UMID>".
#include "nrt/SmiXml.h"

#include <fendrel/Log.h>
#include "nrt/NrtReader.h"
#include "nrt/XMLParser.h"

#include <xercesc/dom/DOM.hpp>

#include <string_view>

using nrt_detail::FirstChildElement;
using nrt_detail::NextElement;
using nrt_detail::TagIs;
using xercesc::DOMElement;
using xercesc::DOMNodeList;

namespace {
// Compared case-sensitively; its length is also what gets cut from a matching src.
constexpr std::wstring_view kUmidPrefix = L"urn:smpte:umid:";
}  // namespace

bool CSmiXml::GetUMIDList(const std::wstring& filePath, std::vector<std::wstring>& list, std::wstring& listUmid) {
  if (filePath.empty()) {
    CRV_LOG(1, "<CSmiXml::GetUMIDList> <filePath == NULL>");
    return false;
  }
  // Held for the whole read. AddUMIDList takes no lock itself, so it can be called below without
  // blocking on this non-recursive mutex. An empty path returns earlier and leaves both outputs
  // untouched.
  std::lock_guard<std::mutex> lock(m_mutex);
  list.clear();
  try {
    corvel::CXMLParser parser;
    if (!parser.Read(filePath.c_str(), false)) return false;
    const DOMElement* root = parser.GetRootElement();
    if (root == nullptr || root->getTagName() == nullptr) {
      CRV_LOG(1, "<CSmiXml::GetUMIDList> <pRootName == NULL>");
      return false;
    }
    if (!TagIs(root, u"smil")) {
      CRV_LOG(1, "<CSmiXml::GetUMIDList> <smil node not exists>");
      return false;
    }
    // Set only once the root has been accepted; on an earlier failure listUmid keeps its old value
    // while list is already empty.
    listUmid = corvel::XmlToWide(root->getAttribute(u"umid"));
    return AddUMIDList(root, list);
  } catch (...) {
    CRV_LOG(1, "<CSmiXml::GetUMIDList> <exception>");
    return false;
  }
}

bool CSmiXml::AddUMIDList(const DOMElement* pRoot, std::vector<std::wstring>& list) {
  if (pRoot == nullptr) return false;
  bool added = false;
  try {
    DOMNodeList* pars = pRoot->getElementsByTagName(u"par");
    // The search covers all depths below the root, so nested par elements count too. With none or
    // several, nothing is appended.
    if (pars == nullptr || pars->getLength() != 1) {
      CRV_LOG(1, "<CSmiXml::AddUMIDList> <The Number of par Node isn't 1>");
      return false;
    }
    const auto* par = static_cast<const DOMElement*>(pars->item(0));
    for (const DOMElement* e = FirstChildElement(par); e != nullptr; e = NextElement(e)) {
      if (!TagIs(e, u"ref")) {
        CRV_LOG(1, "<CSmiXml::AddUMIDList> <unknown node exists>");
        break;
      }
      const std::wstring src = corvel::XmlToWide(e->getAttribute(u"src"));
      if (!src.starts_with(kUmidPrefix)) continue;
      // "urn:smpte:umid:0A0B" loses its 15-character prefix and adds "0A0B".
      list.push_back(src.substr(kUmidPrefix.size()));
      added = true;
    }
    return added;
  } catch (...) {
    CRV_LOG(1, "<CSmiXml::AddUMIDList> <exception>");
    // UMIDs appended before the exception still make the call succeed.
    return added;
  }
}
