/*
 * Copies a field through a chain of early returns in which the first matching test wins, so the
 * order of the tests is part of the behaviour. BLOB content moves through streams created by the
 * dataset that owns the field, while other values go through the field accessors. A BLOB-to-BLOB
 * copy runs in 64 KB chunks, but a BLOB read into a wide string is loaded whole first.
 */
#include "engine/sql/components/KMRCopyFieldValue.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/KMRLittleEndian.h"
#include "engine/sql/components/KMRDataSet.h"
#include "platform/data/DataSet.h"

namespace {

constexpr int64_t kPictureHeaderSize = 8;
constexpr int32_t kCopyChunk = 64 * 1024;

// Whether the dataset stores BLOB bytes as given (the engine's datasets).
bool KeepsBlobBytesAsGiven(const db::TDataSet* dataSet) { return dynamic_cast<const TKMRDataSet*>(dataSet) != nullptr; }

std::unique_ptr<rtl::TStream> OpenBlob(db::TField& field, db::TBlobStreamMode mode) {
  auto stream = field.DataSet()->CreateBlobStream(field, mode);
  // Not every dataset empties a BLOB opened for writing.
  if (mode == db::TBlobStreamMode::bmWrite) stream->SetSize(0);
  return stream;
}

// Where the copy of a BLOB starts: after a picture header that a foreign dataset keeps.
int64_t ContentStart(rtl::TStream& in, bool skipPictureHeader) {
  const int64_t size = in.Size();
  if (!skipPictureHeader || size < kPictureHeaderSize) return 0;
  uint8_t header[kPictureHeaderSize];
  in.SetPosition(0);
  in.ReadBuffer(header, kPictureHeaderSize);
  // The stored length must match exactly. A 108-byte BLOB that starts with 1 and 256 and gives
  // length 100 is copied from byte 8; if it gives 99, it is copied from byte 0.
  const bool isHeader = kmr_le::Get<uint16_t>(header) == 1 && kmr_le::Get<uint16_t>(header + 2) == 256 &&
                        static_cast<int64_t>(kmr_le::Get<uint32_t>(header + 4)) == size - kPictureHeaderSize;
  return isHeader ? kPictureHeaderSize : 0;
}

void CopyBlob(db::TField& source, db::TField& dest) {
  auto in = OpenBlob(source, db::TBlobStreamMode::bmRead);
  auto out = OpenBlob(dest, db::TBlobStreamMode::bmWrite);
  // Needed even when the start is 0, because checking for a header moves the read position.
  in->SetPosition(ContentStart(*in, !KeepsBlobBytesAsGiven(source.DataSet())));
  std::vector<uint8_t> chunk(kCopyChunk);
  for (;;) {
    const int32_t n = in->Read(chunk.data(), kCopyChunk);
    if (n <= 0) break;
    out->WriteBuffer(chunk.data(), n);
  }
  out.reset();
}

std::string ReadWholeBlob(db::TField& field) {
  auto in = OpenBlob(field, db::TBlobStreamMode::bmRead);
  std::string bytes(static_cast<size_t>(in->Size()), '\0');
  in->SetPosition(0);
  in->ReadBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  return bytes;
}

}  // namespace

void CopyFieldValue(db::TField& source, db::TField& dest) {
  const db::TFieldType from = source.DataType();
  // Tested before the NULL rule, so a NULL of this type also goes through the comparison.
  if (from == db::ftVarBytes) {
    const rtl::OleVariant value = source.Value();
    if (!(value == dest.Value())) dest.SetValue(value);
    return;
  }
  // A NULL BLOB going to a BLOB falls through to the stream copy, where opening the destination
  // for writing already empties it.
  if (source.IsNull() && !(source.IsBlob() && dest.IsBlob())) {
    dest.Clear();
    return;
  }
  if (from == db::ftLargeint) {
    if (dest.DataType() == db::ftLargeint)
      dest.SetAsLargeInt(source.AsLargeInt());
    else
      dest.SetValue(source.Value());
    return;
  }
  if (source.IsBlob() && dest.IsBlob()) {
    CopyBlob(source, dest);
    return;
  }
  if (from == db::ftWideString && dest.IsBlob()) {
    const std::u16string text = source.AsWideString();
    auto out = OpenBlob(dest, db::TBlobStreamMode::bmWrite);
    out->WriteBuffer(text.data(), static_cast<int64_t>(text.size() * sizeof(char16_t)));
    return;
  }
  if (dest.DataType() == db::ftWideString && source.IsBlob()) {
    const std::string bytes = ReadWholeBlob(source);
    // Seven bytes give three units, and six bytes are copied.
    std::u16string text(bytes.size() / 2, u'\0');
    std::memcpy(text.data(), bytes.data(), text.size() * sizeof(char16_t));
    dest.SetAsWideString(text);
    return;
  }
  if (dest.DataType() == db::ftLargeint) {
    dest.SetAsLargeInt(static_cast<int64_t>(source.AsInteger()));
    return;
  }
  dest.SetValue(source.Value());
}
