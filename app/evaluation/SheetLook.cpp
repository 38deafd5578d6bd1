/*
 * Builds the fonts, styles and fixed-pixel widgets the answer sheets share. Every font comes from
 * SheetFont, and colours come mostly from style sheets, where object names limit a rule to one
 * panel or list. The widgets belong to the parent they are given, so the returned pointers own
 * nothing.
 */
#include "app/evaluation/SheetLook.h"

#include <QApplication>
#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

#include "platform/ui/Fonts.h"
#include "platform/ui/QtText.h"

namespace evaluation {

QFont SheetFont(int pixels, bool underline) {
  ui::RegisterFonts();
  QFont font(QStringLiteral("Arial"));
  // A size in pixels, not points, keeps the text in proportion to the fixed geometry whatever the
  // screen's resolution.
  font.setPixelSize(pixels);
  font.setBold(true);
  font.setUnderline(underline);
  return font;
}

void StyleSheetWindow(QWidget& window, const std::string& listsKeepingColour) {
  window.setFont(SheetFont(13));
  window.setAutoFillBackground(true);
  QPalette palette = window.palette();
  palette.setColor(QPalette::Window, QColor(kSheetBackground));
  window.setPalette(palette);
  // A style sheet writes the :: of a C++ class name as --, so ui--AnswerCell selects
  // ui::AnswerCell.
  QString sheet = QStringLiteral(
      "ui--AnswerCell { background: #FCE4DA; border: 1px solid black; color: black; }"
      "ui--AnswerCell:focus { background: white; }"
      "ui--ScoreSelector { background: #FDEED7; border: 1px solid #000080; color: black; padding-left: 3px; }"
      "ui--ScoreSelector:focus { background: white; }");
  // The object name makes this selector more specific than the general focus rule, so it wins for
  // the named list.
  if (!listsKeepingColour.empty())
    sheet += QStringLiteral("ui--ScoreSelector#%1:focus { background: #FDEED7; }").arg(ui::ToQString(listsKeepingColour));
  window.setStyleSheet(sheet);
}

QLabel* HeaderLabel(QWidget* parent, const char* name, const std::string& text, QRect geometry, int pixels) {
  auto* label = new QLabel(ui::ToQString(text), parent);
  if (name && *name) label->setObjectName(QString::fromLatin1(name));
  label->setGeometry(geometry);
  label->setFont(SheetFont(pixels));
  label->setAutoFillBackground(true);
  label->setStyleSheet(QStringLiteral("QLabel { background: white; border: 1px solid #A0A0A0; color: black; padding-left: 2px; }"));
  return label;
}

void PupilLabels::Set(std::string_view cieText, std::string_view nordenText, std::string_view numeroText) const {
  cie->setText(ui::ToQString(cieText));
  norden->setText(ui::ToQString(nordenText));
  numero->setText(ui::ToQString(numeroText));
}

PupilLabels PupilHeader(QWidget* parent, char year, int ordenLeft, int numeroLeft) {
  // The year is a character, not a number: '6' gives the names "Lalu6", "Lorden6" and "Lnumero6".
  const std::string suffix(1, year);
  HeaderLabel(parent, ("LtituloCie" + suffix).c_str(), "C.I.E. alumno/a:", {16, 8, 113, 25}, 13);
  // The value starts at 127 while its caption ends at 16 + 113 = 129; created later, it lies over
  // those two pixels, so the two borders join. The norden overlaps its caption in the same way, 87
  // against 89.
  QLabel* cie = HeaderLabel(parent, ("Lalu" + suffix).c_str(), "", {127, 8, 226, 25}, 15);
  HeaderLabel(parent, ("LtituloOrden" + suffix).c_str(), "N\xBA de orden:", {ordenLeft, 8, 89, 25}, 13);
  QLabel* norden = HeaderLabel(parent, ("Lorden" + suffix).c_str(), "", {ordenLeft + 87, 8, 39, 25}, 13);
  QLabel* numero = HeaderLabel(parent, ("Lnumero" + suffix).c_str(), "", {numeroLeft, 8, 98, 25}, 13);
  return {cie, norden, numero};
}

QFrame* BannerPanel(QWidget* parent, const char* name, const std::string& caption, QRect geometry, int bannerHeight,
                    int captionPixels) {
  auto* panel = new QFrame(parent);
  panel->setObjectName(QString::fromLatin1(name));
  panel->setGeometry(geometry);
  // QLabel derives from QFrame, so a rule without the object name would also frame the labels
  // inside the panel. The name has to be set before this line reads it.
  panel->setStyleSheet(QStringLiteral("QFrame#%1 { background: #C7E7FE; border: 1px solid #000080; }").arg(panel->objectName()));
  auto* banner = new QLabel(ui::ToQString(caption), panel);
  banner->setObjectName(panel->objectName() + QStringLiteral("Banner"));
  // The inset of one pixel leaves the panel's frame visible: at the default height of 33 the
  // banner covers rows 1 to 32, its own bottom line being the last.
  banner->setGeometry(1, 1, geometry.width() - 2, bannerHeight - 1);
  banner->setFont(SheetFont(captionPixels));
  banner->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  banner->setStyleSheet(QStringLiteral("QLabel { background: #F8F9D2; border: none; border-bottom: 1px solid #000080; "
                                       "color: black; padding-left: 8px; }"));
  return panel;
}

// The control must already have its name, parent and final geometry, as all three are read here
// once; a control moved later leaves its caption behind.
QLabel* ItemCaption(QWidget* control, const std::string& text, const QColor& colour, int pixels, bool underline) {
  auto* label = new QLabel(ui::ToQString(text), control->parentWidget());
  label->setObjectName(control->objectName() + QStringLiteral("Caption"));
  label->setFont(SheetFont(pixels, underline));
  label->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
  label->setStyleSheet(QStringLiteral("QLabel { background: transparent; border: none; color: %1; }").arg(colour.name()));
  const int height = pixels + 5;
  // Four extra pixels on each side keep the caption centred on the control. With 13-pixel text the
  // height is 18, so above a control at y 100 it starts at 81 and ends at row 98, leaving one row
  // free.
  label->setGeometry(control->x() - 4, control->y() - height - 1, control->width() + 8, height);
  return label;
}

QPushButton* SalirButton(QWidget* parent, QRect geometry) {
  auto* button = new QPushButton(QStringLiteral("SALIR"), parent);
  button->setObjectName(QStringLiteral("BtnSalir"));
  button->setGeometry(geometry);
  button->setFont(SheetFont(13));
  button->setIcon(QApplication::style()->standardIcon(QStyle::SP_DialogCloseButton));
  button->setLayoutDirection(Qt::RightToLeft);  // the picture right of the caption
  button->setStyleSheet(QStringLiteral("QPushButton { background: #F3E696; border: 2px solid #800000; color: black; }"
                                       "QPushButton:focus { border: 3px solid #800000; }"));
  return button;
}

// The colour goes into the style sheet as written, so it must be a text that Qt style sheets
// accept as a colour, such as "#F3E696".
QPushButton* ColouredButton(QWidget* parent, const char* name, const std::string& text, const char* colour,
                            QRect geometry) {
  auto* button = new QPushButton(ui::ToQString(text), parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setGeometry(geometry);
  button->setFont(SheetFont(13));
  button->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: 1px solid #808080; color: black; }"
                                       "QPushButton:focus { border: 2px solid #000080; }")
                            .arg(QLatin1String(colour)));
  return button;
}

}  // namespace evaluation
