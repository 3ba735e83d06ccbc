// ASC Color Decision List documents: a ".cdl" file (root ColorDecisionList)
// or a ".ccc" file (root ColorCorrectionCollection), read into and written
// from a corvel::ColorCorrection.
//
// The RAW development object runs one fresh CExportXML per request; its
// ReadAscCdl / WriteAscCdl map the outcome to result codes through
// ReadAscCdlFile / WriteAscCdlFile below. The XML platform must have been
// initialised (CXMLParser::OneTimeInitialize).
//
// Reading: element names are compared exactly (no prefix, no namespace
// check), so a default namespace declaration does not matter; a prefixed
// element is not one of ours. A ".cdl" is read from its first ColorDecision
// child (descriptions may come first); a ".ccc" from the ColorCorrection
// children of its root. A read either loads the whole document or leaves the
// record exactly as it was; values the document does not give keep theirs.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <xercesc/util/XercesDefs.hpp>

#include <fendrel/ResultCodes.h>

namespace corvel {
struct ColorCorrection;
}

XERCES_CPP_NAMESPACE_BEGIN
class DOMDocument;
class DOMElement;
XERCES_CPP_NAMESPACE_END

class CExportXML {
 public:
  CExportXML() = default;
  CExportXML(const CExportXML&) = delete;
  CExportXML& operator=(const CExportXML&) = delete;

  // Both take the path and the record only: the RAW development interface's
  // third pointer is never used and is not passed on.
  //
  // Loads the document at pPath into *pCC. The kind follows the extension
  // (".cdl" / ".ccc", any case). False, with *pCC unchanged, for a null
  // argument, a document that does not parse, an unknown extension, a wrong
  // root, a ".cdl" without ColorDecision, or any value that does not load.
  bool ReadAscCdl(const wchar_t* pPath, corvel::ColorCorrection* pCC);
  // Writes *pCC as a ".cdl" or ".ccc" document (by the extension of pPath)
  // whose ColorCorrection id is the file name's stem. The file is replaced
  // only by a complete write: an unknown extension or a failure leaves what
  // was at pPath untouched.
  bool WriteAscCdl(const wchar_t* pPath, const corvel::ColorCorrection* pCC);

 private:
  bool LoadColorCorrection(const xercesc::DOMElement* pElement);
  bool LoadSOPNode(const xercesc::DOMElement* pElement);
  // pName: "Slope", "Offset" or "Power".
  bool LoadSOP(const xercesc::DOMElement* pElement, const wchar_t* pName);
  bool LoadSatNode(const xercesc::DOMElement* pElement);
  bool LoadSaturation(const xercesc::DOMElement* pElement);
  // Builds the ColorCorrection subtree (id left out when empty) and appends
  // it to pParent.
  bool StoreColorCorrection(xercesc::DOMDocument* pDoc, const std::wstring& id, xercesc::DOMElement* pParent,
                            const corvel::ColorCorrection* pCC);

  std::mutex m_mutex;
  // The record the loaders fill while a read runs (a working copy that
  // replaces the caller's record only when the whole read succeeds); null
  // outside a read.
  corvel::ColorCorrection* m_pCC = nullptr;
};

namespace corvel::nrt {

// The text of a CDL value triple: each value fixed with three decimals
// (classic locale, "-" for negatives), separated by single spaces:
// "1.000 0.500 -0.250".
std::wstring FormatCdlTriple(float a, float b, float c);
// One CDL value as written: fixed with three decimals ("0.800").
std::wstring FormatCdlNumber(float value);
// The pieces of a CDL value text split at white space (classic-locale space
// and blank characters); white space around the values and runs between them
// make no empty pieces, so "\n  1.0 2.0\t3.0\n" gives three pieces.
std::vector<std::wstring> SplitCdlValues(std::wstring_view text);

// The RAW development interface's results: rc::INVALID_ARG for a null path
// or record (before any file work), 0 when the read succeeded, rc::FAIL when
// it failed.
corvel::RESULT ReadAscCdlFile(const wchar_t* pPath, corvel::ColorCorrection* pCC);
// rc::INVALID_ARG for a null path or record, 0 on success,
// rc::FILE_OPERATION when the document could not be written.
corvel::RESULT WriteAscCdlFile(const wchar_t* pPath, const corvel::ColorCorrection* pCC);

}  // namespace corvel::nrt
