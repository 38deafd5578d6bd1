/*
 * Draws prepared pages with QPainter, scaling report units to the pixels of the device.
 * RenderDocument sets up each sheet of a paged device and PaintPage serves a single page on a
 * painter the caller owns; both hand the page to the same Painter, which draws its objects in
 * their stored order, later ones over earlier ones. Text goes through a TextLayouts made for the
 * same device, shared by all pages of a document but made anew for each PaintPage call.
 */
#include "platform/report/Render.h"

#include <QImage>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <algorithm>
#include <vector>

#include "platform/report/HeapRetention.h"
#include "platform/report/ReportError.h"
#include "platform/report/TextLayouts.h"

namespace report {
namespace {

// Splits 0xRRGGBB into its channels: 0xFF8000 gives red 255, green 128, blue 0.
QColor ToQColor(Color c) { return QColor((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF); }

Qt::PenStyle ToQt(LineStyle style) {
  switch (style) {
    case LineStyle::Dash: return Qt::DashLine;
    case LineStyle::Dot: return Qt::DotLine;
    case LineStyle::Solid: break;
  }
  return Qt::SolidLine;
}

class Painter {
 public:
  // The layouts must have been made for the painter's device.
  Painter(QPainter& painter, TextLayouts& layouts)
      : p_(painter),
        layouts_(layouts),
        sx_(painter.device()->logicalDpiX() / 96.0),
        sy_(painter.device()->logicalDpiY() / 96.0) {}

  // The visit picks the overload for the kind of object held, so each kind needs its own Paint
  // below.
  void Paint(const Object& object) {
    std::visit([this](const auto& o) { Paint(o); }, object);
  }

 private:
  // At 1200 dots per inch the scale is 12.5, so a left edge of 96 units lands at 1200 pixels, one
  // inch in.
  QRectF Map(const Rect& r) const { return QRectF(r.left * sx_, r.top * sy_, r.width * sx_, r.height * sy_); }

  QPen Pen(Color color, double width, LineStyle style) const {
    // Lines never get thinner than one device pixel, which keeps hairlines visible at low
    // resolutions.
    QPen pen(ToQColor(color), std::max(width * sx_, 1.0), ToQt(style));
    // Flat caps end a line exactly at its end points; Qt's default square cap would run on by half
    // the width.
    pen.setCapStyle(Qt::FlatCap);
    return pen;
  }

  void PaintFrame(const QRectF& box, const Frame& frame) {
    if (!frame.Any()) return;
    p_.setPen(Pen(frame.color, frame.width, frame.style));
    if (frame.left) p_.drawLine(box.topLeft(), box.bottomLeft());
    if (frame.right) p_.drawLine(box.topRight(), box.bottomRight());
    if (frame.top) p_.drawLine(box.topLeft(), box.topRight());
    if (frame.bottom) p_.drawLine(box.bottomLeft(), box.bottomRight());
  }

  void Paint(const TextBox& text) {
    QRectF box = Map(text.rect);
    if (box.width() <= 0 || box.height() <= 0) return;
    if (text.fill) p_.fillRect(box, ToQColor(*text.fill));
    PaintText(text, box);
    // Drawn last, so that neither the fill nor the text covers the frame.
    PaintFrame(box, text.frame);
  }

  void PaintText(const TextBox& text, const QRectF& box) {
    if (text.text.empty()) return;
    // The gaps narrow the layout width and shift the text, while clipping below uses the whole
    // box.
    QRectF inner = box.adjusted(text.gapX * sx_, text.gapY * sy_, -text.gapX * sx_, -text.gapY * sy_);
    const std::vector<const LaidOutParagraph*> paragraphs = layouts_.Paragraphs(text, inner.width());
    double height = 0;
    for (const LaidOutParagraph* paragraph : paragraphs) height += paragraph->height;
    double top = inner.top();
    // Text taller than the box gives a negative offset: 60 high in 40, centred, starts 10 above
    // the inner edge and loses as much at the bottom.
    if (text.vAlign == VAlign::Center) top += (inner.height() - height) / 2;
    if (text.vAlign == VAlign::Bottom) top += inner.height() - height;

    p_.save();
    p_.setClipRect(box);
    p_.setPen(ToQColor(text.font.color));
    for (const LaidOutParagraph* paragraph : paragraphs) {
      paragraph->layout->draw(&p_, QPointF(inner.left(), top));
      top += paragraph->height;
    }
    // Undoes the clip and the pen, which would otherwise cut off the frame and later objects.
    p_.restore();
  }

  void Paint(const Picture& picture) {
    QRectF box = Map(picture.rect);
    if (box.width() <= 0 || box.height() <= 0) return;
    QImage image;
    if (image.loadFromData(reinterpret_cast<const uchar*>(picture.image.data()), qsizetype(picture.image.size())) &&
        image.width() > 0 && image.height() > 0) {
      // Stretched into the box, keeping the aspect ratio, from the box's top-left corner.
      double scale = std::min(box.width() / image.width(), box.height() / image.height());
      // A 400 by 100 image in a 200 by 100 box is scaled by min(0.5, 1) to 200 by 50, leaving the
      // lower half empty. If decoding fails, just the frame is drawn.
      p_.drawImage(QRectF(box.topLeft(), QSizeF(image.width() * scale, image.height() * scale)), image);
    }
    PaintFrame(box, picture.frame);
  }

  void Paint(const Shape& shape) {
    QRectF box = Map(shape.rect);
    if (box.width() <= 0 || box.height() <= 0) return;
    p_.setBrush(shape.fill ? QBrush(ToQColor(*shape.fill)) : QBrush(Qt::NoBrush));
    p_.setPen(shape.outline ? Pen(*shape.outline, shape.outlineWidth, LineStyle::Solid) : QPen(Qt::NoPen));
    p_.drawRect(box);
    p_.setBrush(Qt::NoBrush);
  }

  // No test for an empty box here: a horizontal line has no height and a vertical one no width.
  void Paint(const Line& line) {
    QRectF box = Map(line.rect);
    p_.setPen(Pen(line.color, line.width, line.style));
    p_.drawLine(box.topLeft(), box.bottomRight());
  }

  QPainter& p_;
  TextLayouts& layouts_;
  double sx_, sy_;
};

void Paint(QPainter& painter, TextLayouts& layouts, const PreparedPage& page) {
  Painter paint(painter, layouts);
  for (const Object& object : page.objects) paint.Paint(object);
}

QPageLayout LayoutOf(const PreparedPage& page) {
  return QPageLayout(QPageSize(QPageSize::A4),
                     page.orientation == Orientation::Landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                     QMarginsF(0, 0, 0, 0));
}

}  // namespace

void PaintPage(QPainter& painter, const PreparedPage& page) {
  TextLayouts layouts(painter.device());
  Paint(painter, layouts, page);
}

void RenderDocument(const Document& document, QPagedPaintDevice& device) {
  if (document.pages.empty()) throw EReportError("The report has no pages");
  const HeapRetention keepPageBuffers;
  // Set before the painter begins, because beginning opens the first page with the layout then in
  // force.
  device.setPageLayout(LayoutOf(document.pages.front()));
  QPainter painter;
  if (!painter.begin(&device)) throw EReportError("The report cannot be painted on its output");
  painter.setRenderHint(QPainter::Antialiasing);
  // Laid out once for the whole document: its pages repeat their texts.
  TextLayouts layouts(&device);
  for (std::size_t i = 0; i < document.pages.size(); ++i) {
    if (i > 0) {
      // The layout applies to the page started next, so it has to precede newPage.
      device.setPageLayout(LayoutOf(document.pages[i]));
      if (!device.newPage()) throw EReportError("The report cannot start a new page on its output");
    }
    Paint(painter, layouts, document.pages[i]);
  }
  painter.end();
}

}  // namespace report
