// The three mail dialogs are widgets shown inside a modal frame: Escape
// closes them, Return and Enter confirm where a dialog has a confirm step,
// and sigClose asks the owner's frame to close.
#pragma once

#include "CommonUi/framedcontent.h"

#include <QString>

using MailDialogBase = FramedContentWidget;

namespace sendmail {

// The mail address rule: the whole text matches
// ^[_.0-9a-zA-Z-]+@([0-9a-zA-Z][0-9a-zA-Z-]+.)+[a-zA-Z-]{2,3}$ (the "." in
// the group matches any character).
bool isValidMailAddress(const QString& address);

}  // namespace sendmail
