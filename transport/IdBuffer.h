// The in-memory byte buffers of the connection: a growable stream whose
// front can be consumed (TIdSimpleBuffer, used for receive chunks and for
// the bytes an intercept filters), and the input queue that skips consumed
// bytes instead of moving the rest (TIdManagedBuffer). Both can tell a
// callback how many bytes were taken off the front, which the connection
// turns into read progress.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/TStream.h"

// A growable in-memory byte stream whose front can be consumed. An optional
// callback is told the count after bytes were removed from the front.
class TIdSimpleBuffer : public platform::TStream {
public:
    using TBytesConsumedNotify = std::function<void(TIdSimpleBuffer& buffer, int64_t count)>;

    explicit TIdSimpleBuffer(TBytesConsumedNotify notify = {});

    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, platform::TSeekOrigin origin) override;
    int64_t Size() override;
    void SetSize(int64_t size) override;

    // The first byte of the content.
    virtual char* Memory();
    // Appends bytes at the end, wherever the position stands.
    void Append(const void* buffer, int64_t count);
    // The first count bytes, removed from the buffer (DropFront).
    std::string TakeFront(int64_t count);
    // Removes count bytes from the front; EIdNotEnoughDataInBuffer when fewer are held.
    virtual void DropFront(int64_t count);
    virtual void Clear();

protected:
    void CheckAvailable(int64_t count);
    void NotifyConsumed(int64_t count);

    std::vector<char> data_;
    int64_t position_ = 0;  // in data_

private:
    TBytesConsumedNotify notify_;
};

// The connection's input queue: consumed bytes are skipped rather than moved,
// and the memory is compacted only once CompactThreshold of them piled up
// (or emptied outright when everything was consumed).
class TIdManagedBuffer : public TIdSimpleBuffer {
public:
    static constexpr int64_t kDefaultCompactThreshold = 32768;

    explicit TIdManagedBuffer(TBytesConsumedNotify notify = {});

    int64_t Seek(int64_t offset, platform::TSeekOrigin origin) override;
    int64_t Size() override;
    void SetSize(int64_t size) override;
    char* Memory() override;
    void DropFront(int64_t count) override;
    void Clear() override;
    // Moves the unconsumed bytes to the front and forgets the consumed ones.
    void Compact();

    int64_t ConsumedCount() const { return consumed_; }
    int64_t CompactThreshold() const { return threshold_; }
    void SetCompactThreshold(int64_t value) { threshold_ = value; }

private:
    int64_t consumed_ = 0;
    int64_t threshold_ = kDefaultCompactThreshold;
};
