/*
 * Turns the upload's progress calls into changes to three controls that the main window owns. The
 * methods that show a control also process pending events, so that it can be painted while the
 * upload is still running.
 */
#include "app/program/PrincipalFeedback.h"

#include <QLabel>
#include <QProgressBar>
#include <algorithm>

#include "app/program/Principal.h"
#include "platform/ui/Application.h"
#include "platform/ui/QtText.h"

namespace program {

void PrincipalFeedback::ShowNotice(const std::string& text) {
  window_.Lavison->setText(ui::ToQString(text));
  window_.Lavison->adjustSize();
  // A new text changes the label's width, so it is centred again after adjustSize; its height on
  // the window stays.
  window_.Lavison->move((window_.width() - window_.Lavison->width()) / 2, window_.Lavison->y());
  window_.Lavison->show();
  ui::ProcessMessages();
}

void PrincipalFeedback::HideNotice() { window_.Lavison->hide(); }

void PrincipalFeedback::ShowZipMeter() {
  window_.AbMeter->setRange(0, 100);
  window_.AbMeter->setValue(0);
  window_.AbMeter->show();
  ui::ProcessMessages();
}

void PrincipalFeedback::ZipProgress(int percent) { window_.AbMeter->setValue(percent); }

void PrincipalFeedback::HideZipMeter() { window_.AbMeter->hide(); }

void PrincipalFeedback::ShowTransfer(int64_t size) {
  // The bar counts in 32 bits, as the archive's size is given to it.
  window_.PB1->setRange(0, static_cast<int>(static_cast<uint32_t>(size) & 0x7FFFFFFF));
  window_.PB1->setValue(0);
  window_.PB1->show();
  ui::ProcessMessages();
}

void PrincipalFeedback::TransferProgress(uint64_t bytes) {
  // The argument is an increment, not a total. The sum is made in 64 bits and capped: at 900 of
  // 1000, a block of 200 stops at 1000.
  const int64_t position = static_cast<int64_t>(window_.PB1->value()) + static_cast<int64_t>(bytes);
  window_.PB1->setValue(static_cast<int>(std::min<int64_t>(position, window_.PB1->maximum())));
}

void PrincipalFeedback::HideTransfer() { window_.PB1->hide(); }

}  // namespace program
