// Qt's own widgets and standard dialogs (file, print, colour, the date picker's calendar, the
// text edits' context menus) in Spanish, the language of the whole program: Qt's Spanish
// translations (Debian package qt6-translations-l10n) and Spain's Spanish as Qt's default locale,
// which gives the calendars their month and day names and Monday as the first day of the week.
// Only Qt's own QLocale is set: the process locale, and so the engine, is left alone.
#pragma once

class QCoreApplication;

namespace ui {

// Installs the translations into the application and makes Spanish Qt's default locale. Widgets
// created afterwards use it. A missing translation file leaves the texts in English; nothing
// fails. Returns whether the translations were found.
bool UseSpanishWidgets(QCoreApplication& application);

}  // namespace ui
