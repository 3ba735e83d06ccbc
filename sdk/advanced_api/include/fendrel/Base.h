// Root of every engine interface handed out by the engine library.
#pragma once

#include "FendrelExport.h"
#include "ResultCodes.h"

#include <cstdint>

namespace corvel {

// Interface ids answered by QueryInterface.
enum : std::int32_t {
  IID_HOST_MANAGER = 0,
  IID_LOCAL_HOST = 1,
  IID_LOCAL_HOST_2 = 2,
  IID_CLIP = 6,
  IID_CLIP_2 = 10,
  IID_LOCAL_HOST_3 = 12,
  IID_STRUCTURE_OPERATOR = 13,
  IID_CLIP_3 = 15,
  IID_PLAYER = 20,
  IID_IMAGE_GENERATOR = 21,
};

// Objects handed out by Create... operations are released through the
// creator's matching Delete... operation, never deleted by the caller.
class FENDREL_API IBase {
 public:
  IBase();
  IBase(const IBase&) = default;
  IBase& operator=(const IBase&) = default;

  // Writes the object's primary interface pointer to out and answers 0 when
  // the object answers id; a null out answers rc::INVALID_ARG.
  virtual RESULT QueryInterface(std::int32_t id, void** out) = 0;
  virtual ~IBase();
};

}  // namespace corvel
