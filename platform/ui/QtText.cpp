/*
 * Hands QString's UTF-16 storage straight to the run-time library as char16_t.
 */
#include "platform/ui/QtText.h"

#include "platform/rtl/TextEncoding.h"

namespace ui {

QString ToQString(std::string_view cp1252) {
  // Each Windows-1252 byte becomes one UTF-16 unit, so both sizes match.
  QString text(qsizetype(cp1252.size()), Qt::Uninitialized);
  rtl::AnsiToWideBuffer(cp1252, reinterpret_cast<char16_t*>(text.data()));
  return text;
}

std::string FromQString(const QString& text) {
  return rtl::WideToAnsi(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), std::size_t(text.size())));
}

}  // namespace ui
