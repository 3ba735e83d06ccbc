/*
 * Sets the process locale, widens arguments and prints refusals. InvalidParameterText only builds
 * its text and hands it to PrintFailure, so both share one line format.
 */
#include "Console.h"

#include "platform/os/Text.h"

#include <iostream>
#include <locale>
#include <stdexcept>

void InstallUserLocale() {
  for (const char* name : {"", "C.UTF-8", "C"}) {
    try {
      // The constructor throws for an unknown name before global() is reached, so a failed try
      // leaves the global locale as it was.
      std::locale::global(std::locale(std::locale(), name, std::locale::ctype));
      return;
    } catch (const std::runtime_error&) {
      // The C library has no such locale: try the next one.
    }
  }
}

std::wstring WidenArguments(std::string_view narrow) {
  std::wstring wide = platform::os::Utf8ToWide(narrow);
  if (const auto nul = wide.find(L'\0'); nul != std::wstring::npos) wide.resize(nul);
  return wide;
}

void PrintFailure(std::string_view text, std::string_view cause) {
  std::cerr << "failed : [" << text << "]";
  if (!cause.empty()) std::cerr << ' ' << cause;
  std::cerr << std::endl;
}

void InvalidParameterText(std::string_view option) {
  std::string text = "invalid <";
  text += option;
  text += "> parameter";
  PrintFailure(text);
}
