// Asking a running instance to bring its window forward. Each instance keeps a listener, known
// by a 32-bit handle (what the single-instance record stores as the window handle); another
// process of the same user sends it a request by that handle. The listener's endpoint goes
// with its process, so a handle of an instance that has ended reaches no one.
#pragma once

#include <cstdint>

namespace os {

class ForegroundListener {
 public:
  // Opens an endpoint under a fresh handle. Raises rtl::EOSError when it cannot.
  ForegroundListener();
  ~ForegroundListener();
  ForegroundListener(const ForegroundListener&) = delete;
  ForegroundListener& operator=(const ForegroundListener&) = delete;

  // Non-zero.
  uint32_t Handle() const { return handle_; }

  // A descriptor that turns readable when a request waits (for an event loop to watch).
  int Descriptor() const { return fd_; }

  // Takes every waiting request without blocking; returns how many there were.
  int TakeRequests();

 private:
  int fd_ = -1;
  uint32_t handle_ = 0;
};

// Asks the instance listening under `handle` to come forward. False when no one listens there.
bool RequestForeground(uint32_t handle);

}  // namespace os
