#include "platform/zip/ZipWriter.h"

#include <zip.h>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <system_error>

#include "platform/os/NameMask.h"

namespace fs = std::filesystem;

namespace archive {

namespace {

constexpr zip_uint64_t kTraditionalHeader = 12;  // the encryption header before an entry's data

[[noreturn]] void Fail(const std::string& what, const std::string& reason) {
  throw EZipError("Cannot write the zip archive \"" + what + "\": " + reason);
}

std::string ErrorText(zip_t* za) { return zip_error_strerror(zip_get_error(za)); }

std::string OpenErrorText(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

// An open archive, discarded (nothing written) unless closed.
class Archive {
 public:
  Archive(const std::string& fileName, int flags) : fileName_(fileName) {
    int code = 0;
    za_ = zip_open(fileName.c_str(), flags, &code);
    if (!za_) Fail(fileName, OpenErrorText(code));
  }
  ~Archive() {
    if (za_) zip_discard(za_);
  }
  Archive(const Archive&) = delete;
  Archive& operator=(const Archive&) = delete;

  zip_t* get() const { return za_; }

  // Places the file's data at the entry (added when index is negative) with its method and
  // encryption.
  void Put(const std::string& path, const std::string& name, zip_int64_t index, zip_int32_t method,
           zip_uint32_t level, const std::string& password) {
    zip_source_t* source = zip_source_file(za_, path.c_str(), 0, -1);
    if (!source) Fail(fileName_, path + ": " + ErrorText(za_));
    if (index < 0) {
      index = zip_file_add(za_, name.c_str(), source, ZIP_FL_ENC_GUESS | ZIP_FL_OVERWRITE);
      if (index < 0) {
        zip_source_free(source);
        Fail(fileName_, name + ": " + ErrorText(za_));
      }
    } else if (zip_file_replace(za_, static_cast<zip_uint64_t>(index), source, 0) != 0) {
      zip_source_free(source);
      Fail(fileName_, name + ": " + ErrorText(za_));
    }
    auto at = static_cast<zip_uint64_t>(index);
    if (zip_set_file_compression(za_, at, method, level) != 0) Fail(fileName_, name + ": " + ErrorText(za_));
    if (!password.empty() && zip_file_set_encryption(za_, at, ZIP_EM_TRAD_PKWARE, password.c_str()) != 0) {
      Fail(fileName_, name + ": " + ErrorText(za_));
    }
  }

  // Writes the archive; a failure leaves no file behind.
  void Close() {
    if (zip_close(za_) != 0) Fail(fileName_, ErrorText(za_));
    za_ = nullptr;
  }

 private:
  std::string fileName_;
  zip_t* za_ = nullptr;
};

// Carries the caller's progress handler through libzip's callbacks; an exception it raises is
// kept and the writing cancelled.
struct ProgressState {
  const std::function<void(int)>* progress;
  int last = -1;
  std::exception_ptr error;

  static void OnProgress(zip_t*, double done, void* self) {
    auto* state = static_cast<ProgressState*>(self);
    if (state->error) return;
    int percent = std::clamp(static_cast<int>(done * 100.0 + 0.5), 0, 100);
    if (percent == state->last) return;
    state->last = percent;
    try {
      (*state->progress)(percent);
    } catch (...) {
      state->error = std::current_exception();
    }
  }
  static int OnCancel(zip_t*, void* self) { return static_cast<ProgressState*>(self)->error ? 1 : 0; }
};

}  // namespace

ZipWriter::ZipWriter(std::string fileName) : fileName_(std::move(fileName)) {}

ZipWriter::~ZipWriter() = default;

void ZipWriter::SetDeflateLevel(int level) {
  if (level < 1 || level > 9) throw EZipError("The deflate level must lie between 1 and 9");
  level_ = level;
}

int ZipWriter::AddFiles(std::string_view mask) {
  std::error_code ec;
  std::vector<Entry> found;
  fs::directory_iterator it(baseDirectory_, ec);
  while (!ec && it != fs::directory_iterator()) {
    std::string name = it->path().filename().string();
    if (os::MatchesMask(name, mask) && it->is_regular_file(ec)) found.push_back({it->path().string(), name});
    it.increment(ec);
  }
  if (ec) Fail(fileName_, baseDirectory_ + ": " + ec.message());
  std::sort(found.begin(), found.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
  for (Entry& entry : found) {
    // A name added twice keeps its last file.
    std::erase_if(entries_, [&](const Entry& e) { return e.name == entry.name; });
    entries_.push_back(std::move(entry));
  }
  return static_cast<int>(found.size());
}

void ZipWriter::Close() {
  if (entries_.empty()) return;
  Write();
  if (method_ == CompressionMethod::Best) StoreGrownEntries();
  entries_.clear();
}

void ZipWriter::Write() {
  Archive za(fileName_, ZIP_CREATE | ZIP_TRUNCATE);
  zip_int32_t method = method_ == CompressionMethod::Store ? ZIP_CM_STORE : ZIP_CM_DEFLATE;
  for (const Entry& entry : entries_) {
    za.Put(entry.path, entry.name, -1, method, static_cast<zip_uint32_t>(level_), password_);
  }
  ProgressState state{&progress_, -1, nullptr};
  if (progress_) {
    zip_register_progress_callback_with_state(za.get(), 0.01, &ProgressState::OnProgress, nullptr, &state);
    zip_register_cancel_callback_with_state(za.get(), &ProgressState::OnCancel, nullptr, &state);
  }
  try {
    za.Close();
  } catch (...) {
    if (state.error) std::rethrow_exception(state.error);
    throw;
  }
  if (state.error) std::rethrow_exception(state.error);
  // libzip reports its last step only when it moves by the precision asked for: an archive that
  // ends less than 1 % after the previous report would leave the meter short of its end.
  if (progress_ && state.last != 100) progress_(100);
}

// Entries whose deflated data came out larger than the file are written again, stored.
void ZipWriter::StoreGrownEntries() {
  Archive za(fileName_, 0);
  bool changed = false;
  zip_int64_t count = zip_get_num_entries(za.get(), 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    if (zip_stat_index(za.get(), static_cast<zip_uint64_t>(i), 0, &st) != 0) Fail(fileName_, ErrorText(za.get()));
    zip_uint64_t data = st.comp_size;
    if (st.encryption_method != ZIP_EM_NONE) data -= std::min(data, kTraditionalHeader);
    if (st.comp_method == ZIP_CM_STORE || data <= st.size) continue;
    auto entry = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.name == st.name; });
    if (entry == entries_.end()) continue;
    za.Put(entry->path, entry->name, i, ZIP_CM_STORE, 0, password_);
    changed = true;
  }
  if (changed) za.Close();
}

}  // namespace archive
