#include "platform/report/TextLayouts.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <string>
#include <vector>

#include "platform/report/Render.h"
#include "platform/report/Units.h"
#include "tests/platform/ui/support/TestApplication.h"

namespace report {
namespace {

class TextLayoutsTest : public ::testing::Test {
 protected:
  void SetUp() override { ui::test::TheApplication(); }
};

// A white sheet at 96 dots per inch (one unit a pixel) with the boxes painted on it as one page.
QImage Painted(const std::vector<TextBox>& boxes) {
  QImage sheet(400, 400, QImage::Format_RGB32);
  sheet.setDotsPerMeterX(3780);
  sheet.setDotsPerMeterY(3780);
  sheet.fill(Qt::white);
  PreparedPage page;
  for (const TextBox& box : boxes) page.objects.push_back(box);
  QPainter painter(&sheet);
  PaintPage(painter, page);
  painter.end();
  return sheet;
}

TextBox At(TextBox box, double top) {
  box.rect.top = top;
  return box;
}

TextBox Sample(std::string text) {
  TextBox box{.name = "Caja", .rect = {10, 0, 200, 120}, .text = std::move(text)};
  box.font.size = Points(12);
  return box;
}

QImage Lower(const QImage& sheet) { return sheet.copy(0, 200, 400, 200); }

struct SharedCase {
  const char* name;
  TextBox first;   // painted first, above, with the same text
  TextBox second;  // must come out as it does on a page of its own
};

// A paragraph laid out for one box must not be drawn for another of the same text that differs
// in anything its layout depends on.
TEST_F(TextLayoutsTest, ABoxOfTheSameTextDrawsItsOwnLayout) {
  const std::string text = "Etiqueta de prueba con varias palabras";
  auto centred = [&] {
    TextBox box = Sample(text);
    box.hAlign = HAlign::Center;
    return box;
  };
  auto narrow = [&] {
    TextBox box = Sample(text);
    box.rect.width = 90;
    return box;
  };
  auto narrowOneLine = [&] {
    TextBox box = narrow();
    box.wordWrap = false;
    return box;
  };
  auto bigger = [&] {
    TextBox box = Sample(text);
    box.font.size = Points(16);
    return box;
  };
  auto bold = [&] {
    TextBox box = Sample(text);
    box.font.bold = true;
    return box;
  };
  auto serif = [&] {
    TextBox box = Sample(text);
    box.font.name = "Times New Roman";
    return box;
  };
  const SharedCase cases[] = {
      {"alignment", Sample(text), centred()},     {"width", Sample(text), narrow()},
      {"wrapping", narrow(), narrowOneLine()},    {"size", Sample(text), bigger()},
      {"weight", Sample(text), bold()},           {"face", Sample(text), serif()},
      {"same box", Sample(text), Sample(text)},
  };
  for (const SharedCase& c : cases) {
    const QImage alone = Lower(Painted({At(c.second, 220)}));
    const QImage afterFirst = Lower(Painted({At(c.first, 0), At(c.second, 220)}));
    EXPECT_EQ(afterFirst, alone) << c.name;
    EXPECT_NE(alone, Lower(Painted({}))) << c.name << ": nothing painted";
  }
}

// CR LF, CR and LF each end a line; an empty line between two breaks stays.
TEST_F(TextLayoutsTest, LineBreaks) {
  const QImage lf = Painted({Sample("Uno\nDos")});
  EXPECT_EQ(Painted({Sample("Uno\r\nDos")}), lf);
  EXPECT_EQ(Painted({Sample("Uno\rDos")}), lf);
  EXPECT_NE(Painted({Sample("Uno\n\nDos")}), lf);
  EXPECT_EQ(Painted({Sample("Uno\r\n\r\nDos")}), Painted({Sample("Uno\n\nDos")}));
}

// Reaching the bound starts over, never under the paragraphs of the box being laid out, even one
// that has more of them than the bound.
TEST_F(TextLayoutsTest, BoundStartsOverBetweenBoxes) {
  QImage sheet(10, 10, QImage::Format_RGB32);
  TextLayouts layouts(&sheet, 2);
  const std::vector<std::string> texts = {"a\nb\nc", "d", "e\nf", "a\nb\nc", "g"};
  for (const std::string& text : texts) {
    const auto paragraphs = layouts.Paragraphs(Sample(text), 100);
    std::string seen;
    for (const LaidOutParagraph* paragraph : paragraphs) {
      if (!seen.empty()) seen += '\n';
      seen += paragraph->layout->text().toStdString();
      EXPECT_GT(paragraph->height, 0) << text;
    }
    EXPECT_EQ(seen, text);
  }
}

}  // namespace
}  // namespace report
