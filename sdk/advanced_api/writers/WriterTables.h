// The writer factories of the output formats, by format id: the video table
// (1 DPX, 3 OpenEXR, 2 TIFF, 6 studio-profile MXF, 5 ProRes, 7 recording-codec
// MXF with H.264, 8 parallel recording-codec MXF) and the audio table (0x100
// Broadcast WAV). Each writer enters its table as it is added. The host hands
// this function to the transcoder registry (SetWriterTableSource).
#pragma once

#include "pipeline/TranscodeRegistry.h"

#include <vector>

void WriterTables(std::vector<WriterTableEntry>* video, std::vector<WriterTableEntry>* audio);
