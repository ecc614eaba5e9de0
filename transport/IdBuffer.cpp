/*
 * Keeps bytes in one vector with a stream position and lets them be consumed from the front in two
 * ways: the simple buffer erases them at once, the managed one advances consumed_ and erases
 * later. position_ counts from the start of the vector in both, so the managed buffer shifts by
 * consumed_ wherever a caller sees an offset, a size or a pointer. Read, Write and Append are
 * shared unchanged. TakeFront works for both because it goes through the virtual Memory, Size and
 * DropFront.
 */
#include "transport/IdBuffer.h"

#include <algorithm>
#include <cstring>

#include "transport/IdException.h"
#include "transport/IdResourceStrings.h"

using namespace platform;

// ---- TIdSimpleBuffer -------------------------------------------------------

TIdSimpleBuffer::TIdSimpleBuffer(TBytesConsumedNotify notify) : notify_(std::move(notify)) {}

int64_t TIdSimpleBuffer::Read(void* buffer, int64_t count) {
    // Seek may leave the position past the end. With 10 bytes and position 15 this gives 0 rather
    // than -5, which would be an invalid upper bound for the clamp below.
    const int64_t available = std::max<int64_t>(0, static_cast<int64_t>(data_.size()) - position_);
    const int64_t n = std::clamp<int64_t>(count, 0, available);
    if (n > 0) std::memcpy(buffer, data_.data() + position_, static_cast<size_t>(n));
    position_ += n;
    return n;
}

int64_t TIdSimpleBuffer::Write(const void* buffer, int64_t count) {
    if (count <= 0) return 0;
    const size_t end = static_cast<size_t>(position_ + count);
    // Growing fills any gap with zeros: 4 bytes held, position 6 and count 2 give 8 bytes, with
    // bytes 4 and 5 zero.
    if (end > data_.size()) data_.resize(end);
    std::memcpy(data_.data() + position_, buffer, static_cast<size_t>(count));
    position_ += count;
    return count;
}

int64_t TIdSimpleBuffer::Seek(int64_t offset, TSeekOrigin origin) {
    switch (origin) {
    case soBeginning: position_ = offset; break;
    case soCurrent: position_ += offset; break;
    case soEnd: position_ = static_cast<int64_t>(data_.size()) + offset; break;
    }
    // Only the lower side is limited; a position past the end is kept for a later Write to fill up
    // to.
    position_ = std::max<int64_t>(0, position_);
    return position_;
}

int64_t TIdSimpleBuffer::Size() { return static_cast<int64_t>(data_.size()); }

void TIdSimpleBuffer::SetSize(int64_t size) {
    data_.resize(static_cast<size_t>(std::max<int64_t>(0, size)));
    position_ = std::min(position_, static_cast<int64_t>(data_.size()));
}

char* TIdSimpleBuffer::Memory() { return data_.data(); }

void TIdSimpleBuffer::Append(const void* buffer, int64_t count) {
    if (count <= 0) return;
    const char* bytes = static_cast<const char*>(buffer);
    // The source must not lie inside this buffer, and the insertion may move the storage, so
    // pointers from Memory do not outlive it.
    data_.insert(data_.end(), bytes, bytes + count);
}

void TIdSimpleBuffer::CheckAvailable(int64_t count) {
    if (count > Size()) throw EIdNotEnoughDataInBuffer(RSNotEnoughDataInBuffer);
}

void TIdSimpleBuffer::NotifyConsumed(int64_t count) {
    if (notify_) notify_(*this, count);
}

std::string TIdSimpleBuffer::TakeFront(int64_t count) {
    CheckAvailable(count);
    // Copied before DropFront, which erases or skips these bytes.
    std::string bytes(Memory(), static_cast<size_t>(std::max<int64_t>(0, count)));
    DropFront(count);
    return bytes;
}

void TIdSimpleBuffer::DropFront(int64_t count) {
    CheckAvailable(count);
    if (count >= Size()) {
        data_.clear();
        position_ = 0;
    } else if (count > 0) {
        data_.erase(data_.begin(), data_.begin() + count);
        position_ = std::max<int64_t>(0, position_ - count);
    }
    // Called after the removal, so the callback sees the reduced Size.
    NotifyConsumed(count);
}

void TIdSimpleBuffer::Clear() {
    data_.clear();
    position_ = 0;
}

// ---- TIdManagedBuffer --------------------------------------------------------

TIdManagedBuffer::TIdManagedBuffer(TBytesConsumedNotify notify) : TIdSimpleBuffer(std::move(notify)) {}

int64_t TIdManagedBuffer::Seek(int64_t offset, TSeekOrigin origin) {
    // Only an offset from the beginning needs the shift. With consumed_ 10, seeking to 5 sets
    // position_ to 15 and returns 5.
    if (origin == soBeginning) offset += consumed_;
    return TIdSimpleBuffer::Seek(offset, origin) - consumed_;
}

int64_t TIdManagedBuffer::Size() { return TIdSimpleBuffer::Size() - consumed_; }

void TIdManagedBuffer::SetSize(int64_t size) { TIdSimpleBuffer::SetSize(size + consumed_); }

char* TIdManagedBuffer::Memory() { return data_.data() + consumed_; }

void TIdManagedBuffer::DropFront(int64_t count) {
    CheckAvailable(count);
    if (count >= Size()) {
        Clear();
    } else {
        consumed_ += count;
        // At the default threshold, dropping 30000 and then 3000 bytes of a longer queue moves the
        // rest once, at 33000.
        if (consumed_ >= threshold_) Compact();
    }
    NotifyConsumed(count);
}

void TIdManagedBuffer::Compact() {
    data_.erase(data_.begin(), data_.begin() + consumed_);
    // Keeps the position on the same byte: 40 with 30 consumed becomes 10. A position within the
    // consumed part becomes 0.
    position_ = std::max<int64_t>(0, position_ - consumed_);
    consumed_ = 0;
}

void TIdManagedBuffer::Clear() {
    TIdSimpleBuffer::Clear();
    consumed_ = 0;
}
