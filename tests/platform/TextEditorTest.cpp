/*
 * Runs the editor lookup and launch against small shell scripts that stand in for editors. The
 * fixture makes one new folder the whole PATH; a test puts scripts there under editor names,
 * starts one, and waits for the file in which the script noted its own path, argument count and
 * arguments.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/TextEditor.h"

using namespace platform;

namespace {

// A folder put alone on PATH for the test, holding recording editors.
class EditorPath : public ::testing::Test {
protected:
    // PATH is replaced, not extended, so editors installed on the machine cannot be found.
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "kurendo-bin-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        bin_ = pattern;
        const char* path = std::getenv("PATH");
        // Copied before setenv, which may invalidate the pointer that getenv returned.
        oldPath_ = path ? path : "";
        ::setenv("PATH", bin_.c_str(), 1);
    }
    void TearDown() override {
        ::setenv("PATH", oldPath_.c_str(), 1);
        std::filesystem::remove_all(bin_);
    }

    // An editor named name that writes its argument count and arguments.
    void AddRecorder(const std::string& name) {
        const std::string script = bin_ + "/" + name;
        // The script writes to record.tmp and renames it, so a record that exists is complete. mv
        // needs its full path because PATH holds only the test folder.
        std::ofstream(script) << "#!/bin/sh\n{ echo \"$0\"; echo $#; for a in \"$@\"; do echo \"$a\"; done; } > "
                              << bin_ << "/record.tmp\n/bin/mv " << bin_ << "/record.tmp " << bin_ << "/record\n";
        ::chmod(script.c_str(), 0755);
    }

    // Polls for up to ten seconds (1000 times 10 ms). After a timeout the text is empty and the
    // caller's comparison fails.
    std::string WaitForRecord() {
        const std::string record = bin_ + "/record";
        for (int i = 0; i < 1000 && !std::filesystem::exists(record); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream in(record);
        std::stringstream text;
        text << in.rdbuf();
        // Removed so that the next case waits for its own record.
        std::filesystem::remove(record);
        return text.str();
    }

    std::string bin_;
    std::string oldPath_;
};

}  // namespace

TEST_F(EditorPath, PathReachesTheEditorAsOneArgumentWhateverItHolds) {
    AddRecorder("gedit");
    const std::string longName = "/tmp/" + std::string(300, 'n') + ".txt";
    // A count of 1 with unchanged text shows that no shell split or expanded the path. A leading
    // dash would read as an option, so "-n.txt" must arrive as "./-n.txt".
    const struct {
        std::string path;
        std::string argument;
    } cases[] = {
        {"konto.txt", "konto.txt"},
        {"/tmp/lista odbiorców; rm -rf $HOME `id`.txt", "/tmp/lista odbiorców; rm -rf $HOME `id`.txt"},
        {longName, longName},
        {"-n.txt", "./-n.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        ASSERT_TRUE(StartTextEditor(c.path));
        EXPECT_EQ(WaitForRecord(), bin_ + "/gedit\n1\n" + c.argument + "\n");
    }
}

TEST_F(EditorPath, TheDesktopOpenerComesBeforeTheEditors) {
    AddRecorder("mousepad");
    EXPECT_EQ(FindTextEditor(), bin_ + "/mousepad");
    // Added second, yet found first: the order of preference decides, not the order of creation.
    AddRecorder("xdg-open");
    EXPECT_EQ(FindTextEditor(), bin_ + "/xdg-open");
    ASSERT_TRUE(StartTextEditor("a.txt"));
    EXPECT_EQ(WaitForRecord(), bin_ + "/xdg-open\n1\na.txt\n");
}

TEST_F(EditorPath, NoEditorOnPathStartsNothing) {
    // A file without the execute bit is passed over.
    std::ofstream(bin_ + "/gedit") << "not executable";
    EXPECT_EQ(FindTextEditor(), "");
    EXPECT_FALSE(StartTextEditor("konto.txt"));
}
