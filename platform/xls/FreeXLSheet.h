// The first worksheet of an ".xls" workbook read in this process through libfreexl: the used
// range and every non-empty cell's raw value as text (see Workbook.h for the texts). Raises
// EWorkbookError with the reason when the file cannot be read. The library trusts the file's
// record lengths, so a damaged file may make it misbehave: Workbook runs this in a child.
#pragma once

#include <string>

#include "platform/xls/SheetData.h"

namespace xls {

SheetData ReadFirstSheet(const std::string& fileName);

}  // namespace xls
