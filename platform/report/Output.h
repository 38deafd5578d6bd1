// Where a prepared report goes: a PDF file, a printer, or the modal print preview window from
// which the user pages, zooms and prints.
#pragma once

#include <filesystem>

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

// The show-report operation: prepares the report anew and shows it in the preview window.
void ShowReport(const Report& report);

}  // namespace report
