// What the upload shows while it runs: the notice label, the zip meter and the transfer
// progress bar of the main window. Every call does nothing by default; the main window
// overrides them with its controls.
#pragma once

#include <cstdint>
#include <string>

namespace shell {

class EnvioFeedback {
 public:
  virtual ~EnvioFeedback() = default;

  // The notice label shown with this text (Windows-1252), or hidden.
  virtual void ShowNotice(const std::string& /*text*/) {}
  virtual void HideNotice() {}
  // The zip meter: shown, moved to a share (0 to 100, rising) while the archive is written,
  // hidden.
  virtual void ShowZipMeter() {}
  virtual void ZipProgress(int /*percent*/) {}
  virtual void HideZipMeter() {}
  // The transfer bar: shown at position 0 with the archive's size as its maximum, advanced by
  // the bytes of each block written, hidden.
  virtual void ShowTransfer(int64_t /*size*/) {}
  virtual void TransferProgress(uint64_t /*bytes*/) {}
  virtual void HideTransfer() {}
};

}  // namespace shell
