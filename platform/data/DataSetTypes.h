// The framework's dataset vocabulary: states, data events, record-fetch modes and results,
// bookmark flags, resync modes, error actions and the option sets of locate and filters.
#pragma once

#include <cstdint>
#include <vector>

namespace db {

enum class TDataSetState : uint8_t {
  dsInactive, dsBrowse, dsEdit, dsInsert, dsSetKey, dsCalcFields, dsFilter, dsNewValue,
  dsOldValue, dsCurValue, dsBlockRead, dsInternalCalc, dsOpening
};

enum class TDataEvent : uint8_t {
  deFieldChange, deRecordChange, deDataSetChange, deDataSetScroll, deLayoutChange,
  deUpdateRecord, deUpdateState, deCheckBrowseMode, dePropertyChange, deFieldListChange,
  deFocusControl, deParentScroll, deConnectChange, deReconcileError, deDisabledStateChange
};

enum class TGetMode : uint8_t { gmCurrent = 0, gmNext = 1, gmPrior = 2 };
enum class TGetResult : uint8_t { grOK, grBOF, grEOF, grError };

// Numbered as the engine stores them in its record buffers.
enum TBookmarkFlag : uint8_t { bfCurrent = 0, bfBOF = 1, bfEOF = 2, bfInserted = 3 };

struct TResyncMode {
  bool Exact = false;   // the current record must still be there ("Record not found" otherwise)
  bool Center = false;  // put it in the middle of the buffers, not where the active one was
};

enum class TDataAction : uint8_t { daFail, daAbort, daRetry };
enum class TBlobStreamMode : uint8_t { bmRead, bmWrite, bmReadWrite };
enum class TFieldKind : uint8_t { fkData, fkCalculated, fkLookup, fkInternalCalc, fkAggregate };
enum class TUpdateKind : uint8_t { ukModify, ukInsert, ukDelete };

using TLocateOptions = uint8_t;
inline constexpr TLocateOptions loCaseInsensitive = 1;
inline constexpr TLocateOptions loPartialKey = 2;

using TFilterOptions = uint8_t;
inline constexpr TFilterOptions foCaseInsensitive = 1;
inline constexpr TFilterOptions foNoPartialCompare = 2;

using TRecordBuffer = uint8_t*;
// A bookmark: BookmarkSize bytes, zero-filled before the dataset writes its data; compared only
// through CompareBookmarks.
using TBookmark = std::vector<uint8_t>;

}  // namespace db
