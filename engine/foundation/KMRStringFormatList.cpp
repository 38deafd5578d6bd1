/*
 * Looks up shared, constant format objects by number and converts through them. The conversions go
 * through StringFormatOf, so an unknown number raises an exception instead of yielding null.
 */
#include "engine/foundation/KMRStringFormatList.h"

#include "engine/foundation/KMRBase64.h"
#include "engine/foundation/KMRStringFormatWithoutTable.h"
#include "platform/rtl/Format.h"

namespace {

struct Formats {
  TStringFormat copy;
  TStringFormat_HEX hex;
  TStringFormat_HEXL hexl;
  TStringFormat_MIME64 mime64;
  TStringFormat_UU uu;
  TStringFormat_XX xx;
  // A new format needs its own member, an entry here and a larger array size.
  const TStringFormat* const all[6] = {&copy, &hex, &hexl, &mime64, &uu, &xx};
};

const Formats& List() {
  // Initialisation of a local static is thread-safe, and the pointers handed out stay valid until
  // program exit.
  static const Formats formats;
  return formats;
}

}  // namespace

const TStringFormat* FindStringFormat(int32_t format) {
  for (const TStringFormat* f : List().all)
    if (f->Format() == format) return f;
  return nullptr;
}

const TStringFormat& StringFormatOf(int32_t format) {
  const TStringFormat* f = FindStringFormat(format);
  if (f == nullptr) throw EStringFormat(rtl::Format("String Format \"%d\" not exists.", {format}));
  return *f;
}

std::string ConvertToText(std::string_view bytes, int32_t format) { return StringFormatOf(format).ToText(bytes); }

std::string ConvertFromText(std::string_view text, int32_t format) {
  const TStringFormat& f = StringFormatOf(format);
  // The check must come first, because FromText does not itself promise to reject malformed text.
  if (!f.IsValid(text)) throw EStringFormat(rtl::Format("Input is not an valid %s Format.", {f.Name()}));
  return f.FromText(text);
}
