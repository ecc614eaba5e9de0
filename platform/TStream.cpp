/*
 * Moves bytes between memory, texts and files through one set of calls. Read, Write and Seek do
 * the work for each kind of stream, and the base class builds exact transfers, copying and size
 * measurement on them. A file opened for writing uses the descriptor's own position. A file opened
 * for reading only keeps its position in position_ and goes through ReadAhead and Refill, so the
 * descriptor's position plays no part there.
 */
#include "platform/TStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/SysUtils.h"

namespace platform {

namespace {

constexpr int64_t kCopyBufferSize = 64 * 1024;

// Gives the target without checking it, so it can lie before the start or past the end: with size
// 100, an offset of -10 from soEnd gives 90.
int64_t NewPosition(int64_t position, int64_t size, int64_t offset, TSeekOrigin origin) {
    switch (origin) {
        case soBeginning: return offset;
        case soCurrent: return position + offset;
        case soEnd: return size + offset;
    }
    return position;
}

}  // namespace

// Measures by moving to the end and back, so it needs a stream whose Seek really moves; others
// override it.
int64_t TStream::Size() {
    const int64_t position = Seek(0, soCurrent);
    const int64_t size = Seek(0, soEnd);
    Seek(position, soBeginning);
    return size;
}

// Resizing is ignored by streams that do not override this.
void TStream::SetSize(int64_t) {}

void TStream::ReadBuffer(void* buffer, int64_t count) {
    // A count of 0 returns before Read is called, so an empty buffer's pointer is never used.
    // After a short read the position has already moved past the bytes obtained.
    if (count != 0 && Read(buffer, count) != count) throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, int64_t count) {
    if (count != 0 && Write(buffer, count) != count) throw EWriteError("Stream write error");
}

int64_t TStream::CopyFrom(TStream& source, int64_t count) {
    if (count == 0) {
        source.SetPosition(0);
        count = source.Size();
    }
    // The buffer is no larger than the copy needs, and at most one chunk: 100000 bytes travel as
    // 65536 and then 34464.
    std::vector<char> buffer(static_cast<size_t>(std::min(count, kCopyBufferSize)));
    const int64_t total = count;
    while (count > 0) {
        const int64_t chunk = std::min(count, kCopyBufferSize);
        // Raises if the source ends before count bytes; chunks copied earlier stay in the target.
        source.ReadBuffer(buffer.data(), chunk);
        WriteBuffer(buffer.data(), chunk);
        count -= chunk;
    }
    return total;
}

int64_t TMemoryStream::Read(void* buffer, int64_t count) {
    // Seek may have left the position past the end, which counts as nothing available instead of a
    // negative amount.
    const int64_t available = std::max<int64_t>(0, Size() - position_);
    const int64_t n = std::clamp<int64_t>(count, 0, available);
    if (n > 0) std::memcpy(buffer, data_.data() + position_, static_cast<size_t>(n));
    position_ += n;
    return n;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
    if (count <= 0) return 0;
    // Growing fills with zeros, so writing past the end leaves a zeroed gap: with size 10 and
    // position 15, 5 bytes make the size 20 and bytes 10 to 14 zero.
    if (position_ + count > Size()) data_.resize(static_cast<size_t>(position_ + count));
    std::memcpy(data_.data() + position_, buffer, static_cast<size_t>(count));
    position_ += count;
    return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
    position_ = NewPosition(position_, Size(), offset, origin);
    return position_;
}

void TMemoryStream::SetSize(int64_t size) {
    data_.resize(static_cast<size_t>(std::max<int64_t>(0, size)));
    position_ = std::min(position_, size);
}

void TMemoryStream::Clear() {
    data_.clear();
    position_ = 0;
}

void TMemoryStream::LoadFromFile(const std::string& path) {
    // Opened before Clear, so a file that cannot be opened leaves the present contents alone.
    TFileStream file(path, fmOpenRead | fmShareDenyWrite);
    Clear();
    SetSize(file.Size());
    // Fills the storage directly without moving this stream's position, which stays 0 after Clear,
    // ready for reading from the start.
    file.ReadBuffer(data_.data(), Size());
}

void TMemoryStream::SaveToFile(const std::string& path) {
    // Replaces an existing file's contents; all the data is written, wherever the position stands.
    TFileStream file(path, fmCreate);
    file.WriteBuffer(data_.data(), Size());
}

int64_t TStringStream::Read(void* buffer, int64_t count) {
    const int64_t available = std::max<int64_t>(0, Size() - position_);
    const int64_t n = std::clamp<int64_t>(count, 0, available);
    if (n > 0) std::memcpy(buffer, data_.data() + position_, static_cast<size_t>(n));
    position_ += n;
    return n;
}

int64_t TStringStream::Write(const void* buffer, int64_t count) {
    if (count <= 0) return 0;
    // As in the memory stream, a position past the end leaves a gap of zero bytes before the new
    // data.
    if (position_ + count > Size()) data_.resize(static_cast<size_t>(position_ + count));
    std::memcpy(data_.data() + position_, buffer, static_cast<size_t>(count));
    position_ += count;
    return count;
}

int64_t TStringStream::Seek(int64_t offset, TSeekOrigin origin) {
    position_ = NewPosition(position_, Size(), offset, origin);
    return position_;
}

void TStringStream::SetSize(int64_t size) {
    data_.resize(static_cast<size_t>(std::max<int64_t>(0, size)));
    position_ = std::min(position_, size);
}

TFileStream::TFileStream(const std::string& path, unsigned mode) : path_(path) {
    // Compared as a whole and before the masks below, since fmCreate has both low bits set and
    // fits none of the open modes.
    if (mode == fmCreate) {
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd_ < 0)
            throw EFCreateError(path, errno);
        return;
    }
    int flags = O_RDONLY;
    // The mask drops the share flags: fmOpenRead with fmShareDenyWrite is 0x20, whose low two bits
    // are 0, so the file is opened for reading.
    if ((mode & 3) == fmOpenWrite) flags = O_WRONLY;
    if ((mode & 3) == fmOpenReadWrite) flags = O_RDWR;
    fd_ = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd_ >= 0) {
        struct stat info {};
        // The system lets a folder be opened for reading, so it is turned into a failed open here.
        if (::fstat(fd_, &info) == 0 && S_ISDIR(info.st_mode)) {
            ::close(fd_);
            fd_ = -1;
            // Set after close, which may change errno itself; the exception below takes its text
            // from this value.
            errno = EISDIR;
        } else {
            size_ = info.st_size;
        }
    }
    if (fd_ < 0) throw EFOpenError(path, errno);
    readOnly_ = flags == O_RDONLY;
}

TFileStream::~TFileStream() {
    if (fd_ >= 0) ::close(fd_);
}

int64_t TFileStream::Read(void* buffer, int64_t count) {
    if (readOnly_) return ReadAhead(static_cast<char*>(buffer), count);
    int64_t done = 0;
    auto* bytes = static_cast<char*>(buffer);
    while (done < count) {
        const ssize_t n = ::read(fd_, bytes + done, static_cast<size_t>(count - done));
        // A signal interrupted the call before any byte was moved, so it is simply repeated.
        if (n < 0 && errno == EINTR) continue;
        // End of file and a failing read both stop the loop; the caller sees just a short count.
        if (n <= 0) break;
        done += n;
    }
    return done;
}

int64_t TFileStream::Write(const void* buffer, int64_t count) {
    int64_t done = 0;
    const auto* bytes = static_cast<const char*>(buffer);
    // The system may take fewer bytes than offered, so the rest is offered again from where it
    // stopped.
    while (done < count) {
        const ssize_t n = ::write(fd_, bytes + done, static_cast<size_t>(count - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += n;
    }
    return done;
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
    if (readOnly_) {
        // As the system's seek: a position before the start is refused with -1.
        const int64_t position = NewPosition(position_, origin == soEnd ? Size() : 0, offset, origin);
        if (position < 0) return -1;
        position_ = position;
        return position_;
    }
    const int whence = origin == soBeginning ? SEEK_SET : origin == soCurrent ? SEEK_CUR : SEEK_END;
    return ::lseek(fd_, offset, whence);
}

int64_t TFileStream::Size() {
    // A writable file's size changes with its own writes, so it is measured by seeking rather than
    // taken from size_.
    if (!readOnly_) return TStream::Size();
    if (position_ >= size_) RefreshSize();
    return size_;
}

void TFileStream::RefreshSize() {
    struct stat info {};
    // When the query fails, the size last seen is kept.
    if (::fstat(fd_, &info) == 0) size_ = info.st_size;
}

// Reads through the block read ahead; a read as large as a block or larger
// goes to the file directly once the block is used up.
int64_t TFileStream::ReadAhead(char* bytes, int64_t count) {
    int64_t done = 0;
    while (done < count) {
        // Position within the block. It is negative after a seek to before the block, and at or
        // past blockLength_ once the block is used up; both mean new data is needed. With a block
        // at 65536 and position 70000 it is 4464.
        const int64_t offset = position_ - blockStart_;
        if (offset >= 0 && offset < blockLength_) {
            const int64_t n = std::min(count - done, blockLength_ - offset);
            std::memcpy(bytes + done, block_.data() + offset, static_cast<size_t>(n));
            done += n;
            position_ += n;
            continue;
        }
        // Skips the block for large remainders and saves a second copy. pread takes the position
        // as an argument, and the block stays valid for the part of the file it covers.
        if (count - done >= ReadAheadSize) {
            const ssize_t n = ::pread(fd_, bytes + done, static_cast<size_t>(count - done), position_);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += n;
            position_ += n;
            continue;
        }
        // Refill starts the new block at position_, so after success the next round finds offset 0
        // and copies from it.
        if (!Refill()) break;
    }
    return done;
}

// Reads the block that starts at the position; false at the end of the file
// or on a failing read.
bool TFileStream::Refill() {
    // Allocated on first use, so a file read in large pieces alone needs no block.
    if (block_.empty()) block_.resize(static_cast<size_t>(ReadAheadSize));
    ssize_t n;
    do {
        n = ::pread(fd_, block_.data(), block_.size(), position_);
    } while (n < 0 && errno == EINTR);
    // Updated even when nothing was read, because the old block's description no longer holds; a
    // length of 0 keeps its bytes from being served again.
    blockStart_ = position_;
    blockLength_ = n > 0 ? n : 0;
    RefreshSize();
    return n > 0;
}

// Growing a file this way fills it with zeros, and the position does not move. A file opened for
// reading only cannot be resized and ends in the exception.
void TFileStream::SetSize(int64_t size) {
    if (::ftruncate(fd_, size) != 0) throw EStreamError("Stream write error");
}

}  // namespace platform
