/*
 * Gives IBase its constructor and destructor, both with default behaviour.
 */
#include <fendrel/Base.h>

namespace corvel {

IBase::IBase() = default;
IBase::~IBase() = default;

}  // namespace corvel
