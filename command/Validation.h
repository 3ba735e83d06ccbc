// Helpers of option validation shared with the rest of the exporter.
#pragma once

#include <string>

// Upper-cases the letters a to z and leaves every other character as it is.
std::wstring UpperCaseWord(std::wstring text);
