/*
 * Walks the sender's meta-object, inherited signals included, and cuts them one by one so that
 * destroyed can be left out.
 */
#include "CommonUi/signalcut.h"

#include <QMetaMethod>
#include <QObject>

namespace commonui {

void disconnectSignals(QObject* sender) {
  if (sender == nullptr) return;
  const QMetaObject* meta = sender->metaObject();
  for (int i = 0; i < meta->methodCount(); ++i) {
    const QMetaMethod signal = meta->method(i);
    if (signal.methodType() != QMetaMethod::Signal || signal.name() == "destroyed") continue;
    // The null receiver and the empty QMetaMethod are wildcards for any receiver and any slot.
    QObject::disconnect(sender, signal, nullptr, QMetaMethod());
  }
}

}  // namespace commonui
