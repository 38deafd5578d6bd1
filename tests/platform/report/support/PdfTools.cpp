/*
 * Reads PDF files for the tests by running pdfinfo, pdftotext, pdffonts and pdftoppm, which must
 * be installed. Commands go through Run, which returns what the tool printed and throws when it
 * fails; After then picks single values out of pdfinfo's lines.
 */
#include "tests/platform/report/support/PdfTools.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace report::test {
namespace {

std::string Quote(const std::filesystem::path& file) { return "'" + file.string() + "'"; }

std::string Run(const std::string& command) {
  std::FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) throw std::runtime_error("cannot run " + command);
  std::string out;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  // pclose waits for the command and returns its status. The shell reports a tool it cannot find
  // as a failure too, so that also ends here.
  if (pclose(pipe) != 0) throw std::runtime_error("failed: " + command);
  return out;
}

}  // namespace

std::string PdfInfo(const std::filesystem::path& file, const std::string& options) {
  return Run("pdfinfo " + options + " " + Quote(file));
}
// The final "-" sends the text to standard output, where Run reads it, instead of to a file.
std::string PdfText(const std::filesystem::path& file) { return Run("pdftotext -layout " + Quote(file) + " -"); }
std::string PdfFonts(const std::filesystem::path& file) { return Run("pdffonts " + Quote(file)); }

namespace {

// The rest of the line after "key", blanks before it skipped; empty when there is no such line.
std::string After(const std::string& text, const std::string& key) {
  // With the key "Pages:" the line "Pages:   3" gives "3".
  std::size_t at = text.find(key);
  if (at == std::string::npos) return {};
  std::size_t from = text.find_first_not_of(' ', at + key.size());
  std::size_t end = text.find('\n', from);
  return text.substr(from, end == std::string::npos ? std::string::npos : end - from);
}

}  // namespace

int PdfPageCount(const std::filesystem::path& file) {
  std::string pages = After(PdfInfo(file), "Pages:");
  // Without a "Pages:" line the result is -1, which no expected count matches.
  return pages.empty() ? -1 : std::stoi(pages);
}

std::string PdfPageSize(const std::filesystem::path& file) { return After(PdfInfo(file), "Page size:"); }

std::vector<std::filesystem::path> PdfToPng(const std::filesystem::path& file, const std::filesystem::path& folder,
                                            const std::string& prefix, int dpi) {
  std::filesystem::create_directories(folder);
  // "<prefix>-<digits>.png": the pages of an earlier run of the same prefix.
  auto isPage = [&prefix](const std::filesystem::path& path) {
    std::string name = path.filename().string();
    // The dash and ".png" take five characters, so a longer name is needed to leave room for a
    // digit. With prefix "p", "p-12.png" has 8 characters and the number is the 8 - 1 - 5 = 2 from
    // position 2.
    if (name.size() <= prefix.size() + 5 || name.rfind(prefix + "-", 0) != 0 || path.extension() != ".png") return false;
    std::string number = name.substr(prefix.size() + 1, name.size() - prefix.size() - 5);
    return number.find_first_not_of("0123456789") == std::string::npos;
  };
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    // Old pages go first; otherwise a run with fewer pages would return leftovers among its own.
    if (isPage(entry.path())) std::filesystem::remove(entry.path());
  }
  Run("pdftoppm -png -r " + std::to_string(dpi) + " " + Quote(file) + " " + Quote(folder / prefix));
  std::vector<std::filesystem::path> pages;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (isPage(entry.path())) pages.push_back(entry.path());
  }
  // pdftoppm pads the page numbers to one width, so the names sort in page order.
  std::sort(pages.begin(), pages.end());
  return pages;
}

std::string OneBlank(const std::string& text) {
  std::string out;
  for (char c : text) {
    // Only blanks are merged; line ends and form feeds stay.
    if (c == ' ' && !out.empty() && out.back() == ' ') continue;
    out.push_back(c);
  }
  return out;
}

}  // namespace report::test
