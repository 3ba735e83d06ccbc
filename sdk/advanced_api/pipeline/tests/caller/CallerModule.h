// The caller module's one function: fills a job record with holders made in
// that module (which 0: ParamDPX and ParamBWF; 1: a CSV_MODE; else an int).
#pragma once

#include <fendrel/Transcoder.h>

extern "C" void CallerFillJob(corvel::TRANSCODE_PARAM* job, int which);
