// A file opened for reading is read ahead in blocks: whatever the slices,
// seeks and sizes asked for, the stream must answer as the file itself does.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/TStream.h"
#include "platform/TempFiles.h"

using namespace platform;

namespace {

class ReadAheadFile : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(GetTempFileName(GetTempPath(), "krd", path_));
        // Three blocks and a bit, every byte telling its position apart.
        for (int64_t i = 0; i < 3 * TFileStream::ReadAheadSize + 100; ++i)
            content_ += static_cast<char>((i * 7 + i / 251) & 0xff);
        Append(content_);
    }
    void TearDown() override { ::unlink(path_.c_str()); }

    void Append(const std::string& bytes) {
        TFileStream file(path_, fmOpenWrite);
        file.Seek(0, soEnd);
        file.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    }

    std::string Read(TStream& stream, int64_t count) {
        std::string bytes(static_cast<size_t>(count), '\0');
        bytes.resize(static_cast<size_t>(stream.Read(bytes.data(), count)));
        return bytes;
    }

    std::string path_;
    std::string content_;
};

}  // namespace

TEST_F(ReadAheadFile, SlicesOfAnySizeGiveTheFileInOrder) {
    // 57 is the encoder's slice; the others straddle block ends or exceed a block.
    for (const int64_t slice : {int64_t{57}, int64_t{1}, TFileStream::ReadAheadSize - 1,
                                TFileStream::ReadAheadSize + 3, int64_t{1} << 20}) {
        SCOPED_TRACE(slice);
        TFileStream file(path_, fmOpenRead | fmShareDenyWrite);
        std::string read;
        while (file.Position() < file.Size()) {
            const std::string piece = Read(file, slice);
            ASSERT_FALSE(piece.empty());
            read += piece;
            ASSERT_EQ(file.Position(), static_cast<int64_t>(read.size()));
        }
        EXPECT_EQ(read, content_);
        EXPECT_EQ(Read(file, 10), "");
    }
}

TEST_F(ReadAheadFile, SeeksAndSizeAnswerAsTheFileDoes) {
    TFileStream file(path_, fmOpenRead | fmShareDenyWrite);
    const int64_t size = static_cast<int64_t>(content_.size());
    EXPECT_EQ(file.Size(), size);

    EXPECT_EQ(Read(file, 100), content_.substr(0, 100));
    EXPECT_EQ(file.Seek(TFileStream::ReadAheadSize - 5, soBeginning), TFileStream::ReadAheadSize - 5);
    EXPECT_EQ(Read(file, 10), content_.substr(TFileStream::ReadAheadSize - 5, 10));
    EXPECT_EQ(file.Seek(-20, soCurrent), TFileStream::ReadAheadSize - 15);  // back across a block end
    EXPECT_EQ(Read(file, 20), content_.substr(TFileStream::ReadAheadSize - 15, 20));
    EXPECT_EQ(file.Seek(-10, soEnd), size - 10);
    EXPECT_EQ(Read(file, 50), content_.substr(content_.size() - 10));
    EXPECT_EQ(file.Seek(-1, soBeginning), -1);  // before the start: refused, position kept
    EXPECT_EQ(file.Position(), size);
    EXPECT_EQ(file.Seek(size + 5, soBeginning), size + 5);  // beyond the end: nothing to read
    EXPECT_EQ(Read(file, 1), "");

    // Bytes that another writer appends show in the size once the end is reached.
    file.SetPosition(size);
    Append("tail");
    EXPECT_EQ(file.Size(), size + 4);
    EXPECT_EQ(Read(file, 10), "tail");
}
