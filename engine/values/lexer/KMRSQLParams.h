// TKMRSQLParams: the parameters of an SQL text as the SQL processor hands them to the lexer. Each
// parameter is an engine value with a name; the list owns its parameters. Names are found without
// regard to the case of ASCII letters. Positions outside 0 .. Count - 1 raise the run-time list's
// index error.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/values/variant/KMRVariant.h"

class TKMRSQLParam : public TKMRVariant {
 public:
  std::string Name;
};

class TKMRSQLParams {
 public:
  TKMRSQLParams() = default;
  TKMRSQLParams(const TKMRSQLParams&) = delete;
  TKMRSQLParams& operator=(const TKMRSQLParams&) = delete;

  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  TKMRSQLParam& Items(int32_t index) const;
  // Appends a new parameter with a NULL value and an empty name and returns it.
  TKMRSQLParam& AddParam();
  void Clear() { items_.clear(); }
  // The first parameter whose name equals name ignoring ASCII case; nil when none.
  TKMRSQLParam* FindParam(std::string_view name) const;

 private:
  std::vector<std::unique_ptr<TKMRSQLParam>> items_;
};
