// The laid-out paragraphs of text boxes, kept while a document is painted on one device. Reports
// repeat their texts (a label's "Centro:" line, a list's course and group), so a paragraph of the
// same text, font, width and alignment is shaped once and drawn from the same layout wherever it
// recurs; what is drawn is exactly what a fresh layout draws.
#pragma once

#include <QFont>
#include <QTextLayout>
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/report/Objects.h"

class QPaintDevice;

namespace report {

// One paragraph laid out in its width, its lines stacked from y = 0.
struct LaidOutParagraph {
  std::unique_ptr<QTextLayout> layout;
  double height = 0;
};

class TextLayouts {
 public:
  // Enough for the distinct lines of the label sheets of 1 000 pupils; a document with more
  // distinct texts starts over when it reaches the bound, which costs time and never changes
  // what is drawn.
  static constexpr std::size_t kMaxParagraphs = 8192;

  // The device must outlive the object; layouts are made at its resolution.
  explicit TextLayouts(QPaintDevice* device, std::size_t maxParagraphs = kMaxParagraphs)
      : device_(device), maxParagraphs_(maxParagraphs) {}

  // The text box's text split into paragraphs (the program separates lines by CR LF, CR or LF),
  // each laid out in the width given (device units) with the box's font, alignment and wrapping.
  // The pointers stay valid until the next call.
  std::vector<const LaidOutParagraph*> Paragraphs(const TextBox& text, double width);

 private:
  const QFont& FontOf(const Font& font);
  const LaidOutParagraph& Paragraph(const TextBox& text, double width, std::string_view paragraph);

  QPaintDevice* device_;
  std::size_t maxParagraphs_;
  std::map<std::string, QFont> fonts_;
  // Keyed by font, width, alignment, wrapping and text; emptied when it reaches its bound.
  std::unordered_map<std::string, LaidOutParagraph> paragraphs_;
};

}  // namespace report
