// Reading PDF files back with the poppler tools, in a temporary folder of the test's own.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tests/platform/rtl/support/ScratchDir.h"

namespace report::test {

// A fresh temporary folder, removed with its contents when the object goes.
class TempFolder {
 public:
  TempFolder() : dir_("quorvel_report_"), path_(dir_.Path()) {}
  const std::filesystem::path& Path() const { return path_; }

 private:
  testsupport::ScratchDir dir_;
  std::filesystem::path path_;
};

// The standard output of "pdfinfo [options] file", "pdftotext -layout file -" and "pdffonts
// file" (UTF-8).
std::string PdfInfo(const std::filesystem::path& file, const std::string& options = "");
std::string PdfText(const std::filesystem::path& file);
std::string PdfFonts(const std::filesystem::path& file);

// From pdfinfo: the number after "Pages:", and the text after "Page size:" ("595.276 x 841.89
// pts (A4)").
int PdfPageCount(const std::filesystem::path& file);
std::string PdfPageSize(const std::filesystem::path& file);

// Every page of the file as a PNG picture at the resolution given (dots per inch), written by
// "pdftoppm" as "<prefix>-<page>.png" into the folder, which is created when missing; the
// pictures' paths in page order.
std::vector<std::filesystem::path> PdfToPng(const std::filesystem::path& file, const std::filesystem::path& folder,
                                            const std::string& prefix, int dpi = 60);

// The text with every run of blanks made one blank (pdftotext -layout spaces words its own way).
std::string OneBlank(const std::string& text);

}  // namespace report::test
