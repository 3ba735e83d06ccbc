// Writer of CMX3600 edit decision lists in the engine's dialect, the inverse
// of CEDLParser's arithmetic. The local host creates one for each export.
#pragma once

#include <fendrel/Edl.h>
#include <fendrel/ResultCodes.h>
#include <fendrel/Timecode.h>

#include <string>
#include <utility>
#include <vector>

namespace corvel {

class CEDLCoder {
 public:
  CEDLCoder() = default;
  explicit CEDLCoder(std::string title) : m_title(std::move(title)) {}

  // 0x82000002 for a null path or list; a ".edl" path (extension compared
  // case-insensitively) is written by Write; any other path answers
  // 0x82000004 and writes nothing.
  RESULT Export(const wchar_t* path, FRAMEMODE mode, const std::vector<EDL_EVENT>* list);
  // Writes the events (the caller's list is left as it is) to a temporary file
  // beside path and renames it over path. 0, 0x82000002 (null list) or
  // 0x80000001 (a number that does not convert, the file cannot be created,
  // written or renamed; an existing file is then left whole).
  RESULT Write(const wchar_t* path, FRAMEMODE mode, const std::vector<EDL_EVENT>* list);

 private:
  std::string m_title;
};

}  // namespace corvel
