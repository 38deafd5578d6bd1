// TKMRIndexDef: the definition of one index of a table, with its key columns (TKMRIndexColumn)
// in key order. A temporary index (Temporary 0xFF) is built by the storage engine for one
// session's query, carries that session's SessionID and the table's ChangeCounter when it was
// built, and is never stored.
//
// Stored form of a column (native error codes write / read):
//   1  L, the length of FieldName     10354 / 10358
//   L  the characters                 10355 / 10359
//   1  Descending                     10356 / 10360
//   1  CaseInsensitive                10357 / 10361
//   4  MaxIndexedSize, int32          20169 / 20168
// Stored form of an index after the base part of TKMRMetaObjectDef:
//   1  ReservedByte                   10344 / 10349
//   1  Unique                         10345 / 10350
//   1  Primary                        10346 / 10351
//   4  column count, int32            10347 / 10352
//   4  RootPage, int32                10348 / 10353
//   .. each column's form
// Reading sets Temporary to 0; a column count the stream cannot hold raises 10352, a negative
// MaxIndexedSize 20168.
//
// Errors: 10278 / 10279 "Error - different list lengths. L1 = %d, L2 = %d" (BuildFromLists with
// a descending or case list of another length than the names); GetColumn outside the columns
// raises the run-time list's index error.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/values/definitions/KMRTableDefMetaObject.h"
#include "platform/rtl/Stream.h"

class TKMRIndexColumn {
 public:
  std::string FieldName;
  uint8_t Descending = 0;
  uint8_t CaseInsensitive = 0;
  // The longest prefix of a text field that the key holds.
  int32_t MaxIndexedSize = 0;

  void Assign(const TKMRIndexColumn& source);
  void LoadFromStream(rtl::TStream& stream);
  void SaveToStream(rtl::TStream& stream) const;
};

class TKMRIndexDef : public TKMRMetaObjectDef {
 public:
  static constexpr uint8_t kTemporary = 0xFF;
  static constexpr int32_t kListMaxIndexedSize = 20;

  uint8_t ReservedByte = 0;
  uint8_t Unique = 0;
  uint8_t Primary = 0;
  int32_t RootPage = -1;
  uint8_t Temporary = 0;
  int32_t SessionID = -1;
  int32_t ChangeCounter = 0;

  TKMRIndexDef() { ObjectID = -1; }

  const TKMRIndexColumn* GetColumn(int32_t index) const;
  TKMRIndexColumn* GetColumn(int32_t index) {
    return const_cast<TKMRIndexColumn*>(static_cast<const TKMRIndexDef*>(this)->GetColumn(index));
  }
  int32_t GetColumnCount() const { return static_cast<int32_t>(columns_.size()); }
  // Growing adds empty columns at the end; shrinking frees the columns beyond n.
  void SetColumnCount(int32_t n);
  bool IsTemporary() const { return Temporary != 0; }

  // One column per name: Descending for exactly "DESC", CaseInsensitive for exactly "NO_CASE",
  // MaxIndexedSize 20.
  void BuildFromLists(const std::vector<std::string>& fieldNames, const std::vector<std::string>& ascDesc,
                      const std::vector<std::string>& cases);

  void Assign(const TKMRMetaObjectDef& source) override;
  void LoadFromStream(rtl::TStream& stream) override;
  void SaveToStream(rtl::TStream& stream) const override;

 private:
  std::vector<std::unique_ptr<TKMRIndexColumn>> columns_;
};
