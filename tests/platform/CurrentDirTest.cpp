/*
 * Moves the test process itself between real directories and checks the path read back and the
 * error texts. The fixture notes the starting directory and makes a fresh temporary folder for
 * each test; teardown returns to the start before it deletes that folder. A test may therefore end
 * anywhere, even in a directory it has removed.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/CurrentDir.h"
#include "platform/SysUtils.h"

using namespace platform;

namespace {

class CurrentDirTest : public ::testing::Test {
protected:
    void SetUp() override {
        start_ = GetCurrentDir();
        // mkdtemp overwrites the six X's in place, so the string must be writable and not a
        // literal.
        std::string pattern = (std::filesystem::temp_directory_path() / "kurendo-dir-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        // Symbolic links in the temporary path are resolved here, because the tests compare
        // folder_ with GetCurrentDir as plain text.
        folder_ = std::filesystem::canonical(pattern).string();
    }
    void TearDown() override {
        ChDir(start_);
        std::filesystem::remove_all(folder_);
    }
    std::string start_;
    std::string folder_;
};

std::string FailureOf(const std::string& path) {
    try {
        ChDir(path);
    } catch (const EInOutError& error) {
        return error.Message();
    }
    return "no failure";
}

}  // namespace

TEST_F(CurrentDirTest, EntersAFolderAndReadsItBack) {
    ChDir(folder_ + "/");
    EXPECT_EQ(GetCurrentDir(), folder_);
    std::filesystem::create_directory(folder_ + "/with blank");
    ChDir("with blank");
    EXPECT_EQ(GetCurrentDir(), folder_ + "/with blank");
}

TEST_F(CurrentDirTest, FailuresCarryTheFixedTexts) {
    std::ofstream(folder_ + "/file") << "x";
    EXPECT_EQ(FailureOf(folder_ + "/missing"), "File not found");
    EXPECT_EQ(FailureOf(""), "File not found");
    // The path exists but is no directory, which gives a different text from a missing one.
    EXPECT_EQ(FailureOf(folder_ + "/file"), "Invalid filename");
    EXPECT_EQ(GetCurrentDir(), start_) << "a failed change leaves the folder as it was";
}

TEST_F(CurrentDirTest, AFolderRemovedUnderTheProcessCannotBeRead) {
    const std::string gone = folder_ + "/gone";
    std::filesystem::create_directory(gone);
    ChDir(gone);
    std::filesystem::remove(gone);
    EXPECT_THROW(GetCurrentDir(), EInOutError);
}
