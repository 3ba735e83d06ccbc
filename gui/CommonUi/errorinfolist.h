// One failed clip of a batch task: its result code, the clip's path and
// the reason shown to the user.
#pragma once

#include <QString>

struct errorInfoList {
  int code = 0;
  QString path;
  QString message;
};
