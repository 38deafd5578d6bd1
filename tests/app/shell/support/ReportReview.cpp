/*
 * Exports a prepared report and fills the result from the written file, so that page count, paper
 * size, text and pictures are those of the PDF and not of the document in memory. The export has
 * to come before the readers, which all open that file.
 */
#include "tests/app/shell/support/ReportReview.h"

#include "platform/report/Output.h"
#include "tests/platform/ui/support/TestApplication.h"

namespace shell::test {

ReviewedPdf ExportForReview(const report::Document& document, const report::test::TempFolder& folder,
                            const std::string& name) {
  ui::test::TheApplication();
  ReviewedPdf out;
  out.file = folder.Path() / (name + ".pdf");
  report::ExportPdf(document, out.file);
  out.pages = report::test::PdfPageCount(out.file);
  out.pageSize = report::test::PdfPageSize(out.file);
  out.text = report::test::OneBlank(report::test::PdfText(out.file));
  out.pictures = report::test::PdfToPng(out.file, std::filesystem::path(QUORVEL_BINARY_DIR) / "artifacts" / "app", name);
  return out;
}

}  // namespace shell::test
