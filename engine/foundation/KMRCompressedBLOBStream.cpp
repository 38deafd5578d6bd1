/*
 * Translates reads and writes of a value's plain bytes into work on separately compressed blocks,
 * using an in-memory directory of block headers and positions. Opening fills the directory; Read
 * finds a block from position_ and has ReadBlock decompress and check it, while Write goes through
 * WriteBlock and adds entries at the end. Growing also ends in Write, fed with zeros by Extend,
 * whereas Truncate recompresses the block that is cut. The underlying stream's position is shared,
 * so block access sets it first, while the NONE path works from wherever it stands. SyncDescriptor
 * passes the resulting counts to the caller.
 */
#include "engine/foundation/KMRCompressedBLOBStream.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "engine/foundation/KMRCRC32.h"
#include "engine/foundation/KMRExcept.h"
#include "engine/foundation/KMRMemoryBlock.h"
#include "engine/foundation/KMRStreamChecked.h"
#include "platform/rtl/Checked.h"

namespace {

constexpr int32_t kHeaderSize = TKMRCompressedStreamBlockHeader::kStoredSize;
constexpr const char* kSetPositionFmt = "Cannot set stream position to %d. Position = %d, Size = %d";
constexpr const char* kTooSmallFmt = "Stream size = %d too small. Should be at least = %d";
constexpr const char* kInvalidSizeFmt = "Invalid stream size = %d. Should be = %d";
constexpr const char* kWriteFmt =
    "Cannot write to stream. Position = %d, Stream size = %d, Block size = %d, Bytes Write = %d";
constexpr const char* kHeaderUncompFmt = "Decompress buffer failed. UncompSize = %d, Header.UncompSize = %d";

// a + b, or the largest int64 when that overflows (for the numbers of a message only).
int64_t SaturatedAdd(int64_t a, int64_t b) {
  int64_t r;
  return __builtin_add_overflow(a, b, &r) ? std::numeric_limits<int64_t>::max() : r;
}

}  // namespace

int32_t TKMRCompressedBLOBStream::DefaultBlockSize(uint8_t mode) noexcept {
  // These sizes also apply to stored values whose descriptor has no positive block size. Changing
  // one would make such values fail the header checks or map positions to the wrong block.
  if (mode == 0) return 102400;
  if (mode <= 3) return 524288;
  if (mode <= 6) return 1048576;
  return 1572864;
}

TKMRCompressedBLOBStream::TKMRCompressedBLOBStream(rtl::TStream& underlying, TKMRBlobStreamDescriptor& descriptor,
                                                   bool isNew, bool tolerant)
    : underlying_(underlying),
      descriptor_(descriptor),
      alg_(static_cast<TKMRCompressionAlgorithm>(descriptor.CompressionAlgorithm)),
      mode_(descriptor.CompressionMode),
      tolerant_(tolerant) {
  // This has to come first: the NONE branch measures the bytes available from here, and
  // LoadHeaders starts reading here.
  SetStreamPositionChecked(underlying_, 10103, descriptor_.StartPosition);
  SetBlockSize(descriptor_.BlockSize);
  if (!Compressed()) {
    if (isNew) {
      uncompressedSize_ = 0;
    } else {
      uncompressedSize_ = std::max<int64_t>(descriptor_.UncompressedSize, 0);
      const int64_t size = underlying_.Size();
      const int64_t position = underlying_.Position();
      // Comparing the remaining bytes avoids adding a stored size that could overflow. With a size
      // of 100, a position of 40 and 80 bytes expected, only 60 remain: tolerant mode cuts the
      // value to 60, otherwise the message reports 100 and 120.
      if (size - position < uncompressedSize_) {
        if (!tolerant_) RaiseKMR(10081, kTooSmallFmt, {size, SaturatedAdd(position, uncompressedSize_)});
        uncompressedSize_ = std::max<int64_t>(size - position, 0);
      }
    }
    position_ = 0;
    return;
  }
  // A block size of 0 or below, new or stored, gets the mode's default: every block size below
  // is positive.
  if (descriptor_.BlockSize <= 0) descriptor_.BlockSize = DefaultBlockSize(mode_);
  // With no blocks to count, LoadHeaders leaves its loop at once and reads nothing.
  if (isNew) descriptor_.BlockCount = 0;
  // Set again because the default may just have replaced the value, and LoadHeaders checks the
  // headers against BlockSize().
  SetBlockSize(descriptor_.BlockSize);
  // For compressed values the size is the sum of the block headers, not the number in the
  // descriptor.
  uncompressedSize_ = 0;
  LoadHeaders();
  currentBlock_ = 0;
  position_ = 0;
}

// Hops from header to header by BlockLength without reading the compressed bytes, so opening costs
// one small read per block. Damage inside a block shows up only when ReadBlock reaches it.
void TKMRCompressedBLOBStream::LoadHeaders() {
  const int64_t start = descriptor_.StartPosition;
  if (underlying_.Position() != start)
    RaiseKMR(10080, kSetPositionFmt, {start, underlying_.Position(), underlying_.Size()});
  directory_.SetSize(0);
  const int64_t size = underlying_.Size();
  const int32_t blockSize = BlockSize();
  const int64_t count = descriptor_.BlockCount;
  for (int64_t i = 0; i < count; ++i) {
    const int64_t p = underlying_.Position();
    // At this point i is the number of complete blocks before the cut: if the third block runs
    // past the end, i is 2 and two blocks remain.
    auto cutHere = [&] {
      descriptor_.BlockCount = i;
      directory_.SetSize(i);
    };
    if (size - p < kHeaderSize) {
      if (tolerant_) return cutHere();
      RaiseKMR(10082, kTooSmallFmt, {size, SaturatedAdd(p, kHeaderSize)});
    }
    uint8_t stored[kHeaderSize];
    underlying_.ReadBuffer(stored, kHeaderSize);
    // Tolerant mode forgives only a stream that ends early. Header sizes that contradict each
    // other or the block size raise in either mode.
    const auto h = TKMRCompressedStreamBlockHeader::Load(stored);
    // Sizes that cannot belong to a block written here: the stream would otherwise read or
    // allocate by them.
    if (h.CompSize < 1 || h.BlockLength != int64_t{h.CompSize} + kHeaderSize)
      RaiseKMR(10083, kSetPositionFmt, {SaturatedAdd(p, h.BlockLength), underlying_.Position(), size});
    if (size - p < h.BlockLength) {
      if (tolerant_) return cutHere();
      RaiseKMR(10082, kTooSmallFmt, {size, p + h.BlockLength});
    }
    // Every block holds 1 to BlockSize bytes, all but the last exactly BlockSize: the block that
    // came before this one must be full.
    if (h.UncompSize < 1 || h.UncompSize > blockSize) RaiseKMR(10088, kHeaderUncompFmt, {blockSize, h.UncompSize});
    // A short block is recognised as misplaced only once another follows it: with a block size of
    // 100 and sizes 100, 40, 100, the error is raised at i = 2.
    if (i > 0 && directory_.Headers[static_cast<size_t>(i - 1)].UncompSize != blockSize)
      RaiseKMR(10088, kHeaderUncompFmt, {blockSize, directory_.Headers[static_cast<size_t>(i - 1)].UncompSize});
    // Block indexes are int32 in currentBlock_ and ReadBlock, so the directory must not outgrow
    // that type.
    if (directory_.Count >= std::numeric_limits<int32_t>::max())
      RaiseKMR(10083, kSetPositionFmt, {p + h.BlockLength, p, size});
    uncompressedSize_ = rtl::CheckedAdd<int64_t>(uncompressedSize_, h.UncompSize);
    directory_.Append(h, p);
    underlying_.SetPosition(p + h.BlockLength);
    if (underlying_.Position() != p + h.BlockLength)
      RaiseKMR(10083, kSetPositionFmt, {p + h.BlockLength, underlying_.Position(), size});
  }
}

// Expects i to be a valid directory index; Read checks it before calling. Nothing is cached, so
// every call reads and decompresses the block again.
TKMRCompressionBuffer TKMRCompressedBLOBStream::ReadBlock(int32_t i) {
  const TKMRCompressedStreamBlockHeader h = directory_.Headers[static_cast<size_t>(i)];
  // The directory stores where the header starts, and the compressed bytes follow it.
  const int64_t position = directory_.Positions[static_cast<size_t>(i)] + kHeaderSize;
  TKMRMemoryBlock compressed(h.CompSize);
  underlying_.SetPosition(position);
  // A failed reposition counts as zero bytes read, so it raises the same error as a short read,
  // instead of decompressing bytes from the wrong place.
  const int32_t read = underlying_.Position() == position ? underlying_.Read(compressed.Get(), h.CompSize) : 0;
  if (read != h.CompSize)
    RaiseKMR(10086, "Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, Bytes Read = %d",
             {position, underlying_.Size(), h.CompSize, read});
  TKMRCompressionBuffer out;
  int32_t outSize = h.UncompSize;
  // The header's size bounds the output: a damaged block cannot make it grow further.
  if (!DecompressBuffer(alg_, compressed.Get(), h.CompSize, out, outSize, h.UncompSize))
    RaiseKMR(10087, "Decompress buffer failed. CompAlg = %d, InSize = %d, OutSize = %d",
             {int32_t{alg_}, h.CompSize, outSize});
  if (outSize != h.UncompSize) RaiseKMR(10088, kHeaderUncompFmt, {outSize, h.UncompSize});
  // The checksum covers the uncompressed bytes, so it also catches damage that still decompresses
  // to the right length.
  const uint32_t crc = CalcCRC32(0, out.Bytes(), static_cast<uint32_t>(outSize));
  if (crc != h.Crc32)
    RaiseKMR(10089, "Decompress buffer failed. CheckSum = %d, Header.Crc32 = %d", {int64_t{crc}, int64_t{h.Crc32}});
  return out;
}

void TKMRCompressedBLOBStream::CompressBlock(const uint8_t* data, int32_t size, TKMRCompressedStreamBlockHeader& header,
                                             TKMRCompressionBuffer& out) {
  header.UncompSize = size;
  // Taken over the plain bytes before compression, to match the check in ReadBlock.
  header.Crc32 = CalcCRC32(0, data, static_cast<uint32_t>(size));
  int32_t compSize = 0;
  if (!CompressBuffer(alg_, mode_, data, size, out, compSize)) {
    out.Reset();
    RaiseKMR(10085, "Compress buffer failed. CompAlg = %d, CompMode = %d, InSize = %d, OutSize = %d",
             {int32_t{alg_}, int32_t{mode_}, size, compSize});
  }
  header.CompSize = compSize;
  // Widened before adding, since a compressed size near the int32 limit plus the header would
  // overflow.
  header.BlockLength = int64_t{compSize} + kHeaderSize;
}

// The entry currentBlock_ must exist with its position set, and must be the last one: the new
// compressed length may differ from the old, and bytes of a following block would be overwritten.
void TKMRCompressedBLOBStream::WriteBlock(const uint8_t* data, int32_t size) {
  TKMRCompressedStreamBlockHeader h;
  TKMRCompressionBuffer compressed;
  // Compressing before the stream is touched means that a compression failure leaves the stored
  // bytes as they were.
  CompressBlock(data, size, h, compressed);
  const int64_t position = directory_.Positions[static_cast<size_t>(currentBlock_)];
  SetStreamPositionChecked(underlying_, 10099, position);
  uint8_t stored[kHeaderSize];
  h.Store(stored);
  WriteStreamChecked(stored, kHeaderSize, underlying_, 10100);
  WriteStreamChecked(compressed.Bytes(), h.CompSize, underlying_, 10101);
  // Updated only after both writes succeeded, so the directory does not describe a block that
  // failed to be written.
  directory_.Headers[static_cast<size_t>(currentBlock_)] = h;
}

int32_t TKMRCompressedBLOBStream::Read(void* buffer, int32_t count) {
  if (!Compressed()) {
    const int32_t read = underlying_.Read(buffer, count);
    // Taken from the underlying stream rather than advanced by read, so the two positions stay in
    // step.
    position_ = underlying_.Position() - descriptor_.StartPosition;
    return read;
  }
  if (count <= 0 || position_ < 0 || position_ >= uncompressedSize_) return 0;
  const int32_t blockSize = BlockSize();
  // With a block size of 102400, position 250000 falls into block 2 at offset 45200. The division
  // works because every block before the last is full.
  currentBlock_ = static_cast<int32_t>(position_ / blockSize);
  int32_t done = 0;
  auto* out = static_cast<uint8_t*>(buffer);
  while (position_ < uncompressedSize_ && done < count) {
    if (currentBlock_ >= directory_.Count) RaiseKMR(10090, "Cannot read from stream. ReadSize = %d", {0});
    const TKMRCompressionBuffer block = ReadBlock(currentBlock_);
    const int32_t offset = static_cast<int32_t>(position_ % blockSize);
    const int64_t blockBytes = directory_.Headers[static_cast<size_t>(currentBlock_)].UncompSize;
    // The piece ends at whichever comes first: the end of the block, of the request, of the value
    // or of the bytes this block really holds. The last bound keeps the copy inside the
    // decompressed buffer.
    const int64_t n = std::min({int64_t{blockSize} - offset, int64_t{count} - done, uncompressedSize_ - position_,
                                blockBytes - offset});
    if (n <= 0) RaiseKMR(10090, "Cannot read from stream. ReadSize = %d", {n});
    std::memcpy(out + done, block.Bytes() + offset, static_cast<size_t>(n));
    done += static_cast<int32_t>(n);
    // Stays on the block just read once the request is filled; the next Read computes it afresh
    // from position_.
    if (done < count) ++currentBlock_;
    position_ += n;
  }
  return done;
}

int32_t TKMRCompressedBLOBStream::Write(const void* buffer, int32_t count) {
  if (!Compressed()) {
    const int32_t written = underlying_.Write(buffer, count);
    // An uncompressed value is taken to reach to the end of the underlying stream, so its size is
    // measured instead of counted.
    uncompressedSize_ = underlying_.Size() - descriptor_.StartPosition;
    position_ = underlying_.Position() - descriptor_.StartPosition;
    SyncDescriptor();
    return written;
  }
  // An empty write returns here even when the position lies past the end, so it does not fill the
  // gap.
  if (count <= 0 || position_ < uncompressedSize_) {
    SyncDescriptor();
    return 0;
  }
  (void)rtl::CheckedAdd<int64_t>(position_, count);
  if (position_ > uncompressedSize_) {
    // Zeros up to the position first.
    const int64_t wanted = position_;
    // This comes back into Write through Extend, which first seeks to the current end, so the
    // nested calls do not enter this branch again. Extend moves position_, which is why the target
    // is kept in wanted.
    SetSize(wanted);
    Seek(wanted, rtl::soBeginning);
    if (position_ != wanted) RaiseKMR(10091, kSetPositionFmt, {wanted, position_, uncompressedSize_});
    if (uncompressedSize_ != wanted) RaiseKMR(10092, kInvalidSizeFmt, {uncompressedSize_, wanted});
  }
  const auto* in = static_cast<const uint8_t*>(buffer);
  const int32_t blockSize = BlockSize();
  // The position now equals the size of the value, so m is the number of bytes in a partial last
  // block, or 0 if that block is full or there is none. With a block size of 100 and a size of
  // 250, writing 120 bytes puts 50 into the last block and 70 into a new one.
  const int32_t m = static_cast<int32_t>(position_ % blockSize);
  int32_t written = 0;
  if (m > 0) {
    // The last block is partial: fill it up and store it again in its place.
    currentBlock_ = static_cast<int32_t>(directory_.Count - 1);
    // The old bytes have to be decompressed before WriteBlock stores the joined block over them.
    const TKMRCompressionBuffer last = ReadBlock(currentBlock_);
    const int32_t n = std::min(count, blockSize - m);
    TKMRMemoryBlock joined(int64_t{m} + n);
    std::memcpy(joined.Bytes(), last.Bytes(), static_cast<size_t>(m));
    std::memcpy(joined.Bytes() + m, in, static_cast<size_t>(n));
    WriteBlock(joined.Bytes(), m + n);
    written = n;
    uncompressedSize_ += n;
    position_ += n;
    ++currentBlock_;
  }
  if (written < count) {
    // Read only after the partial block has been stored again, because that can change its
    // BlockLength and so the place where the next block starts.
    const int64_t count0 = directory_.Count;
    const int64_t start =
        count0 > 0 ? directory_.Positions[static_cast<size_t>(count0 - 1)] +
                         directory_.Headers[static_cast<size_t>(count0 - 1)].BlockLength
                   : descriptor_.StartPosition;
    SetStreamPositionChecked(underlying_, 10102, start);
    while (written < count) {
      const int32_t n = std::min(blockSize, count - written);
      // The entry is added first because WriteBlock takes its position from the directory. The
      // stream stands right behind the block just stored, which is where the next header belongs.
      directory_.Append({}, underlying_.Position());
      currentBlock_ = static_cast<int32_t>(directory_.Count - 1);
      try {
        WriteBlock(in + written, n);
      } catch (...) {
        // The directory holds only blocks that are stored.
        directory_.SetSize(directory_.Count - 1);
        // Blocks finished earlier in this loop remain part of the value, so the descriptor has to
        // count them before the exception leaves.
        SyncDescriptor();
        throw;
      }
      written += n;
      uncompressedSize_ += n;
      position_ += n;
      ++currentBlock_;
    }
  }
  SyncDescriptor();
  return written;
}

// For a compressed value this moves only position_; the underlying stream is repositioned when a
// block is accessed. An unknown origin or an overflowing target gives -1 and leaves the position
// alone.
int64_t TKMRCompressedBLOBStream::Seek(int64_t offset, rtl::TSeekOrigin origin) {
  int64_t base;
  switch (origin) {
    case rtl::soBeginning:
      base = 0;
      break;
    case rtl::soCurrent:
      base = position_;
      break;
    case rtl::soEnd:
      base = uncompressedSize_;
      break;
    default:
      return -1;
  }
  int64_t target;
  if (__builtin_add_overflow(base, offset, &target)) return -1;
  if (!Compressed()) {
    int64_t underlyingTarget;
    // Without compression a negative target is refused, whereas the compressed branch below turns
    // it into 0.
    if (target < 0 || __builtin_add_overflow(target, descriptor_.StartPosition, &underlyingTarget)) return -1;
    // The move is made at once because Read and Write without compression start from the
    // underlying stream's own position.
    if (underlying_.Seek(underlyingTarget, rtl::soBeginning) < 0) return -1;
    position_ = underlying_.Position() - descriptor_.StartPosition;
    return position_;
  }
  position_ = std::max<int64_t>(target, 0);
  return position_;
}

int64_t TKMRCompressedBLOBStream::GetSize() {
  return Compressed() ? uncompressedSize_ : TKMRStream::GetSize();
}

int64_t TKMRCompressedBLOBStream::GetCompressedSize() { return underlying_.Size(); }

void TKMRCompressedBLOBStream::SetSize(int64_t newSize) {
  newSize = std::max<int64_t>(newSize, 0);
  if (!Compressed()) {
    underlying_.SetSize(rtl::CheckedAdd<int64_t>(newSize, descriptor_.StartPosition));
  } else if (newSize > uncompressedSize_) {
    // Growing also moves position_: Extend writes zeros up to newSize and leaves it there, so a
    // caller that needs its old position must seek back.
    Extend(newSize);
  } else if (newSize < uncompressedSize_) {
    Truncate(newSize);
  }
  // Extend has already reached this value through Write, but Truncate and the uncompressed branch
  // rely on this assignment.
  uncompressedSize_ = newSize;
  SyncDescriptor();
  if (position_ > newSize) position_ = newSize;
}

void TKMRCompressedBLOBStream::Extend(int64_t newSize) {
  // Write accepts data only at the end of the value, so the position is moved there whatever the
  // caller had set.
  Seek(uncompressedSize_, rtl::soBeginning);
  int64_t extension = newSize - uncompressedSize_;
  if (extension <= 0)
    RaiseKMR(10098, "Invalid extension size. NewSize = %d, UncompressedSize = %d, ExtensionSize = %d",
             {newSize, uncompressedSize_, extension});
  const int32_t blockSize = BlockSize();
  // One buffer of at most a block serves every piece, so the memory used does not grow with the
  // extension.
  const TKMRMemoryBlock zeros(std::min<int64_t>(blockSize, extension), true);
  while (extension > 0) {
    // The first piece fills up a partial last block; every later one is a whole block.
    const int64_t room = blockSize - position_ % blockSize;
    // Growing from 250 to 480 with a block size of 100 writes pieces of 50, 100 and 80. Ending
    // pieces at block boundaries means that only a partial last block is ever compressed again.
    const int32_t n = static_cast<int32_t>(std::min(room, extension));
    const int64_t position = position_;
    const int32_t written = Write(zeros.Get(), n);
    if (written != n) RaiseKMR(10097, kWriteFmt, {position, uncompressedSize_, n, written});
    extension -= n;
  }
}

// Expects newSize to be below the current size, as SetSize ensures. Cutting 350 bytes to 250 with
// a block size of 100 gives keep = 2 and r = 50: two blocks stay untouched and the third is
// compressed again from its first 50 bytes.
void TKMRCompressedBLOBStream::Truncate(int64_t newSize) {
  const int32_t blockSize = BlockSize();
  const int64_t keep = newSize / blockSize;
  const int32_t r = static_cast<int32_t>(newSize % blockSize);
  // On a block boundary nothing needs compressing, so only the directory shrinks. The stored bytes
  // behind it stay until a later append, which starts after the last kept block, writes over them.
  if (r == 0) {
    directory_.SetSize(keep);
    descriptor_.BlockCount = keep;
    return;
  }
  TKMRCompressedStreamBlockHeader h;
  TKMRCompressionBuffer compressed;
  {
    // Must happen before the underlying stream is cut, because the block's stored bytes lie in the
    // part that is removed. A block that cannot be read or compressed thus raises while the stored
    // value is still whole.
    const TKMRCompressionBuffer block = ReadBlock(static_cast<int32_t>(keep));
    CompressBlock(block.Bytes(), r, h, compressed);
  }
  directory_.SetSize(keep + 1);
  descriptor_.BlockCount = keep + 1;
  const int64_t position = directory_.Positions[static_cast<size_t>(keep)];
  // Cutting at the start of the old block removes it and everything after it, so no remains follow
  // the shorter block written next.
  underlying_.SetSize(position);
  if (underlying_.Size() != position) RaiseKMR(10093, kInvalidSizeFmt, {underlying_.Size(), position});
  SetStreamPositionChecked(underlying_, 10094, position);
  directory_.Positions[static_cast<size_t>(keep)] = underlying_.Position();
  directory_.Headers[static_cast<size_t>(keep)] = h;
  uint8_t stored[kHeaderSize];
  h.Store(stored);
  if (underlying_.Write(stored, kHeaderSize) != kHeaderSize) RaiseKMR(10095, "Error writing to stream", {});
  if (underlying_.Write(compressed.Bytes(), h.CompSize) != h.CompSize)
    RaiseKMR(10096, "Error writing to stream", {});
}

// Does not throw, so Write can call it while handling an exception. Without compression BlockCount
// keeps the caller's value, since no directory exists to count.
void TKMRCompressedBLOBStream::SyncDescriptor() noexcept {
  if (Compressed()) descriptor_.BlockCount = directory_.Count;
  descriptor_.UncompressedSize = uncompressedSize_;
}
