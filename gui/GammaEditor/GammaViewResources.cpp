/*
 * Registers the Qt resource set once per process.
 */
#include "GammaViewResources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE must be used outside any namespace.
static void registerGammaEditorResources() { Q_INIT_RESOURCE(gammaeditor); }

namespace gammaeditor {

void initResources() {
  static const bool once = (registerGammaEditorResources(), true);
  (void)once;
}

}  // namespace gammaeditor
