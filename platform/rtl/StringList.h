// TStringList: an ordered list of 8-bit (Windows-1252) lines with update brackets and a change
// event. BeginUpdate / EndUpdate nest; a change made inside the outermost bracket fires OnChange
// once, when the bracket closes; outside any bracket every change fires it at once. Text joins
// the lines with CR LF (each line followed by one); assigning Text splits at CR LF, LF or CR.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace rtl {

class TStringList {
 public:
  std::function<void()> OnChanging;  // before a change (outside brackets, or at the first one)
  std::function<void()> OnChange;

  int32_t Count() const { return static_cast<int32_t>(lines_.size()); }
  const std::string& operator[](int32_t index) const;  // EListError out of bounds
  const std::vector<std::string>& Lines() const { return lines_; }

  int32_t Add(std::string line);
  void Insert(int32_t index, std::string line);
  void Delete(int32_t index);
  void Clear();
  // Takes the lines over (a temporary list moves in without a copy).
  void Assign(std::vector<std::string> lines);
  int32_t IndexOf(std::string_view line) const;  // exact match; -1 when absent

  std::string Text() const;
  void SetText(std::string_view text);

  void BeginUpdate();
  void EndUpdate();  // an unmatched EndUpdate is ignored
  int32_t UpdateCount() const { return updateCount_; }

 private:
  void Changing();
  void Changed();

  std::vector<std::string> lines_;
  int32_t updateCount_ = 0;
  bool pendingChange_ = false;
};

}  // namespace rtl
