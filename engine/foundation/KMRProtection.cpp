/*
 * Runs data through a linked chain of coding objects, entered at its head. Memory, streams, files
 * and strings all come down to StartAction, ProcessBlock calls and FinishAction, in that order.
 * The base versions of these three only forward to the next object, so an override has to forward
 * as well or the rest of the chain is skipped. Files are coded as streams and strings as one
 * memory block; streams report progress through a single callback shared by the process.
 */
#include "engine/foundation/KMRProtection.h"

#include <climits>
#include <filesystem>
#include <system_error>
#include <vector>

#include "engine/foundation/KMRFileStream.h"
#include "engine/foundation/KMRStringFormatList.h"
#include "platform/rtl/Stream.h"

namespace {

// Built on first use, so it exists even when called during static initialization.
TProtectionProgress& Progress() {
  static TProtectionProgress progress;
  return progress;
}

void Report(int64_t current, int64_t maximum) {
  if (const TProtectionProgress& progress = Progress()) progress(current, maximum);
}

// True when both names lead to one file (the same name, or two names of an existing file).
bool SameFile(const std::string& a, const std::string& b) {
  // Equal names match without touching the disk. Otherwise an error, such as a destination that
  // does not exist yet, counts as different files.
  if (a == b) return true;
  std::error_code error;
  return std::filesystem::equivalent(a, b, error) && !error;
}

// The size of a string as ProcessMemory takes it; larger ones are an overflow, not cut.
int32_t SizeOf(const std::string& bytes) {
  if (bytes.size() > size_t(INT32_MAX)) throw rtl::EIntOverflow();
  return int32_t(bytes.size());
}

}  // namespace

TProtectionProgress SetProtectionProgress(TProtectionProgress progress) {
  TProtectionProgress previous = std::move(Progress());
  Progress() = std::move(progress);
  return previous;
}

void TProtection::SetNext(std::shared_ptr<TProtection> next) {
  // Checked before linking, so a refusal changes nothing; a null next skips the loop and just cuts
  // the chain here.
  for (const TProtection* p = next.get(); p != nullptr; p = p->next_.get())
    if (p == this) throw EProtection("Circular Protection detected, Protection Object is invalid.");
  next_ = std::move(next);
}

void TProtection::StartAction(TProtectionAction action) {
  if (next_) next_->StartAction(action);
}

void TProtection::FinishAction(TProtectionAction action) {
  if (next_) next_->FinishAction(action);
}

void TProtection::ProcessBlock(void* buffer, int32_t size, TProtectionAction action) {
  if (next_) next_->ProcessBlock(buffer, size, action);
}

void TProtection::ProcessMemory(void* buffer, int32_t size, TProtectionAction action) {
  StartAction(action);
  ProcessBlock(buffer, size, action);
  FinishAction(action);
}

void TProtection::ProcessStream(rtl::TStream& source, rtl::TStream& dest, int64_t count, TProtectionAction action) {
  if (count < 0) count = source.Size() - source.Position();
  const bool inPlace = &source == &dest;
  std::vector<uint8_t> chunk(static_cast<size_t>(kProtectionChunk));
  try {
    Report(0, count);
    StartAction(action);
    for (int64_t done = 0; done < count;) {
      // With count 10000 the chunks are 4096, 4096 and 1808 bytes.
      const int32_t n = count - done < kProtectionChunk ? int32_t(count - done) : kProtectionChunk;
      source.ReadBuffer(chunk.data(), n);
      ProcessBlock(chunk.data(), n, action);
      // Reading moved the shared position past the chunk; stepping back n bytes makes the write
      // replace it and end where the next read starts.
      if (inPlace) dest.Seek(-int64_t(n), rtl::soCurrent);
      dest.WriteBuffer(chunk.data(), n);
      done += n;
      Report(done, count);
    }
    FinishAction(action);
  } catch (...) {
    Report(0, 0);
    throw;
  }
  Report(0, 0);
}

void TProtection::ProcessFile(const std::string& sourceName, const std::string& destName, TProtectionAction action) {
  if (SameFile(sourceName, destName)) {
    // One read-write stream serves both sides, since opening the same file in create mode would
    // lose its content before it was read.
    TKMRFileStream file(sourceName, TKMRFileStream::fmOpenReadWrite, false);
    ProcessStream(file, file, -1, action);
    return;
  }
  TKMRFileStream source(sourceName, TKMRFileStream::fmOpenRead, false);
  TKMRFileStream dest(destName, TKMRFileStream::kCreateMode, false);
  ProcessStream(source, dest, -1, action);
}

std::string TProtection::ProcessString(std::string_view data, TProtectionAction action, int32_t format) {
  if (action == TProtectionAction::Decode) {
    std::string bytes = ConvertFromText(data, format);
    ProcessMemory(bytes.data(), SizeOf(bytes), action);
    return bytes;
  }
  const TStringFormat& target = StringFormatOf(format);  // an unknown format before any coding
  std::string bytes(data);
  ProcessMemory(bytes.data(), SizeOf(bytes), action);
  return target.ToText(bytes);
}
