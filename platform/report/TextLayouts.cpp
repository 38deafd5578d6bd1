/*
 * Shapes the paragraphs of text boxes and caches them for drawing. Paragraphs splits a text and
 * asks Paragraph for each piece, which returns the cached layout or builds one with a font from
 * FontOf. Both caches are keyed by strings holding everything that affects the shaping, so a new
 * setting that changes the layout must also enter the key.
 */
#include "platform/report/TextLayouts.h"

#include <algorithm>

#include "platform/ui/QtText.h"

namespace report {
namespace {

void AppendBytes(std::string& key, const void* value, std::size_t size) {
  key.append(static_cast<const char*>(value), size);
}

// The colour is left out because it is applied by the pen when drawing. The style flags add up:
// bold and underline give 1 + 4 = 5.
std::string FontKey(const Font& font) {
  std::string key = font.name;
  key += '\0';
  AppendBytes(key, &font.size, sizeof font.size);
  key += char(font.bold) + 2 * char(font.italic) + 4 * char(font.underline);
  return key;
}

// The paragraphs of a text: split at CR LF, CR and LF, empty ones kept.
std::vector<std::string_view> SplitParagraphs(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    out.push_back(text.substr(start, i - start));
    // Skips the LF of a CR LF pair, which would otherwise add an empty paragraph.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  out.push_back(text.substr(start));
  return out;
}

}  // namespace

std::vector<const LaidOutParagraph*> TextLayouts::Paragraphs(const TextBox& text, double width) {
  const std::vector<std::string_view> parts = SplitParagraphs(text.text);
  // Emptied before any pointer is collected, never midway, since clearing would destroy layouts
  // already in the result. Later insertions do not move the map's elements.
  if (paragraphs_.size() + parts.size() > maxParagraphs_) paragraphs_.clear();
  std::vector<const LaidOutParagraph*> out;
  out.reserve(parts.size());
  for (std::string_view part : parts) out.push_back(&Paragraph(text, width, part));
  return out;
}

const QFont& TextLayouts::FontOf(const Font& font) {
  auto [found, added] = fonts_.try_emplace(FontKey(font));
  if (added) {
    QFont& made = found->second;
    made = QFont(ui::ToQString(font.name));
    // Units to points: a size of 16 units becomes 12 points.
    made.setPointSizeF(font.size * 72.0 / 96.0);
    made.setBold(font.bold);
    made.setItalic(font.italic);
    made.setUnderline(font.underline);
  }
  return found->second;
}

const LaidOutParagraph& TextLayouts::Paragraph(const TextBox& text, double width, std::string_view paragraph) {
  std::string key = FontKey(text.font);
  AppendBytes(key, &width, sizeof width);
  key += char(text.hAlign);
  key += char(text.wordWrap);
  key.append(paragraph);
  auto found = paragraphs_.find(key);
  if (found != paragraphs_.end()) return found->second;

  QTextOption option;
  option.setAlignment(text.hAlign == HAlign::Center    ? Qt::AlignHCenter
                      : text.hAlign == HAlign::Right   ? Qt::AlignRight
                      : text.hAlign == HAlign::Justify ? Qt::AlignJustify
                                                       : Qt::AlignLeft);
  option.setWrapMode(text.wordWrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
  LaidOutParagraph laid;
  laid.layout = std::make_unique<QTextLayout>(ui::ToQString(paragraph), FontOf(text.font), device_);
  laid.layout->setTextOption(option);
  // Keeps the shaped glyphs after the layout, for every drawing of it.
  laid.layout->setCacheEnabled(true);
  laid.layout->beginLayout();
  for (QTextLine line = laid.layout->createLine(); line.isValid(); line = laid.layout->createLine()) {
    // Gaps wider than the box make the width negative; it is then taken as zero.
    line.setLineWidth(std::max(width, 0.0));
    line.setPosition(QPointF(0, laid.height));
    laid.height += line.height();
  }
  laid.layout->endLayout();
  return paragraphs_.emplace(std::move(key), std::move(laid)).first->second;
}

}  // namespace report
