// The named objects of an engine session: values the session keeps per object, such as the last
// autoincrement value it obtained for a field or the last value of a sequence. An object is found
// by its ObjectID, or by its name when it was made by name (ObjectID -1; the name is empty when
// it was made by id). Names are short texts of at most 255 characters.
#pragma once

#include <cstdint>
#include <string>

class TKMRSessionNamedObject {
 public:
  int32_t ObjectID = -1;
  std::string Name;

  explicit TKMRSessionNamedObject(int32_t objectID) : ObjectID(objectID) {}
  explicit TKMRSessionNamedObject(std::string name) : Name(std::move(name)) {}
  TKMRSessionNamedObject(const TKMRSessionNamedObject&) = delete;
  TKMRSessionNamedObject& operator=(const TKMRSessionNamedObject&) = delete;
  virtual ~TKMRSessionNamedObject() = default;
};

// The last autoinc or sequence value the session obtained for the object.
class TKMRSessionNamedObjectSequenceValue : public TKMRSessionNamedObject {
 public:
  int64_t Value = 0;

  TKMRSessionNamedObjectSequenceValue(int32_t objectID, int64_t value)
      : TKMRSessionNamedObject(objectID), Value(value) {}
  TKMRSessionNamedObjectSequenceValue(std::string name, int64_t value)
      : TKMRSessionNamedObject(std::move(name)), Value(value) {}
};
