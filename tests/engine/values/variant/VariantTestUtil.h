// Helpers shared by the engine value tests: expecting an engine error by its native code and
// building values of any storage type in one line.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/foundation/KMRExcept.h"
#include "engine/values/variant/KMRVariant.h"

// Runs fn and answers the native code of the EKMRException it raised (0 when none was raised).
inline int32_t RaisedCode(const std::function<void()>& fn, std::string* message = nullptr) {
  try {
    fn();
  } catch (const EKMRException& e) {
    if (message) *message = e.Message();
    return e.NativeError();
  }
  return 0;
}

#define EXPECT_KMR_ERROR(code, statement) EXPECT_EQ(RaisedCode([&] { statement; }), (code)) << #statement

// A value of the given type set from text through the conversion rules (the typed setters keep
// the value's own type).
inline void SetTyped(TKMRVariant& v, TKMRBaseFieldType type, const std::string& text) {
  v.Clear(type);
  v.SetAsString(text);
}
