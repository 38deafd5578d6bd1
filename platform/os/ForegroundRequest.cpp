/*
 * Passes requests between processes as small datagrams over Unix sockets in Linux's abstract
 * namespace. The listener binds a name made from the user id and a random handle;
 * RequestForeground rebuilds that name from the handle and sends kRequest to it. TakeRequests then
 * empties the queue and counts the messages that match. Both sides must build the name alike, so
 * they depend on Address keeping its format.
 */
#include "platform/os/ForegroundRequest.h"

#include <sys/random.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "platform/rtl/OSError.h"

namespace os {

namespace {

constexpr char kRequest[] = "forward";

// An endpoint in the abstract socket namespace: it has no file and vanishes with its socket.
socklen_t Address(uint32_t handle, sockaddr_un& address) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  char name[64];
  int length = std::snprintf(name, sizeof name, "quorvel16-%u-window-%08x", static_cast<unsigned>(getuid()), handle);
  // Byte 0 of sun_path stays zero, which marks an abstract name. The returned length leaves out
  // the terminator, since every byte within it is part of the name.
  std::memcpy(address.sun_path + 1, name, static_cast<size_t>(length));
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + static_cast<size_t>(length));
}

uint32_t RandomHandle() {
  // Zero is drawn again because RequestForeground refuses it as a handle.
  uint32_t value = 0;
  while (value == 0) {
    if (getrandom(&value, sizeof value, 0) != static_cast<ssize_t>(sizeof value) && errno != EINTR) {
      rtl::RaiseLastOSError();
    }
  }
  return value;
}

}  // namespace

ForegroundListener::ForegroundListener() {
  fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd_ < 0) rtl::RaiseLastOSError();
  for (;;) {
    uint32_t handle = RandomHandle();
    sockaddr_un address;
    socklen_t length = Address(handle, address);
    if (bind(fd_, reinterpret_cast<const sockaddr*>(&address), length) == 0) {
      handle_ = handle;
      return;
    }
    if (errno != EADDRINUSE) {
      // Saved first, since close may change errno. The destructor does not run when a constructor
      // throws, so the socket is closed here.
      int code = errno;
      close(fd_);
      rtl::RaiseLastOSError(code);
    }
  }
}

ForegroundListener::~ForegroundListener() { close(fd_); }

int ForegroundListener::TakeRequests() {
  int count = 0;
  char buffer[64];
  for (;;) {
    ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return count;
    }
    if (static_cast<size_t>(n) == sizeof kRequest - 1 && std::memcmp(buffer, kRequest, sizeof kRequest - 1) == 0) {
      ++count;
    }
  }
}

bool RequestForeground(uint32_t handle) {
  if (handle == 0) return false;
  int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un address;
  socklen_t length = Address(handle, address);
  ssize_t sent;
  do {
    // A full queue fails at once and does not block, so false can also come from a listener that
    // has not taken its requests.
    sent = sendto(fd, kRequest, sizeof kRequest - 1, MSG_DONTWAIT, reinterpret_cast<const sockaddr*>(&address), length);
  } while (sent < 0 && errno == EINTR);
  close(fd);
  return sent == static_cast<ssize_t>(sizeof kRequest - 1);
}

}  // namespace os
