// Report tests of the program: a prepared report written to a PDF file in the test's temporary
// folder, read back with the poppler tools, and every page kept as a PNG picture under
// <build>/artifacts/app/ for a person to look at.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/report/Document.h"
#include "tests/platform/report/support/PdfTools.h"

namespace shell::test {

struct ReviewedPdf {
  std::filesystem::path file;                  // <temporary folder>/<name>.pdf
  int pages = 0;                               // as pdfinfo counts them
  std::string pageSize;                        // pdfinfo's page size of the first page
  std::string text;                            // pdftotext -layout, runs of blanks made one
  std::vector<std::filesystem::path> pictures; // <build>/artifacts/app/<name>-<page>.png
};

// The application object is created first (fonts need it). The name must be unique among the
// program's report tests: it names the kept pictures.
ReviewedPdf ExportForReview(const report::Document& document, const report::test::TempFolder& folder,
                            const std::string& name);

// pdfinfo's page sizes of A4 paper.
inline constexpr const char* kA4Portrait = "595 x 842 pts (A4)";
inline constexpr const char* kA4Landscape = "842 x 595 pts (A4)";

}  // namespace shell::test
