// Helpers of the definition tests: the stored bytes of a definition or list, a stream over given
// bytes, and byte strings written as text.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/foundation/KMRMemoryStream.h"

using Bytes = std::vector<uint8_t>;

template <typename T>
Bytes StoredBytes(const T& object) {
  TKMRMemoryStream stream;
  object.SaveToStream(stream);
  const auto* p = static_cast<const uint8_t*>(stream.Memory());
  return Bytes(p, p + stream.Size());
}

// A stream holding bytes, positioned at its start.
inline void FillStream(TKMRMemoryStream& stream, const Bytes& bytes) {
  if (!bytes.empty()) stream.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
  stream.SetPosition(0);
}

template <typename T>
void LoadBytes(T& object, const Bytes& bytes) {
  TKMRMemoryStream stream;
  FillStream(stream, bytes);
  object.LoadFromStream(stream);
}

inline void Append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }
inline void AppendText(Bytes& b, const std::string& s) { b.insert(b.end(), s.begin(), s.end()); }
inline void AppendInt32(Bytes& b, int32_t v) {
  uint8_t raw[4];
  std::memcpy(raw, &v, 4);
  b.insert(b.end(), raw, raw + 4);
}
inline void AppendInt64(Bytes& b, int64_t v) {
  uint8_t raw[8];
  std::memcpy(raw, &v, 8);
  b.insert(b.end(), raw, raw + 8);
}
// The base part of a definition: name length, name, ObjectID.
inline Bytes BasePart(const std::string& name, int32_t objectID) {
  Bytes b{static_cast<uint8_t>(name.size())};
  AppendText(b, name);
  AppendInt32(b, objectID);
  return b;
}
