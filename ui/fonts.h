// The fonts of the windows. They were designed with "MS Sans Serif" and "Arial"; on a desktop
// without those fonts the closest installed sans-serif takes their place (Liberation Sans has
// Arial's metrics), registered once at program start.
#pragma once

#include <QFont>

namespace kelvara {

// Registers the fallbacks for the design fonts. Call once after the application object exists
// (the program, the screenshot tool and every window test do).
void RegisterFontSubstitutions();

// A design font: family, size in points (8.25, 9.75, ...), bold or not.
QFont DesignFont(const char* family, double points, bool bold);

// "MS Sans Serif" at the given size, the windows' own family.
QFont SansSerifFont(double points, bool bold);

}  // namespace kelvara
