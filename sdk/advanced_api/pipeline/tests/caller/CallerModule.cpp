// A module that fills export job records the way a program does, with its
// own copies of the record types' type information.
#include "CallerModule.h"

extern "C" __attribute__((visibility("default"))) void CallerFillJob(corvel::TRANSCODE_PARAM* job, int which) {
  switch (which) {
    case 0: {
      corvel::ParamDPX dpx;
      dpx.width = 4096;
      dpx.height = 2160;
      dpx.bit_depth = 12;
      dpx.reel_name = L"R001";
      job->video_format = corvel::FORMAT_TYPE_DPX;
      job->video_param = dpx;
      corvel::ParamBWF bwf;
      bwf.channel_pairs = 0x5;
      job->audio_format = corvel::FORMAT_TYPE_BWF;
      job->audio_param = bwf;
      break;
    }
    case 1:
      job->video_format = corvel::FORMAT_METADATA_CSV;
      job->video_param = corvel::ITranscoder::CSV_MODE_ALL;
      break;
    default:
      job->video_param = 42;  // a type no writer knows
      break;
  }
}
