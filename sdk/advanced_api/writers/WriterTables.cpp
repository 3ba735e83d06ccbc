#include "writers/WriterTables.h"

#include "pipeline/Format.h"

void WriterTables(std::vector<WriterTableEntry>* video, std::vector<WriterTableEntry>* audio) {
  if (video != nullptr) video->clear();
  if (audio != nullptr) audio->clear();
}
