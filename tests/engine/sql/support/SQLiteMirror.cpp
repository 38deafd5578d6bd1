/*
 * Runs statements on a SQLite connection and turns the results of both engines into the same typed
 * cells, so that rows compare as plain strings. The constructor registers the collations before a
 * statement can name them. Rows picks a cell's form by the storage class of each SQLite value,
 * ResultRows by the field type of the processor's result table. ResultDifference then takes the
 * two row lists and describes where they part, by row count, column count, key order or content.
 */
#include "tests/engine/sql/support/SQLiteMirror.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unicode/ucol.h>

#include <algorithm>
#include <cstdio>

#include "engine/sql/components/KMRTable.h"
#include "engine/sql/processor/KMRSQLCursorCommand.h"
#include "engine/sql/processor/KMRSQLProcessor.h"
#include "platform/data/Field.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/TextEncoding.h"

namespace {

// Ten significant digits hide rounding in the last bits: 0.1 + 0.2 and 0.3 both give f:0.3. A
// whole number keeps its float tag, so 2.0 gives f:2 and differs from the integer cell i:2.
std::string FloatCell(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "f:%.10g", value);
  return text;
}

// SQLite passes byte lengths and does not promise a closing zero, so the lengths go on to ICU with
// the texts.
int CompareUtf8(void* collator, int aLength, const void* a, int bLength, const void* b) {
  UErrorCode status = U_ZERO_ERROR;
  const UCollationResult r = ucol_strcollUTF8(static_cast<UCollator*>(collator), static_cast<const char*>(a), aLength,
                                              static_cast<const char*>(b), bLength, &status);
  return r == UCOL_LESS ? -1 : r == UCOL_GREATER ? 1 : 0;
}

// SQLite calls this when the collation is replaced or its connection closes. Each registered name
// has a collator of its own, so none is closed twice.
void CloseCollator(void* collator) { ucol_close(static_cast<UCollator*>(collator)); }

void RegisterSpanish(sqlite3* db, const char* name, UColAttributeValue strength) {
  UErrorCode status = U_ZERO_ERROR;
  UCollator* collator = ucol_open("es", &status);
  ucol_setAttribute(collator, UCOL_STRENGTH, strength, &status);
  ucol_setAttribute(collator, UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, &status);
  // ICU calls do nothing once status holds a failure, so this one check covers the opening and
  // both settings. The assertion leaves only this function, not the constructor that called it.
  ASSERT_TRUE(U_SUCCESS(status)) << u_errorName(status);
  ASSERT_EQ(sqlite3_create_collation_v2(db, name, SQLITE_UTF8, collator, CompareUtf8, CloseCollator), SQLITE_OK);
}

}  // namespace

std::string BlobCell(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string cell = "b:";
  // The loop variable must be unsigned: a byte from 0x80 up in a signed char would give a negative
  // index into digits. Byte 0x2f gives 2 and then f.
  for (unsigned char c : bytes) {
    cell += digits[c >> 4];
    cell += digits[c & 15];
  }
  return cell;
}

SQLiteMirror::SQLiteMirror(const std::string& path) {
  EXPECT_EQ(sqlite3_open(path.c_str(), &db_), SQLITE_OK) << path;
  RegisterSpanish(db_, "es", UCOL_TERTIARY);
  RegisterSpanish(db_, "es_ci", UCOL_SECONDARY);
  // SQLite's LIKE ignores ASCII case by default, and this setting belongs to the connection, so it
  // is made at each opening.
  Exec("PRAGMA case_sensitive_like = ON");
}

// Closing also frees both collators through CloseCollator. sqlite3_close refuses while a prepared
// statement is open, so statements must be finalized before this runs.
SQLiteMirror::~SQLiteMirror() { sqlite3_close(db_); }

int64_t SQLiteMirror::Exec(const std::string& text) {
  char* error = nullptr;
  const int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &error);
  EXPECT_EQ(rc, SQLITE_OK) << text << ": " << (error ? error : "");
  sqlite3_free(error);
  return sqlite3_changes(db_);
}

int64_t SQLiteMirror::Exec(const std::string& text, const std::vector<SQLBind>& binds) {
  sqlite3_stmt* statement = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db_, text.c_str(), -1, &statement, nullptr), SQLITE_OK) << text << ": " << sqlite3_errmsg(db_);
  for (const auto& [name, cell] : binds) {
    const int at = sqlite3_bind_parameter_index(statement, (":" + name).c_str());
    // Index 0 means the text has no such parameter; skipping it lets one list of binds serve
    // statements that use only some of the names.
    if (at == 0) continue;
    const std::string value = cell.size() > 2 ? cell.substr(2) : std::string();
    // This cell carries no tag, so it must be caught before the last branch, which would bind it
    // as the text "ll".
    if (cell == "null") {
      sqlite3_bind_null(statement, at);
    } else if (cell.rfind("i:", 0) == 0) {
      sqlite3_bind_int64(statement, at, std::stoll(value));
    } else if (cell.rfind("b:", 0) == 0) {
      std::string bytes;
      // Two hex digits make one byte, so 2f gives 47; an odd last digit is ignored.
      for (size_t i = 0; i + 1 < value.size(); i += 2) bytes += static_cast<char>(std::stoi(value.substr(i, 2), nullptr, 16));
      // SQLITE_TRANSIENT makes SQLite copy the bytes now, which is needed because the local string
      // is gone before the statement runs.
      sqlite3_bind_blob(statement, at, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
    } else {
      sqlite3_bind_text(statement, at, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
    }
  }
  // One step carries out the whole change. A text that returns a row answers SQLITE_ROW here and
  // so fails the expectation.
  const int rc = sqlite3_step(statement);
  EXPECT_EQ(rc, SQLITE_DONE) << text << ": " << sqlite3_errmsg(db_);
  sqlite3_finalize(statement);
  return sqlite3_changes(db_);
}

std::vector<SQLRow> SQLiteMirror::Rows(const std::string& text, std::string* error) {
  std::vector<SQLRow> rows;
  sqlite3_stmt* statement = nullptr;
  int rc = sqlite3_prepare_v2(db_, text.c_str(), -1, &statement, nullptr);
  // A failed prepare skips the loop, and its code is still in rc for the test below.
  while (rc == SQLITE_OK || rc == SQLITE_ROW) {
    if ((rc = sqlite3_step(statement)) != SQLITE_ROW) break;
    SQLRow row;
    for (int i = 0, n = sqlite3_column_count(statement); i < n; ++i) {
      switch (sqlite3_column_type(statement, i)) {
        case SQLITE_NULL: row.push_back("null"); break;
        case SQLITE_INTEGER: row.push_back("i:" + std::to_string(sqlite3_column_int64(statement, i))); break;
        case SQLITE_FLOAT: row.push_back(FloatCell(sqlite3_column_double(statement, i))); break;
        case SQLITE_BLOB:
          row.push_back(BlobCell(std::string(static_cast<const char*>(sqlite3_column_blob(statement, i)),
                                             static_cast<size_t>(sqlite3_column_bytes(statement, i)))));
          break;
        default:
          row.push_back("s:" + std::string(reinterpret_cast<const char*>(sqlite3_column_text(statement, i)),
                                           static_cast<size_t>(sqlite3_column_bytes(statement, i))));
      }
    }
    rows.push_back(std::move(row));
  }
  // A caller that passes error gets the message and no test failure, so a test can expect a
  // statement to be refused. Rows read before the failure are returned either way.
  const bool failed = rc != SQLITE_DONE;
  if (failed && error != nullptr) *error = sqlite3_errmsg(db_);
  if (failed && error == nullptr) ADD_FAILURE() << text << ": " << sqlite3_errmsg(db_);
  sqlite3_finalize(statement);
  return rows;
}

// Walks the result table's own cursor and leaves it at the end. Without a cursor command or a
// result table the answer is empty, just as for a SELECT that finds no rows.
std::vector<SQLRow> ResultRows(const TKMRSQLProcessor& processor) {
  auto* command = dynamic_cast<TKMRSQLCursorCommand*>(processor.Statement.get());
  TKMRTable* result = command == nullptr ? nullptr : command->ResultTable();
  std::vector<SQLRow> rows;
  if (result == nullptr) return rows;
  for (result->First(); !result->Eof(); result->Next()) {
    SQLRow row;
    for (int32_t i = 0; i < result->FieldCount(); ++i) {
      const db::TField& field = result->Fields()[i];
      if (field.IsNull()) {
        row.push_back("null");
        continue;
      }
      switch (field.DataType()) {
        case db::ftSmallint:
        case db::ftInteger:
        case db::ftWord:
        case db::ftAutoInc:
        case db::ftLargeint: row.push_back("i:" + std::to_string(field.AsLargeInt())); break;
        // SQLite has no boolean storage class, so a boolean is shown as the integer 1 or 0.
        case db::ftBoolean: row.push_back(field.AsBoolean() ? "i:1" : "i:0"); break;
        case db::ftFloat:
        case db::ftCurrency:
        case db::ftBCD: row.push_back(FloatCell(field.AsFloat())); break;
        case db::ftBlob:
        case db::ftGraphic: row.push_back(BlobCell(field.AsString())); break;
        case db::ftDate: {
          // A date is kept in SQLite as its ISO text, which orders as the date does.
          int year = 0, month = 0, day = 0;
          rtl::DecodeDate(field.AsDateTime(), year, month, day);
          char text[16];
          std::snprintf(text, sizeof text, "s:%04d-%02d-%02d", year, month, day);
          row.push_back(text);
          break;
        }
        default: row.push_back("s:" + rtl::AnsiToUtf8(field.AsString()));
      }
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

namespace {

std::string Show(const SQLRow& row) {
  std::string text = "(";
  for (size_t i = 0; i < row.size(); ++i) text += (i ? ", " : "") + row[i];
  return text + ")";
}

// An index past the end of the row gives "?" instead of a read out of range.
SQLRow Keys(const SQLRow& row, const std::vector<int>& keys) {
  SQLRow out;
  for (int k : keys) out.push_back(k < static_cast<int>(row.size()) ? row[k] : "?");
  return out;
}

// What one multiset has that the other has not, both sorted.
std::string MultisetDifference(std::vector<SQLRow> ours, std::vector<SQLRow> theirs) {
  std::sort(ours.begin(), ours.end());
  std::sort(theirs.begin(), theirs.end());
  if (ours == theirs) return {};
  std::vector<SQLRow> onlyOurs, onlyTheirs;
  // Needs both lists sorted and counts duplicates: a row that ours holds three times and SQLite
  // once is reported twice.
  std::set_difference(ours.begin(), ours.end(), theirs.begin(), theirs.end(), std::back_inserter(onlyOurs));
  std::set_difference(theirs.begin(), theirs.end(), ours.begin(), ours.end(), std::back_inserter(onlyTheirs));
  std::string text;
  for (size_t i = 0; i < onlyOurs.size() && i < 5; ++i) text += "\n  only ours:   " + Show(onlyOurs[i]);
  for (size_t i = 0; i < onlyTheirs.size() && i < 5; ++i) text += "\n  only SQLite: " + Show(onlyTheirs[i]);
  return text;
}

}  // namespace

std::string ResultDifference(const std::vector<SQLRow>& ours, const std::vector<SQLRow>& theirs,
                             const std::vector<int>& orderKeys) {
  // The sizes must be known equal before the code below uses positions of ours to index theirs.
  if (ours.size() != theirs.size())
    return "rows: ours " + std::to_string(ours.size()) + ", SQLite " + std::to_string(theirs.size()) +
           MultisetDifference(ours, theirs);
  if (!ours.empty() && ours[0].size() != theirs[0].size())
    return "columns: ours " + std::to_string(ours[0].size()) + ", SQLite " + std::to_string(theirs[0].size());
  if (orderKeys.empty()) return MultisetDifference(ours, theirs);
  size_t start = 0;
  // The loop runs one past the last row to close the last group. With keys A, A, B, rows 0 and 1
  // are compared at i = 2 and row 2 at i = 3.
  for (size_t i = 0; i <= ours.size(); ++i) {
    // Since the keys match at each position up to here, a group has the same bounds on both sides
    // and one start serves both.
    if (i < ours.size() && Keys(ours[i], orderKeys) != Keys(theirs[i], orderKeys))
      return "order at row " + std::to_string(i) + ": ours " + Show(ours[i]) + ", SQLite " + Show(theirs[i]);
    if (i == ours.size() || Keys(ours[i], orderKeys) != Keys(ours[start], orderKeys)) {
      std::vector<SQLRow> a(ours.begin() + start, ours.begin() + i), b(theirs.begin() + start, theirs.begin() + i);
      std::string difference = MultisetDifference(a, b);
      if (!difference.empty()) return "rows of equal keys from row " + std::to_string(start) + ":" + difference;
      start = i;
    }
  }
  return {};
}
