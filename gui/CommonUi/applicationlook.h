// The program's look as main sets it: the Fusion style, a dark palette
// whose text contrasts with every background it is drawn on, and the
// application style sheet from the resources.
#pragma once

#include <QPalette>

class QApplication;

namespace commonui {

// The dark palette of every widget: light text on dark grey windows, bases
// and buttons (each pair at least 4.5:1), dimmed text when disabled.
QPalette applicationPalette();
// Sets the style, the palette and the style sheet on the application.
void applyApplicationLook(QApplication& app);

}  // namespace commonui
