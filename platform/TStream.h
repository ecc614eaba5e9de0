// Byte streams: the abstraction, a memory stream, a file stream, a stream
// over a text and a stream that only counts what is written to it. Partial
// reads and writes answer the byte count; ReadBuffer and WriteBuffer move
// exactly the count asked for or raise.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

enum TSeekOrigin { soBeginning, soCurrent, soEnd };

class TStream {
public:
    virtual ~TStream() = default;

    virtual int64_t Read(void* buffer, int64_t count) = 0;
    virtual int64_t Write(const void* buffer, int64_t count) = 0;
    virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;

    virtual int64_t Size();
    virtual void SetSize(int64_t size);
    int64_t Position() { return Seek(0, soCurrent); }
    void SetPosition(int64_t position) { Seek(position, soBeginning); }

    // Raise EReadError "Stream read error" / EWriteError "Stream write error".
    void ReadBuffer(void* buffer, int64_t count);
    void WriteBuffer(const void* buffer, int64_t count);
    void WriteString(const std::string& text) { WriteBuffer(text.data(), static_cast<int64_t>(text.size())); }

    // Copies count bytes from source; count 0 copies all of source from its start.
    int64_t CopyFrom(TStream& source, int64_t count);
};

class TMemoryStream : public TStream {
public:
    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t Size() override { return static_cast<int64_t>(data_.size()); }
    void SetSize(int64_t size) override;

    void Clear();
    const char* Memory() const { return data_.data(); }
    std::string DataString() const { return std::string(data_.begin(), data_.end()); }
    void LoadFromFile(const std::string& path);
    void SaveToFile(const std::string& path);

private:
    std::vector<char> data_;
    int64_t position_ = 0;
};

// A stream over a text held in memory, readable and writable.
class TStringStream : public TStream {
public:
    explicit TStringStream(std::string text = {}) : data_(std::move(text)) {}
    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t Size() override { return static_cast<int64_t>(data_.size()); }
    void SetSize(int64_t size) override;
    const std::string& DataString() const { return data_; }

private:
    std::string data_;
    int64_t position_ = 0;
};

// Takes every byte written and keeps none, counting them: Size() is the
// number of bytes written so far. Measures what a writer would write without
// holding it. Reads answer 0.
class TCountingStream : public TStream {
public:
    int64_t Read(void*, int64_t) override { return 0; }
    int64_t Write(const void*, int64_t count) override {
        if (count > 0) written_ += count;
        return count;
    }
    int64_t Seek(int64_t, TSeekOrigin) override { return written_; }
    int64_t Size() override { return written_; }

private:
    int64_t written_ = 0;
};

// Open modes of a file stream. Share flags are accepted for the callers'
// sake; reading opens need no lock on this platform.
enum : unsigned {
    fmOpenRead = 0x0000,
    fmOpenWrite = 0x0001,
    fmOpenReadWrite = 0x0002,
    fmShareExclusive = 0x0010,
    fmShareDenyWrite = 0x0020,
    fmShareDenyNone = 0x0040,
    fmCreate = 0xFFFF,
};

// A file opened as a stream. Failure to open raises EFOpenError
// 'Cannot open file "<path>". <system message>', failure to create
// EFCreateError 'Cannot create file "<path>". <system message>'.
//
// A file opened for reading only is read ahead in blocks of ReadAheadSize
// bytes and keeps its position itself, so that small reads (an encoder takes
// a 57-byte slice at a time and asks for size and position before each)
// cost no system call. Its size is taken afresh with every block read from
// the file and whenever the position has reached the size last seen.
class TFileStream : public TStream {
public:
    static constexpr int64_t ReadAheadSize = 64 * 1024;

    TFileStream(const std::string& path, unsigned mode);
    ~TFileStream() override;
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;

    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t Size() override;
    void SetSize(int64_t size) override;
    const std::string& FileName() const { return path_; }

private:
    int64_t ReadAhead(char* bytes, int64_t count);
    bool Refill();
    void RefreshSize();

    std::string path_;
    int fd_ = -1;
    // Reading only: the block read ahead, where it starts in the file, how
    // much of it is valid, the stream's position and the size last seen.
    bool readOnly_ = false;
    std::vector<char> block_;
    int64_t blockStart_ = 0;
    int64_t blockLength_ = 0;
    int64_t position_ = 0;
    int64_t size_ = 0;
};

}  // namespace platform
