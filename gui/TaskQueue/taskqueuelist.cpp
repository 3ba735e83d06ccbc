#include "TaskQueue/taskqueuelist.h"

// The job list's reader and writer land separately; until they are wired
// here the queue starts empty and leaves any file in place.
std::unique_ptr<TaskQueueListFile> makeTaskQueueListFile() { return nullptr; }
