/*
 * Keeps the lines in a vector and puts each edit between Changing and Changed, which raise the
 * events or, inside an update bracket, note the change in pendingChange_ for EndUpdate to report.
 * Index checks come before Changing, so a rejected call raises no event. SetText parses into a
 * separate vector and hands it to Assign, which replaces the whole list under its own bracket.
 */
#include "platform/rtl/StringList.h"

#include "platform/rtl/List.h"

#include <utility>

namespace rtl {

const std::string& TStringList::operator[](int32_t index) const {
  if (index < 0 || index >= Count()) throw EListError(index);
  return lines_[static_cast<size_t>(index)];
}

void TStringList::Changing() {
  // Inside a bracket the flag stays false until the first Changed, so later edits there skip
  // OnChanging.
  if (updateCount_ == 0 || !pendingChange_) {
    if (OnChanging) OnChanging();
  }
}

void TStringList::Changed() {
  if (updateCount_ > 0) {
    pendingChange_ = true;
    return;
  }
  if (OnChange) OnChange();
}

int32_t TStringList::Add(std::string line) {
  Changing();
  lines_.push_back(std::move(line));
  Changed();
  return Count() - 1;
}

void TStringList::Insert(int32_t index, std::string line) {
  // An index equal to Count() is valid and appends.
  if (index < 0 || index > Count()) throw EListError(index);
  Changing();
  lines_.insert(lines_.begin() + index, std::move(line));
  Changed();
}

void TStringList::Delete(int32_t index) {
  if (index < 0 || index >= Count()) throw EListError(index);
  Changing();
  lines_.erase(lines_.begin() + index);
  Changed();
}

void TStringList::Clear() {
  if (lines_.empty()) return;
  Changing();
  lines_.clear();
  Changed();
}

void TStringList::Assign(std::vector<std::string> lines) {
  BeginUpdate();
  Changing();
  lines_ = std::move(lines);
  Changed();
  EndUpdate();
}

int32_t TStringList::IndexOf(std::string_view line) const {
  for (size_t i = 0; i < lines_.size(); ++i)
    if (lines_[i] == line) return static_cast<int32_t>(i);
  return -1;
}

std::string TStringList::Text() const {
  std::string out;
  for (const auto& l : lines_) {
    out += l;
    out += "\r\n";
  }
  return out;
}

void TStringList::SetText(std::string_view text) {
  std::vector<std::string> lines;
  size_t i = 0;
  // "a\r\n\nb" gives "a", "" and "b"; a break at the very end adds no empty line.
  while (i < text.size()) {
    size_t j = i;
    while (j < text.size() && text[j] != '\r' && text[j] != '\n') ++j;
    lines.emplace_back(text.substr(i, j - i));
    if (j < text.size() && text[j] == '\r') ++j;
    else if (j < text.size()) {
      i = j + 1;  // a lone LF
      continue;
    }
    if (j < text.size() && text[j] == '\n') ++j;  // CR LF
    i = j;
  }
  Assign(lines);
}

void TStringList::BeginUpdate() {
  // A nested bracket, such as the one in Assign, must keep a change already noted by the outer
  // one.
  if (updateCount_ == 0) pendingChange_ = false;
  ++updateCount_;
}

void TStringList::EndUpdate() {
  if (updateCount_ == 0) return;
  if (--updateCount_ == 0 && pendingChange_) {
    pendingChange_ = false;
    if (OnChange) OnChange();
  }
}

}  // namespace rtl
