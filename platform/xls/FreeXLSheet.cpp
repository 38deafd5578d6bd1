/*
 * Opens a workbook through libfreexl, turns away protected ones and those without a worksheet,
 * then walks the used range of the first sheet and turns each cell into text. Failures leave by
 * exception, and Handle closes the library's handle on the way out. Cells with empty text are not
 * stored, so the map can be sparse while lastRow and lastColumn still give the full range.
 */
#include "platform/xls/FreeXLSheet.h"

#include <freexl.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>

#include "platform/rtl/DateTime.h"
#include "platform/rtl/DateTimeText.h"
#include "platform/rtl/FloatText.h"
#include "platform/rtl/TextEncoding.h"
#include "platform/xls/Workbook.h"

namespace xls {

namespace {

std::string Reason(int code) {
  switch (code) {
    case FREEXL_FILE_NOT_FOUND:
      return "the file does not exist";
    case FREEXL_INSUFFICIENT_MEMORY:
      return "there is not enough memory";
    case FREEXL_INVALID_CFBF_HEADER:
      return "it is not an .xls workbook";
    case FREEXL_UNSUPPORTED_CHARSET:
    case FREEXL_INVALID_CHARACTER:
      return "its text cannot be read";
    default:
      // Codes without a case of their own are reported as damage.
      return "the workbook is damaged";
  }
}

[[noreturn]] void Raise(const std::string& fileName, const std::string& reason) {
  throw EWorkbookError(WorkbookErrorMessage(fileName, reason));
}

// Closes a freexl handle, also when opening it failed half-way.
struct Handle {
  const void* handle = nullptr;
  ~Handle() {
    if (handle) freexl_close(handle);
  }
};

// freexl writes dates as "YYYY-MM-DD", date-times as "YYYY-MM-DD HH:MM:SS", times as "HH:MM:SS".
std::string DateText(const char* text, unsigned char type) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  rtl::TDateTime value = 0;
  if (type == FREEXL_CELL_DATE) {
    // All three numbers must be read and the date accepted: "2016-05-20" gives y 2016, mo 5, d 20
    // and goes on to the short date form.
    if (std::sscanf(text, "%d-%d-%d", &y, &mo, &d) == 3 && rtl::TryEncodeDate(y, mo, d, value)) {
      return rtl::DateToStr(value);
    }
  } else if (type == FREEXL_CELL_DATETIME) {
    if (std::sscanf(text, "%d-%d-%d %d:%d:%d", &y, &mo, &d, &h, &mi, &s) == 6 &&
        rtl::TryEncodeDateTime(y, mo, d, h, mi, s, 0, value)) {
      return rtl::DateTimeToStr(value);
    }
  } else if (std::sscanf(text, "%d:%d:%d", &h, &mi, &s) == 3 && rtl::TryEncodeTime(h, mi, s, 0, value)) {
    return rtl::TimeToStr(value);
  }
  // A text that does not parse, or whose values are refused, is shown as the library gave it
  // instead of being lost.
  return text;
}

std::string CellText(const FreeXL_CellValue& cell) {
  switch (cell.type) {
    case FREEXL_CELL_INT:
      return std::to_string(cell.value.int_value);
    case FREEXL_CELL_DOUBLE:
      // Infinity and NaN have no useful text; they become empty, and the cell is then left out of
      // the sheet.
      return std::isfinite(cell.value.double_value) ? rtl::FloatToStr(cell.value.double_value) : "";
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
      // The library gives text as UTF-8; the program's text is Windows-1252.
      return cell.value.text_value ? rtl::Utf8ToAnsi(cell.value.text_value) : "";
    case FREEXL_CELL_DATE:
    case FREEXL_CELL_DATETIME:
    case FREEXL_CELL_TIME:
      return cell.value.text_value ? DateText(cell.value.text_value, cell.type) : "";
    default:
      return "";
  }
}

}  // namespace

SheetData ReadFirstSheet(const std::string& fileName) {
  Handle book;
  int rc = freexl_open(fileName.c_str(), &book.handle);
  if (rc != FREEXL_OK) Raise(fileName, Reason(rc));
  unsigned int info = 0;
  // Tested before the sheet is touched, so that the user hears of the password and not of some
  // later failure. A failed query is not an error by itself; reading simply goes on.
  if (freexl_get_info(book.handle, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK && info == FREEXL_BIFF_OBFUSCATED) {
    Raise(fileName, "the workbook is protected by a password");
  }
  rc = freexl_get_info(book.handle, FREEXL_BIFF_SHEET_COUNT, &info);
  if (rc != FREEXL_OK) Raise(fileName, Reason(rc));
  if (info == 0) Raise(fileName, "the workbook has no worksheet");
  // The dimension and cell calls below work on the active worksheet, so the selection has to come
  // first.
  rc = freexl_select_active_worksheet(book.handle, 0);
  if (rc != FREEXL_OK) Raise(fileName, Reason(rc));
  unsigned int rows = 0;
  unsigned short columns = 0;
  rc = freexl_worksheet_dimensions(book.handle, &rows, &columns);
  if (rc != FREEXL_OK) Raise(fileName, Reason(rc));
  SheetData sheet;
  // The untouched SheetData already says 0 rows and 0 columns.
  if (rows == 0 || columns == 0) return sheet;
  sheet.lastRow = static_cast<int>(rows);
  sheet.lastColumn = columns;
  for (unsigned int r = 0; r < rows; ++r) {
    for (unsigned short c = 0; c < columns; ++c) {
      FreeXL_CellValue cell;
      rc = freexl_get_cell_value(book.handle, r, c, &cell);
      if (rc != FREEXL_OK) Raise(fileName, Reason(rc));
      std::string text = CellText(cell);
      // The library counts from 0 and SheetData from 1: r 0, c 2 is stored under (1, 3).
      if (!text.empty()) sheet.cells[{static_cast<int>(r) + 1, c + 1}] = std::move(text);
    }
  }
  return sheet;
}

}  // namespace xls
