// The first worksheet of a workbook as read: its used range and its non-empty cells as text,
// and the byte form in which a reading child process hands it back.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <utility>

namespace xls {

struct SheetData {
  int lastRow = 0;
  int lastColumn = 0;
  std::map<std::pair<int, int>, std::string> cells;  // (row, column), 1-based
};

std::string EncodeSheet(const SheetData& sheet);
// False when the bytes are not a whole encoded sheet.
bool DecodeSheet(std::string_view bytes, SheetData& sheet);

}  // namespace xls
