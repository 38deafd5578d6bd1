// Reading a spreadsheet workbook (".xls", the binary format of the 97-2003 versions): the first
// worksheet's used range and its cells as text, the way a cell's raw value turns into text in
// the program's setting: a number as its general text ("300002", "3,5"), a date as the short
// date ("20/05/2016"), a date and time or a time with the long time ("9:05:00"), text in the
// program's Windows-1252 (a character it lacks becomes "?"), an empty cell as "".
// The sheet is read whole when the workbook is opened, by a short-lived child process, so a
// file that trips the reading library can only bring that process down. A file that is not
// such a workbook, is damaged, empty or protected by a password raises EWorkbookError with a
// clear message; nothing else of the system is touched.
#pragma once

#include <string>

#include "platform/rtl/Exception.h"
#include "platform/xls/SheetData.h"

namespace xls {

class EWorkbookError : public rtl::Exception {
 public:
  using Exception::Exception;
};

// "Cannot read the workbook "<file>": <reason>", the file's name (file system bytes, UTF-8)
// in Windows-1252 like every message.
std::string WorkbookErrorMessage(const std::string& fileName, const std::string& reason);

class Workbook {
 public:
  // Opens the workbook and reads its first worksheet.
  explicit Workbook(const std::string& fileName);

  // The used range of the first worksheet, from A1: its last row and last column (1-based;
  // 0 when the sheet is empty).
  int LastRow() const { return sheet_.lastRow; }
  int LastColumn() const { return sheet_.lastColumn; }

  // The cell at row and column (1-based) as text; "" when empty or outside the used range.
  std::string Cell(int row, int column) const;

 private:
  SheetData sheet_;
};

}  // namespace xls
