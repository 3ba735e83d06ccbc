#include "writers/WriterTables.h"

#include "pipeline/Format.h"
#include "writers/FormatBWF.h"
#include "writers/FormatDPX.h"
#include "writers/FormatEXR.h"
#include "writers/FormatHelvoH264.h"
#include "writers/FormatHelvoParallel.h"
#include "writers/FormatProres.h"
#include "writers/FormatTIF.h"
// studio-profile MXF (id 6)
#include "writers/FormatVesp.h"

void WriterTables(std::vector<WriterTableEntry>* video, std::vector<WriterTableEntry>* audio) {
  if (video != nullptr) {
    // In the order of the video table: 1 DPX, 3 OpenEXR, 2 TIFF, 6
    // studio-profile MXF, 5 ProRes, 7 and 8 recording-codec MXF. The MXF
    // writers enter as they are added.
    *video = {
        {1, &CreateFormatDPX},
        {3, &CreateFormatEXR},
        {2, &CreateFormatTIF},
        {6, &CreateFormatVesp},
        {5, &CreateFormatProres},
        {7, &CreateFormatHelvoH264},
        {8, &tavrin::parallel::CreateFormatHelvoParallel},
    };
  }
  if (audio != nullptr) *audio = {{0x100, &CreateFormatBWF}};
}
