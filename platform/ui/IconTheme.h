// The pictures of the program's buttons come from an icon theme by their freedesktop names
// ("document-open", "application-exit"). Where the desktop names no theme of its own (no desktop
// environment, the offscreen platform), the theme is Adwaita (Debian package adwaita-icon-theme);
// Adwaita is also where a name missing from the desktop's theme is looked up. Themes are looked
// for in the desktop's folders and in the system's ("/usr/share/icons").
#pragma once

#include <QIcon>

namespace ui {

inline constexpr const char* kIconTheme = "Adwaita";

// Chooses the theme as above. Needs a Qt GUI application object.
void UseIconTheme();

// The theme's picture of that name, or the fallback when no theme has one.
QIcon ThemeIcon(const char* name, const QIcon& fallback);

}  // namespace ui
