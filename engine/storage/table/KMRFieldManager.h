// TKMRBaseFieldManager: a table's field definitions and what follows from them for every record:
// the stored and memory record layouts and the copies between them, default values, the
// AUTOINC counters (increment, range, cycling) with each session's last value, and the equality
// test of two records. Every back end creates this class as it is.
//
// AUTOINC values are numbers of the field's storage type: an explicit value is read by that type
// (signed types sign-extend), and a counter never passes the smaller of MaxValue and the type's
// largest value, so a value is never cut when it is written. Counter arithmetic is checked.
//
// Errors (EKMRException): 30402 / 30403 "Field #%d not found" (field number beyond the fields /
// the counters), 20160 "Autoinc max value exceeded for field '%s'", 30012 "No SequenceLastValue
// in session for sequence '%s'. Call GetNextVal first", 10421 "BLOB block size should be > 0 for
// field %s", and kAutoincOverflowCode and kAutoincStateDamagedCode (KMRReservedCodes.h).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/values/definitions/KMRFieldDefs.h"
#include "platform/rtl/Stream.h"

class TKMRBaseSession;
class TKMRTableData;

class TKMRBaseFieldManager {
 public:
  // tableData: the owning table (not owned, may be nil).
  explicit TKMRBaseFieldManager(TKMRTableData* tableData = nullptr) : TableData(tableData) {}
  virtual ~TKMRBaseFieldManager() = default;
  TKMRBaseFieldManager(const TKMRBaseFieldManager&) = delete;
  TKMRBaseFieldManager& operator=(const TKMRBaseFieldManager&) = delete;

  // Shared with the definitions cache after a disk table's open (KMRTableDefinitionsCache.h):
  // whoever changes them in place calls OwnFieldDefs first.
  std::shared_ptr<TKMRFieldDefs> FieldDefs = std::make_shared<TKMRFieldDefs>();
  TKMRTableData* TableData;
  std::vector<int64_t> AutoincCounters;

  // The next value of the field's counter (the counter keeps it).
  virtual int64_t NextAutoincValue(int32_t fieldNo);
  // Writes each field's default into a new record buffer (never into BLOB fields).
  virtual void ApplyDefaults(TKMRBaseSession* session, uint8_t* recordBuffer);
  // Gives every NULL AUTOINC field its next value; an explicit value raises the counter.
  virtual void ApplyAutoinc(TKMRBaseSession* session, uint8_t* recordBuffer);
  // NextAutoincValue, remembered as the session's last value of the field.
  virtual int64_t NextSequenceValue(TKMRBaseSession* session, int32_t fieldNo);
  virtual int64_t GetLastAutoincValue(TKMRBaseSession* session, int32_t fieldNo);

  void LoadFieldDefs(rtl::TStream& stream);
  // Definitions decoded before (shared, laid out): taken as LoadFieldDefs would have made them.
  void TakeFieldDefs(std::shared_ptr<TKMRFieldDefs> defs);
  // FieldDefs becomes this manager's own copy when anything else shares it.
  void OwnFieldDefs();
  void SaveFieldDefs(rtl::TStream& stream) const;
  // The AUTOINC state: int32 count N at offset, then N int64 (little-endian); offset advances by
  // 4 + 8 N. bufferSize is the size of the whole buffer: a state that runs past it is refused.
  void LoadAutoincState(const uint8_t* buffer, int32_t bufferSize, int32_t& offset);
  void SaveAutoincState(uint8_t* buffer, int32_t& offset) const;
  int32_t AutoincStateSize() const { return 4 + 8 * static_cast<int32_t>(AutoincCounters.size()); }
  void CalculateOffsets();
  // One counter per field: an AUTOINC field's InitialValue, 0 for the others.
  void InitAutoincCounters();
  void StoredRecordToBuffer(const uint8_t* storedRecord, uint8_t* buffer) const;
  void BufferToStoredRecord(const uint8_t* buffer, uint8_t* storedRecord) const;
  bool RecordsEqual(const uint8_t* buffer1, const uint8_t* buffer2) const;
  bool HasBlobFields() const;
  // The counter becomes value when it is below it; the session remembers value.
  void RaiseAutoincCounter(TKMRBaseSession* session, int32_t fieldNo, int64_t value);

 private:
  void CheckFieldNo(int32_t fieldNo) const;
  static void RememberValue(TKMRBaseSession* session, const TKMRFieldDef& field, int64_t value);
};
