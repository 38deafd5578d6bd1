// The date line of the sixth-year reports (pupil report, group record sheet): "En  " + town +
// ",  a " + the day without a leading zero + "  de  " + the month's name in lower case + "  de  "
// + the four-digit year, the blanks exactly so; 5 May 2016 in Villaverde gives
// "En  Villaverde,  a 5  de  mayo  de  2016". Month names are the program's Spanish ones
// (rtl::ProgramFormatSettings); no process-wide setting is read or changed.
#pragma once

#include <string>
#include <string_view>

#include "platform/rtl/DateTime.h"

namespace evaluation {

std::string ReportDateLine(std::string_view town, rtl::TDateTime date);

}  // namespace evaluation
