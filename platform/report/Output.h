// Where a prepared report goes: a PDF file, a printer, or the modal print preview window from
// which the user pages, zooms and prints.
#pragma once

#include <filesystem>
#include <functional>

#include "platform/report/Document.h"
#include "platform/report/Report.h"

class QPrinter;

namespace report {

// Writes the document as a PDF file (A4 pages in their orientations, fonts embedded); an error
// naming the file when it cannot be written.
void ExportPdf(const Document& document, const std::filesystem::path& file);

// Prints the document on the printer as configured (full page, each page A4 in its orientation).
void Print(const Document& document, QPrinter& printer);

// Shows the document in the modal print preview window; returns when the user closes it.
void ShowPreview(const Document& document);

// The show-report operation: prepares the report anew and shows it in the preview window, or
// hands the prepared document to the sink installed in its place.
void ShowReport(const Report& report);

// Where ShowReport sends prepared documents instead of the preview window (tests and scripted
// runs export PDF files there while the report's data sets still hold their rows); nullptr: the
// preview again. Returns the previous sink.
using ReportSink = std::function<void(const Document& document)>;
ReportSink SetReportSink(ReportSink sink);

}  // namespace report
