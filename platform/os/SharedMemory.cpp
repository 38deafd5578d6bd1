#include "platform/os/SharedMemory.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <utility>

#include "platform/rtl/OSError.h"

namespace os {

namespace {

std::string UserPrefix() { return "/quorvel16-" + std::to_string(getuid()); }

// The system object behind a block name: the name itself when it fits and holds no slash,
// otherwise a digest of it.
std::string ObjectName(std::string_view name) {
  std::string direct = UserPrefix() + "-" + std::string(name);
  if (name.find('/') == std::string_view::npos && direct.size() <= 240) return direct;
  uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (unsigned char c : name) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  char digest[40];
  std::snprintf(digest, sizeof digest, "-h%016llx-%zu", static_cast<unsigned long long>(hash), name.size());
  return UserPrefix() + digest;
}

int Flock(int fd, int operation) {
  int rc;
  do {
    rc = flock(fd, operation);
  } while (rc != 0 && errno == EINTR);
  return rc;
}

// True when some process holds the block (keeps a shared lock on it). A holder may be this
// process through another handle.
bool HasHolders(int fd) {
  if (Flock(fd, LOCK_EX | LOCK_NB) == 0) return false;
  if (errno != EWOULDBLOCK) rtl::RaiseLastOSError();
  return true;
}

// The per-user lock that serialises creating, opening and releasing blocks between processes.
class GuardLock {
 public:
  GuardLock() {
    std::string guardName = UserPrefix() + ".guard";
    fd_ = shm_open(guardName.c_str(), O_RDWR | O_CREAT, 0600);
    if (fd_ < 0) rtl::RaiseLastOSError();
    if (Flock(fd_, LOCK_EX) != 0) {
      int code = errno;
      close(fd_);
      rtl::RaiseLastOSError(code);
    }
  }
  ~GuardLock() { close(fd_); }  // closing drops the lock
  GuardLock(const GuardLock&) = delete;
  GuardLock& operator=(const GuardLock&) = delete;

 private:
  int fd_;
};

// Owns a descriptor until it is handed over.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

void EnsureSize(int fd, size_t size) {
  struct stat st {};
  if (fstat(fd, &st) != 0) rtl::RaiseLastOSError();
  if (static_cast<uint64_t>(st.st_size) < size && ftruncate(fd, static_cast<off_t>(size)) != 0) {
    rtl::RaiseLastOSError();
  }
}

void* Map(int fd, size_t size) {
  void* data = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (data == MAP_FAILED) rtl::RaiseLastOSError();
  return data;
}

}  // namespace

std::unique_ptr<SharedMemory> SharedMemory::Create(std::string_view name, size_t size, bool& existed) {
  GuardLock guard;
  std::string objectName = ObjectName(name);
  Descriptor fd(shm_open(objectName.c_str(), O_RDWR | O_CREAT, 0600));
  if (fd.get() < 0) rtl::RaiseLastOSError();
  existed = HasHolders(fd.get());
  if (!existed) {
    // New, or left behind by holders that were killed: start it afresh, zero-filled.
    if (ftruncate(fd.get(), 0) != 0 || ftruncate(fd.get(), static_cast<off_t>(size)) != 0) {
      rtl::RaiseLastOSError();
    }
  } else {
    EnsureSize(fd.get(), size);
  }
  if (Flock(fd.get(), LOCK_SH | LOCK_NB) != 0) rtl::RaiseLastOSError();
  void* data = Map(fd.get(), size);
  return std::unique_ptr<SharedMemory>(new SharedMemory(std::move(objectName), fd.release(), data, size));
}

std::unique_ptr<SharedMemory> SharedMemory::Open(std::string_view name, size_t size) {
  GuardLock guard;
  std::string objectName = ObjectName(name);
  Descriptor fd(shm_open(objectName.c_str(), O_RDWR, 0600));
  if (fd.get() < 0) {
    if (errno == ENOENT) return nullptr;
    rtl::RaiseLastOSError();
  }
  if (!HasHolders(fd.get())) {
    shm_unlink(objectName.c_str());  // left behind by killed holders
    return nullptr;
  }
  EnsureSize(fd.get(), size);
  if (Flock(fd.get(), LOCK_SH | LOCK_NB) != 0) rtl::RaiseLastOSError();
  void* data = Map(fd.get(), size);
  return std::unique_ptr<SharedMemory>(new SharedMemory(std::move(objectName), fd.release(), data, size));
}

SharedMemory::~SharedMemory() {
  munmap(data_, size_);
  try {
    GuardLock guard;
    // Turning the shared lock into an exclusive one succeeds only when no one else holds it.
    if (Flock(fd_, LOCK_EX | LOCK_NB) == 0) shm_unlink(objectName_.c_str());
  } catch (...) {
    // Without the guard the object stays behind; with no holder it counts as absent anyway.
  }
  close(fd_);
}

}  // namespace os
