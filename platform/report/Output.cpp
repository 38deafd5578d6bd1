/*
 * Sends a prepared document to a PDF file, a printer, or the screen. The PDF and the printer share
 * RenderDocument, and the preview paints through Print. ShowReport prepares a report and hands it
 * to the installed sink, or to the preview when there is none.
 */
#include "platform/report/Output.h"

#include <QApplication>
#include <QFile>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <utility>

#include "platform/report/Prepare.h"
#include "platform/report/Render.h"
#include "platform/report/ReportError.h"
#include "platform/ui/Guard.h"
#include "platform/ui/QtText.h"

namespace report {

void ExportPdf(const Document& document, const std::filesystem::path& file) {
  QFile out(QString::fromStdString(file.string()));
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    throw EReportError("Cannot create file \"" + file.string() + "\". " + out.errorString().toStdString());
  }
  {
    // The inner block destroys the writer before the file's error state is read and before the
    // file it writes to goes.
    QPdfWriter writer(&out);
    writer.setTitle(ui::ToQString(document.title));
    writer.setCreator(QStringLiteral("Quorvel16"));
    RenderDocument(document, writer);
  }
  if (out.error() != QFileDevice::NoError) {
    throw EReportError("Cannot write file \"" + file.string() + "\". " + out.errorString().toStdString());
  }
}

void Print(const Document& document, QPrinter& printer) {
  // Puts the origin at the paper's corner, from which the objects of a prepared page are measured.
  printer.setFullPage(true);
  printer.setDocName(ui::ToQString(document.title));
  RenderDocument(document, printer);
}

void ShowPreview(const Document& document) {
  QPrinter printer(QPrinter::HighResolution);
  QPrintPreviewDialog preview(&printer, QApplication::activeWindow());
  preview.setWindowTitle(ui::ToQString(document.title.empty() ? std::string("Vista previa") : document.title));
  // The dialog may ask for painting more than once; the captured reference stays valid because
  // exec returns only after the dialog closes.
  QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview,
                   ui::Guarded([&document](QPrinter* target) { Print(document, *target); }));
  preview.exec();
}

namespace {
ReportSink& InstalledSink() {
  static ReportSink sink;
  return sink;
}
}  // namespace

// Returns the previous sink so that a caller can put it back; an empty one restores the preview.
ReportSink SetReportSink(ReportSink sink) { return std::exchange(InstalledSink(), std::move(sink)); }

void ShowReport(const Report& report) {
  const Document document = Prepare(report);
  if (InstalledSink())
    InstalledSink()(document);
  else
    ShowPreview(document);
}

}  // namespace report
