/*
 * Flattens a sheet into bytes and rebuilds it: three 32-bit numbers, then for each cell its row,
 * column, text length and text. Numbers keep the machine's own byte order, so both sides must run
 * on the same kind of machine. A sheet with the single cell "ab" takes 12 + 12 + 2 = 26 bytes.
 */
#include "platform/xls/SheetData.h"

#include <cstdint>
#include <cstring>

namespace xls {

namespace {

void Put(std::string& out, uint32_t value) { out.append(reinterpret_cast<const char*>(&value), sizeof value); }

bool Take(std::string_view& in, uint32_t& value) {
  if (in.size() < sizeof value) return false;
  // Copied, not cast, because texts of odd length leave later numbers unaligned.
  std::memcpy(&value, in.data(), sizeof value);
  in.remove_prefix(sizeof value);
  return true;
}

}  // namespace

std::string EncodeSheet(const SheetData& sheet) {
  std::string out;
  Put(out, static_cast<uint32_t>(sheet.lastRow));
  Put(out, static_cast<uint32_t>(sheet.lastColumn));
  Put(out, static_cast<uint32_t>(sheet.cells.size()));
  for (const auto& [at, text] : sheet.cells) {
    Put(out, static_cast<uint32_t>(at.first));
    Put(out, static_cast<uint32_t>(at.second));
    Put(out, static_cast<uint32_t>(text.size()));
    out += text;
  }
  return out;
}

bool DecodeSheet(std::string_view in, SheetData& sheet) {
  uint32_t rows = 0, columns = 0, count = 0;
  if (!Take(in, rows) || !Take(in, columns) || !Take(in, count)) return false;
  // Bounding both values first keeps the casts to int below in range.
  if (rows > 0x100000 || columns > 0x10000) return false;
  sheet = SheetData{static_cast<int>(rows), static_cast<int>(columns), {}};
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t row = 0, column = 0, length = 0;
    if (!Take(in, row) || !Take(in, column) || !Take(in, length) || in.size() < length) return false;
    if (row < 1 || row > rows || column < 1 || column > columns) return false;
    sheet.cells[{static_cast<int>(row), static_cast<int>(column)}] = std::string(in.substr(0, length));
    in.remove_prefix(length);
  }
  // Leftover bytes also mean failure; sheet may be filled by then.
  return in.empty();
}

}  // namespace xls
