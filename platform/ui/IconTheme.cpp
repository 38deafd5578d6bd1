#include "platform/ui/IconTheme.h"

#include <QStandardPaths>
#include <QString>
#include <QStringList>

namespace ui {

void UseIconTheme() {
  // Platforms without a desktop theme (offscreen) search no folder of the system's icons.
  QStringList paths = QIcon::themeSearchPaths();
  for (const QString& folder : QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("icons"),
                                                         QStandardPaths::LocateDirectory))
    if (!paths.contains(folder)) paths << folder;
  QIcon::setThemeSearchPaths(paths);
  const QString theme = QString::fromLatin1(kIconTheme);
  // Qt's generic platform names only the freedesktop base theme, which holds no action icons.
  const QString current = QIcon::themeName();
  if (current.isEmpty() || current == QStringLiteral("hicolor")) QIcon::setThemeName(theme);
  QIcon::setFallbackThemeName(theme);
}

QIcon ThemeIcon(const char* name, const QIcon& fallback) {
  return QIcon::fromTheme(QString::fromLatin1(name), fallback);
}

}  // namespace ui
