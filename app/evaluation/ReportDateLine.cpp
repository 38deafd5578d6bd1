/*
 * Builds the reports' date line from separately formatted day, month and year; only the month is
 * lower-cased, so the town keeps its capitals.
 */
#include "app/evaluation/ReportDateLine.h"

#include "platform/rtl/CaseMapping.h"
#include "platform/rtl/DateTimeText.h"

namespace evaluation {

std::string ReportDateLine(std::string_view town, rtl::TDateTime date) {
  std::string day = rtl::FormatDateTime("d", date);
  std::string month = rtl::AnsiLowerCase(rtl::FormatDateTime("mmmm", date));
  std::string year = rtl::FormatDateTime("yyyy", date);
  return "En  " + std::string(town) + ",  a " + day + "  de  " + month + "  de  " + year;
}

}  // namespace evaluation
