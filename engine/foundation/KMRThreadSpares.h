// TKMRThreadSpares<T, N>: up to N spare objects of one kind that a thread keeps, emptied, for its
// next user of such an object to take instead of making a new one. For objects made and freed at
// every statement whose worth lies in the room they grew (a list's capacity, a lexer's tokens of a
// text run again), not in their bytes alone (those go through the kept blocks of the allocators).
//
// Promises: Take gives a kept object, or none; Give keeps an object while fewer than N are kept
// and the thread's spares still exist, else it leaves the object with the caller (which frees it
// as it would have). What a user gives must hold nothing another user may not see: each user
// empties its object first. The spares are destroyed with the thread; a Give or Take after that
// (objects freed while the thread ends) keeps and gives nothing.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <utility>

template <typename T, std::size_t N>
class TKMRThreadSpares {
 public:
  static std::optional<T> Take() {
    if (gone_ || pool_.count == 0) return std::nullopt;
    return std::optional<T>(std::move(pool_.items[--pool_.count]));
  }

  // True when item was kept (it is then left moved from).
  static bool Give(T& item) {
    if (gone_ || pool_.count == N) return false;
    pool_.items[pool_.count++] = std::move(item);
    return true;
  }

 private:
  struct Pool {
    std::array<T, N> items{};
    std::size_t count = 0;
    ~Pool() { gone_ = true; }
  };
  // Trivially destructible, so it can be read after the pool is gone.
  static inline thread_local bool gone_ = false;
  static inline thread_local Pool pool_;
};
