// ExactCast: the cast of a pointer to a polymorphic object down to class T, for the hot paths
// that ask it of objects that are almost always of class T itself. An object of exactly class T
// is told by its type information's name, one string within the program, compared by address
// (a few instructions); any other object takes the ordinary dynamic_cast. The answer is always
// dynamic_cast's: nil for a nil pointer or an object that is no T.
#pragma once

#include <typeinfo>

template <typename T, typename Base>
T* ExactCast(Base* object) {
  if (object == nullptr) return nullptr;
  if (typeid(*object).name() == typeid(T).name()) return static_cast<T*>(object);
  return dynamic_cast<T*>(object);
}
