// Text crossing between the program and Qt: the program's Windows-1252 text in std::string and
// Qt's UTF-16 QString, through the run-time library's one pair of conversions (so text survives
// the round trip, and Qt text outside Windows-1252 comes back as '?').
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace ui {

QString ToQString(std::string_view cp1252);
std::string FromQString(const QString& text);

}  // namespace ui
