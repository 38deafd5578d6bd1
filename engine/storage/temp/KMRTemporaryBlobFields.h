// TKMRTemporaryBlobFields: the BLOB, MEMO and WIDEMEMO fields of a temporary table on record
// buffers. The field's memory data starts with the int64 position of its value in the table's
// BLOB file; values are only appended, so a buffer never frees anything and every position ever
// written stays readable while the table lives.
//
// Errors: no BLOB file (after the table was emptied) raises "Nil pointer occured", 10140 (stream
// opening), 10144 (WriteBlobStream) or 10506 (SetBlobData); a field whose block size is 0 raises
// 10149 "Stream block size = 0 is not allowed"; the file's positioning and transfers raise the
// codes of the temporary BLOB file's callers (10141/10142, 10422/10145, 10507/10508, 10509/10510).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/storage/table/KMRLocalBLOBStream.h"
#include "engine/storage/temp/KMRTemporaryBlobFile.h"
#include "engine/values/definitions/KMRFieldDefs.h"

class TKMRCursor;

class TKMRTemporaryBlobFields {
 public:
  // blobFile: nil when the table has none (any use then raises).
  TKMRTemporaryBlobFields(const TKMRFieldDefs& fieldDefs, TKMRTemporaryBlobFile* blobFile, bool memoryOnly)
      : FieldDefs(fieldDefs), BlobFile(blobFile), MemoryOnly(memoryOnly) {}

  int64_t Position(const uint8_t* buffer, int32_t fieldNo) const;
  std::unique_ptr<TKMRLocalBLOBStream> CreateBlobStream(TKMRCursor* cursor, const uint8_t* buffer, bool inserting,
                                                        int32_t fieldNo, uint8_t openMode);
  // Appends a changed stream's value; an empty stream sets the NULL bit and changes nothing else.
  void WriteBlobStream(uint8_t* buffer, int32_t fieldNo, TKMRLocalBLOBStream& stream);
  // The field's stored bytes (empty with a zero header for NULL).
  std::vector<uint8_t> GetBlobData(const uint8_t* buffer, int32_t fieldNo, TKMRBlobValueHeader& header);
  void SetBlobData(uint8_t* buffer, int32_t fieldNo, const TKMRBlobValueHeader& header, const uint8_t* data);

  const TKMRFieldDefs& FieldDefs;
  TKMRTemporaryBlobFile* BlobFile;
  const bool MemoryOnly;

 private:
  TKMRTemporaryBlobFile& File(int32_t nilCode);
  void SetPosition(uint8_t* buffer, int32_t fieldNo, int64_t position) const;
};
