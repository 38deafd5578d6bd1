/*
 * Makes cheap checks on the file in this process, leaves the parsing to a child, and decodes the
 * child's answer into the sheet. An exception cannot cross the process border, so the child sends
 * its message as text and the parent throws it anew. Cell later reads only the decoded map, not
 * the file.
 */
#include "platform/xls/Workbook.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "platform/rtl/TextEncoding.h"
#include "platform/xls/ChildRun.h"
#include "platform/xls/FreeXLSheet.h"

namespace xls {

namespace {

constexpr int kReadTimeoutMs = 120000;

[[noreturn]] void Raise(const std::string& fileName, const std::string& reason) {
  throw EWorkbookError(WorkbookErrorMessage(fileName, reason));
}

// Every .xls workbook is a compound document, which begins with these eight bytes.
bool HasCompoundFileSignature(const std::string& fileName) {
  static const unsigned char kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  unsigned char head[8] = {};
  std::FILE* file = std::fopen(fileName.c_str(), "rb");
  if (!file) Raise(fileName, "the file cannot be opened");
  size_t n = std::fread(head, 1, sizeof head, file);
  std::fclose(file);
  // A file shorter than eight bytes fails on the count alone.
  return n == sizeof head && std::memcmp(head, kSignature, sizeof head) == 0;
}

}  // namespace

std::string WorkbookErrorMessage(const std::string& fileName, const std::string& reason) {
  // Only the file name is converted; the reason must already be in the program's encoding.
  return "Cannot read the workbook \"" + rtl::Utf8ToAnsi(fileName) + "\": " + reason;
}

Workbook::Workbook(const std::string& fileName) {
  struct stat st {};
  if (stat(fileName.c_str(), &st) != 0) Raise(fileName, "the file does not exist");
  if (S_ISDIR(st.st_mode)) Raise(fileName, "it is a folder");
  // Tested before the signature, which an empty file would fail with a less exact reason.
  if (st.st_size == 0) Raise(fileName, "the file is empty");
  if (!HasCompoundFileSignature(fileName)) Raise(fileName, "it is not an .xls workbook");

  // The child answers "K" and the sheet, or "E" and the message of its error.
  std::string answer;
  bool answered = RunInChild(
      [&]() -> std::string {
        try {
          return "K" + EncodeSheet(ReadFirstSheet(fileName));
        } catch (const EWorkbookError& e) {
          // The message already names the file, so the parent must not wrap it again. Other
          // exceptions make RunInChild return false.
          return "E" + e.Message();
        }
      },
      answer, kReadTimeoutMs);
  if (answered && !answer.empty() && answer[0] == 'E') throw EWorkbookError(answer.substr(1));
  // A crash, a time-out and an undecodable answer all end in the same message. The order matters:
  // substr(1) needs a non-empty answer.
  if (!answered || answer.empty() || answer[0] != 'K' || !DecodeSheet(std::string_view(answer).substr(1), sheet_)) {
    Raise(fileName, "the workbook is damaged");
  }
}

std::string Workbook::Cell(int row, int column) const {
  auto it = sheet_.cells.find({row, column});
  return it == sheet_.cells.end() ? std::string() : it->second;
}

}  // namespace xls
