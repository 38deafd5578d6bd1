// SheetLook: the look the two answer sheets share. Bold Arial throughout at the pixel sizes
// given; the window's lilac background; header labels white with a flat grey border; panels with
// a banner holding their caption; item captions drawn centred above their control; the boxes'
// and the lists' colours, white while they have the focus; the SALIR button and the coloured
// buttons. Texts are Windows-1252.
#pragma once

#include <QColor>
#include <QFont>
#include <QRect>
#include <string>
#include <string_view>

class QFrame;
class QLabel;
class QPushButton;
class QWidget;

namespace evaluation {

inline constexpr const char* kSheetBackground = "#EFDDF2";
inline const QColor kMaroon(0x80, 0x00, 0x00);
inline const QColor kPurple(0x80, 0x00, 0x80);

// The banner captions of the competences both sheets hold.
inline constexpr const char* kMathematicsCaption = "COMPETENCIA  MATEM\xC1TICA";
inline constexpr const char* kComprehensionCaption =
    "COMPETENCIA  EN  COMUNICACI\xD3N LING\xDC\xCDSTICA   (COMPRENSI\xD3N)";
inline constexpr const char* kExpressionCaption = "COMPETENCIA  EN  COMUNICACI\xD3N LING\xDC\xCDSTICA   (EXPRESI\xD3N)";

// Bold Arial of `pixels` pixels.
QFont SheetFont(int pixels, bool underline = false);

// The window's own look: background and bold Arial, and the style of its boxes and lists
// (box #FCE4DA with a thin black border, list #FDEED7 with a navy border, both white while
// focused). The names in `listsKeepingColour` are lists that keep their colour with the focus.
void StyleSheetWindow(QWidget& window, const std::string& listsKeepingColour = {});

// A header label: white, flat grey border, text left of `pixels` pixels. `name` may be empty.
QLabel* HeaderLabel(QWidget* parent, const char* name, const std::string& text, QRect geometry, int pixels);

// The pupil's labels at the top of a sheet, named "Lalu", "Lorden" and "Lnumero" followed by the
// year's digit: the cie after "C.I.E. alumno/a:" (left 16), the norden after "N\xBA de orden:"
// (at ordenLeft) and the numero without a caption (at numeroLeft), all at top 8 and 25 high.
struct PupilLabels {
  QLabel* cie;
  QLabel* norden;
  QLabel* numero;

  // The texts the class list passes (Windows-1252).
  void Set(std::string_view cieText, std::string_view nordenText, std::string_view numeroText) const;
};
PupilLabels PupilHeader(QWidget* parent, char year, int ordenLeft, int numeroLeft);

// A panel with a navy frame and the panel colour #C7E7FE, its caption in a banner of
// `bannerHeight` pixels (colour #F8F9D2, caption of `captionPixels` pixels) across its top.
QFrame* BannerPanel(QWidget* parent, const char* name, const std::string& caption, QRect geometry,
                    int bannerHeight = 33, int captionPixels = 16);

// The caption of an item control, drawn centred just above it in the same parent.
QLabel* ItemCaption(QWidget* control, const std::string& text, const QColor& colour, int pixels,
                    bool underline = false);

// The SALIR button: #F3E696, a maroon frame, its picture right of the caption.
QPushButton* SalirButton(QWidget* parent, QRect geometry);

// A button of the given colour.
QPushButton* ColouredButton(QWidget* parent, const char* name, const std::string& text, const char* colour,
                            QRect geometry);

}  // namespace evaluation
