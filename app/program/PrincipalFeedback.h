// The upload's feedback on the main window's own controls: the notice label Lavison, the zip
// meter AbMeter and the transfer bar PB1, each shown only while the upload uses it.
#pragma once

#include "app/shell/EnvioFeedback.h"

namespace program {

class TFrmPrincipal;

class PrincipalFeedback : public shell::EnvioFeedback {
 public:
  explicit PrincipalFeedback(TFrmPrincipal& window) : window_(window) {}

  void ShowNotice(const std::string& text) override;
  void HideNotice() override;
  void ShowZipMeter() override;
  void ZipProgress(int percent) override;
  void HideZipMeter() override;
  void ShowTransfer(int64_t size) override;
  void TransferProgress(uint64_t bytes) override;
  void HideTransfer() override;

 private:
  TFrmPrincipal& window_;
};

}  // namespace program
