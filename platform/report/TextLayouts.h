// The laid-out paragraphs of text boxes, kept while a document is painted on one device. Reports
// repeat their texts (a label's "Centro:" line, a list's course and group), so a paragraph of the
// same text, font, width and alignment is shaped once and drawn from the same layout wherever it
// recurs; what is drawn is exactly what a fresh layout draws.
#pragma once

#include <QFont>
#include <QTextLayout>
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
  // The device must outlive the object; layouts are made at its resolution.
  explicit TextLayouts(QPaintDevice* device) : device_(device) {}

  // The text box's text split into paragraphs (the program separates lines by CR LF, CR or LF),
  // each laid out in the width given (device units) with the box's font, alignment and wrapping.
  // The pointers stay valid until the next call.
  std::vector<const LaidOutParagraph*> Paragraphs(const TextBox& text, double width);

 private:
  const QFont& FontOf(const Font& font);
  const LaidOutParagraph& Paragraph(const TextBox& text, double width, std::string_view paragraph);

  QPaintDevice* device_;
  std::map<std::string, QFont> fonts_;
  // Keyed by font, width, alignment, wrapping and text; emptied when it reaches its bound.
  std::unordered_map<std::string, LaidOutParagraph> paragraphs_;
};

}  // namespace report
