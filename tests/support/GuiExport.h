// What the GUI's export tests share: the export panel's combo boxes chosen
// as a user chooses them, and the written image files read back by oiiotool
// (pixels, attributes, the files of an export's folder).
//
// Link: quill_gui_session (tests/support/CMakeLists.txt).
#pragma once

#include "GuiTest.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include <string>
#include <utility>

class QComboBox;

namespace guitest {

// Chooses the combo box item as a user does: the item with that text or
// (with a trailing "*") the first beginning with it; false when there is
// none.
bool chooseItem(QComboBox* combo, const QString& text);

// oiiotool run through the shell (not QProcess: a fork of a threaded
// process is refused under ThreadSanitizer): exit status and standard
// output. File names in the arguments go through quoted() (GuiTest.h).
std::pair<int, std::string> oiiotool(const QString& arguments);

// The image file as oiiotool reads it, its first three channels at 8 bits
// (32-bit RGB, as the viewer's frames); png is the file the conversion
// goes through. Null when oiiotool fails.
QImage readImage(const QString& file, const QString& png);

// An attribute of the image file as "oiiotool --info -v" prints it
// ("dpx:TimeCode", "oiio:BitsPerSample", ...), without quotes; empty when
// the file has none.
QString imageAttribute(const QString& file, const QString& name);

// The files in folder and its sub folders whose names match the wildcard
// pattern, sorted by path.
QStringList filesBelow(const QString& folder, const QString& pattern);

}  // namespace guitest
