/*
 * Makes the Liberation fonts available, from files if the system does not list them, and maps
 * Arial and Times New Roman to them.
 */
#include "platform/ui/Fonts.h"

#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QStringList>

namespace ui {

void RegisterFonts() {
  // Set before the work, so later calls return at once, even if a font file was missing the first
  // time. The flag is not locked against concurrent calls.
  static bool registered = false;
  if (registered) return;
  registered = true;
  const QString folder = QStringLiteral("/usr/share/fonts/truetype/liberation2/");
  const QStringList known = QFontDatabase::families();
  for (const char* family : {"Sans", "Serif"}) {
    // Fontconfig knows the package's fonts; they are added by file only where it does not.
    if (known.contains(QStringLiteral("Liberation %1").arg(QLatin1String(family)))) continue;
    for (const char* style : {"Regular", "Bold", "Italic", "BoldItalic"}) {
      QString file = folder + QStringLiteral("Liberation%1-%2.ttf").arg(QLatin1String(family), QLatin1String(style));
      if (QFile::exists(file)) QFontDatabase::addApplicationFont(file);
    }
  }
  QFont::insertSubstitution(QStringLiteral("Arial"), QStringLiteral("Liberation Sans"));
  QFont::insertSubstitution(QStringLiteral("Times New Roman"), QStringLiteral("Liberation Serif"));
}

}  // namespace ui
