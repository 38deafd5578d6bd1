// Painting prepared pages with QPainter, at the resolution of the device painted on.
#pragma once

#include "platform/report/Document.h"

class QPainter;
class QPagedPaintDevice;

namespace report {

// Paints one page. The painter is untransformed and its device has the paper's top-left corner at
// (0, 0); units are scaled by the device's resolution (dots per inch / 96), fonts sized in points
// so that they take the same physical size on every device. A shape or box with no width or no
// height paints nothing.
void PaintPage(QPainter& painter, const PreparedPage& page);

// Paints every page onto a paged device (a PDF writer, or a printer set to full page), each page
// A4 in its own orientation without margins. An error when the device cannot be painted on or
// the document has no pages.
void RenderDocument(const Document& document, QPagedPaintDevice& device);

}  // namespace report
