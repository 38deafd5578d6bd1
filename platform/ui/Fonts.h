// The font names the forms and reports use: "Arial" is Liberation Sans and "Times New Roman" is
// Liberation Serif, fonts with the same metrics (Debian package fonts-liberation2).
#pragma once

namespace ui {

// Registers the fonts and the two names. Needs a Qt GUI application object; may be called more
// than once.
void RegisterFonts();

}  // namespace ui
