// SQLiteMirror: SQLite as the independent reference of the SQL differential tests, and the
// translation of this engine's statements into what SQLite must run to give the same rows.
//
// The connection has two collations registered through ICU's own C API (nothing of ours in the
// loop): "es", Spanish at tertiary strength with punctuation not ignored (how this engine
// compares, orders and de-duplicates texts), and "es_ci", the same at secondary strength (how it
// compares texts without regard to case). Text columns of the reference tables are declared
// COLLATE es. LIKE is case-sensitive there, as here. Texts cross as UTF-8 on this side, Windows-
// 1252 on the engine's side.
//
// Cells are typed text: "null", "i:<integer>", "f:<float to 10 digits>", "s:<UTF-8 text>",
// "b:<bytes in hex>"; both sides render through the same forms, so a row compares with its column
// count and types. A memo column is a text there (TEXT), a BLOB or picture column a BLOB, compared
// byte for byte.
#pragma once

#include <cstdint>
#include <utility>
#include <string>
#include <vector>

struct sqlite3;
class TKMRSQLProcessor;

using SQLRow = std::vector<std::string>;
// A named parameter's value for both sides, as a typed cell.
using SQLBind = std::pair<std::string, std::string>;

// The typed cell of a BLOB's bytes.
std::string BlobCell(const std::string& bytes);

class SQLiteMirror {
 public:
  // Opens (creating) the database at path; ":memory:" for one in memory.
  explicit SQLiteMirror(const std::string& path = ":memory:");
  ~SQLiteMirror();
  SQLiteMirror(const SQLiteMirror&) = delete;
  SQLiteMirror& operator=(const SQLiteMirror&) = delete;

  // Runs SQLite's own text; the rows it changed. A failure is a test failure (the text is shown).
  int64_t Exec(const std::string& text);
  // The same with ":name" parameters bound from typed cells ("b:" as a BLOB).
  int64_t Exec(const std::string& text, const std::vector<SQLBind>& binds);
  // The rows of a SELECT in SQLite's own text, typed cells.
  std::vector<SQLRow> Rows(const std::string& text, std::string* error = nullptr);
  sqlite3* Handle() const { return db_; }

 private:
  sqlite3* db_ = nullptr;
};

// The statement SQLite runs for one of this engine (UTF-8 in, UTF-8 out); each rule it applies is
// stated where it is applied. Statements whose meaning no token rewrite can carry (set operators
// that keep duplicates, CORRESPONDING) are written for SQLite by hand beside them. A ":name"
// parameter stays as it is.
std::string ToSQLite(const std::string& ours);

// The rows of the processor's last result, typed cells as SQLiteMirror gives them (texts in UTF-8).
std::vector<SQLRow> ResultRows(const TKMRSQLProcessor& processor);

// Empty when the two results agree, otherwise what differs. Rows compare as multisets; with
// orderKeys (output column indexes) the key columns must also come in the same sequence, rows of
// equal keys compared as multisets.
std::string ResultDifference(const std::vector<SQLRow>& ours, const std::vector<SQLRow>& theirs,
                             const std::vector<int>& orderKeys = {});
