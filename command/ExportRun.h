// The run after the options: the engine, the clip, and the one thing the run
// does with it (the CDL file, a metadata dump or the export).
#pragma once

#include "OptionGroups.h"

#include <fendrel/Clip.h>
#include <fendrel/Host.h>
#include <fendrel/RawDevelopment.h>
#include <fendrel/Structure.h>

#include <cstdint>
#include <string>

struct EngineHandles {
  corvel::IHostManager* hostManager = nullptr;
  corvel::ILocalHost* localHost = nullptr;
  corvel::IRawDevelopment* rawDevelopment = nullptr;
  std::uint64_t preferredDevice = 0;
};

struct ClipHandle {
  corvel::ILocalHost* localHost = nullptr;
  corvel::IStructure* structure = nullptr;
};

void OpenEngine(EngineHandles& engine);
void SelectDevice(EngineHandles& engine, std::int32_t device);
void CloseEngine(EngineHandles& engine);
// Null when the path makes no clip; `why` then gets what the user can act
// on ("<file>: <reason>"), when given.
corvel::IClip* OpenClip(ClipHandle& handle, const std::wstring& path, bool dpxIn12m, std::wstring* why = nullptr);
void CloseClip(ClipHandle& handle);

// The failure of a transcode run: the unfinished-output lines on standard
// error, then "canceled", the error table's text, or (for a code the table
// lacks) the code in hexadecimal on standard output and an empty text; the
// engine's cause of a failure follows the failure text.
void PrintRunFailure(std::int32_t result, const std::wstring& unfinished, const std::wstring& cause = {});

// Steps 9 to 14 of a run on validated options; the exit status.
int RunWithEngine(OptionSets& sets, bool printParameters);
