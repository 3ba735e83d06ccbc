// Cutting the connections that leave an object's signals, for objects that
// serve one owner after another.
#pragma once

class QObject;

namespace commonui {

// Disconnects every signal of sender from every receiver, except destroyed.
// The toolkit keeps its own watch there (the style sheet's caches are keyed
// by the widget and forget it when it goes); a wildcard disconnect would cut
// that too, and the next application style sheet would walk the deleted
// widget.
void disconnectSignals(QObject* sender);

}  // namespace commonui
