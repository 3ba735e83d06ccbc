// SMIL clip lists (".SMI"): a smil document whose one par element lists the
// clips of a take or playlist by UMID. Read only.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include <xercesc/util/XercesDefs.hpp>

XERCES_CPP_NAMESPACE_BEGIN
class DOMElement;
XERCES_CPP_NAMESPACE_END

class CSmiXml {
 public:
  CSmiXml() = default;
  CSmiXml(const CSmiXml&) = delete;
  CSmiXml& operator=(const CSmiXml&) = delete;

  // Empties list, reads the SMIL file at filePath, sets listUmid to the
  // root's "umid" attribute (empty when absent) and appends the UMID texts
  // of the par element's ref entries, in document order. True when at least
  // one UMID was found; on a failure part-way the UMIDs appended before it
  // stay.
  bool GetUMIDList(const std::wstring& filePath, std::vector<std::wstring>& list, std::wstring& listUmid);
  // Appends the UMIDs referenced under the root's one par element: each ref
  // whose src begins "urn:smpte:umid:" gives the text after that prefix,
  // unchanged; other refs are skipped; an element of another name ends the
  // walk. True when at least one UMID was appended.
  bool AddUMIDList(const xercesc::DOMElement* pRoot, std::vector<std::wstring>& list);

 private:
  std::mutex m_mutex;
};
