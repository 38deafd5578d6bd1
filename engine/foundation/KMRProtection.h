// TProtection: the base of the coding objects (ciphers) that can be linked into a chain. Each
// object passes what it processes on to the next one of its chain, so that one call codes a
// buffer, a stream, a file or a string through every object in turn. The chain holds its next
// objects by shared ownership; a link that would close a circle is refused, so a chain always
// ends.
//
// An action says what the chain does with the data: encode, decode, scramble, calculate (feed
// the data in without changing it) or wipe. Each object codes only for the actions in its
// action set (all five after construction) and passes every action on.
//
// Processing:
//   ProcessMemory  StartAction, ProcessBlock over the buffer, FinishAction.
//   ProcessStream  count bytes of source (the rest of it from its position when count is
//                  negative) coded in chunks of kProtectionChunk bytes into dest at its position;
//                  source and dest may be the same stream, which is then coded in place. The
//                  process-wide progress callback gets (0, count) at the start, (done, count)
//                  after each chunk and (0, 0) at the end, also when the copy fails.
//   ProcessFile    ProcessStream over two files (dest created or replaced); when both names
//                  lead to the same file it is coded in place.
//   ProcessString  decode: the text is read in a text format (TStringFormat) and the bytes
//                  decoded; every other action codes the bytes and writes them in that format.
// The chunks of a stream are coded one by one: with a chaining whose block does not divide the
// chunk size, a stream coded this way must be decoded the same way.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/rtl/Exception.h"

namespace rtl {
class TStream;
}

enum class TProtectionAction : uint8_t { Encode = 0, Decode = 1, Scramble = 2, Calculate = 3, Wipe = 4 };

// The action set with every action in it.
inline constexpr uint8_t kAllProtectionActions = 31;
// Bytes coded at a time by ProcessStream.
inline constexpr int32_t kProtectionChunk = 4096;

// A chain refused, a stream or file that cannot be coded.
class EProtection : public rtl::Exception {
 public:
  using rtl::Exception::Exception;
};

// Progress of ProcessStream: current and maximum byte counts.
using TProtectionProgress = std::function<void(int64_t current, int64_t maximum)>;

// Sets the process-wide progress callback (an empty function for none) and returns the one it
// replaces. Not locked: set it while no stream is being coded.
TProtectionProgress SetProtectionProgress(TProtectionProgress progress);

class TProtection {
 public:
  TProtection() = default;
  TProtection(const TProtection&) = delete;
  TProtection& operator=(const TProtection&) = delete;
  virtual ~TProtection() = default;

  // The next object of the chain, or null.
  const std::shared_ptr<TProtection>& Next() const { return next_; }
  // Links next behind this object, releasing the previous one. Raises EProtection "Circular
  // Protection detected, Protection Object is invalid." when next is this object or its chain
  // leads back to it; the chain is then unchanged.
  void SetNext(std::shared_ptr<TProtection> next);

  uint8_t Actions() const { return actions_; }
  void SetActions(uint8_t actions) { actions_ = actions; }
  bool Codes(TProtectionAction action) const { return (actions_ >> uint8_t(action) & 1) != 0; }

  // Prepare and end an action: passed on along the chain.
  virtual void StartAction(TProtectionAction action);
  virtual void FinishAction(TProtectionAction action);
  // Codes size bytes of buffer in place and passes them on; this base codes nothing.
  virtual void ProcessBlock(void* buffer, int32_t size, TProtectionAction action);

  void ProcessMemory(void* buffer, int32_t size, TProtectionAction action);
  void ProcessStream(rtl::TStream& source, rtl::TStream& dest, int64_t count, TProtectionAction action);
  void ProcessFile(const std::string& sourceName, const std::string& destName, TProtectionAction action);
  // format: the number of a text format (TStringFormat); raises EStringFormat for an unknown one
  // or a text that is not in it.
  std::string ProcessString(std::string_view data, TProtectionAction action, int32_t format);

 private:
  std::shared_ptr<TProtection> next_;
  uint8_t actions_ = kAllProtectionActions;
};
