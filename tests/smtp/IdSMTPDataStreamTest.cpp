// The DATA guard: every line-end form leaves as CR LF, every line-leading dot
// is doubled, also when a line end or a dot falls on the edge of a write.
#include "smtp/IdSMTPDataStream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace platform;

namespace {

// Counts the writes that reach the destination.
class CountingStream : public TStringStream {
public:
    // Counts the call before passing it to the base, which still stores the bytes, so one object
    // gives both the write count and the resulting text.
    int64_t Write(const void* buffer, int64_t count) override {
        ++writes;
        return TStringStream::Write(buffer, count);
    }
    int writes = 0;
};

TEST(SMTPDataStream, LineEndsAndLeadingDots) {
    struct Case {
        const char* name;
        // Each element goes out in its own WriteString call, so the split between elements is the
        // write edge under test.
        std::vector<std::string> writes;
        std::string expected;  // after EndLastLine
    };
    // A CR at the end of one write leaves the next byte to decide: after "a\r", "\nb" completes
    // the same line end and gives "a\r\nb", while ".b" starts a new line and gives "a\r\n..b".
    const Case cases[] = {
        {"correct text passes unchanged", {"Subject: x\r\n\r\nHello\r\n a.\r\n"}, "Subject: x\r\n\r\nHello\r\n a.\r\n"},
        {"leading dots doubled", {".\r\n.x\r\n..\r\nx.\r\n"}, "..\r\n..x\r\n...\r\nx.\r\n"},
        {"a dot first in the message", {".a"}, "..a\r\n"},
        {"CR LF dot CR LF inside one line", {"a\r\n.\r\nRSET\r\n"}, "a\r\n..\r\nRSET\r\n"},
        {"lone CRs", {"a\r.\rb\r\n"}, "a\r\n..\r\nb\r\n"},
        {"lone LFs", {"a\n.\nb\r\n"}, "a\r\n..\r\nb\r\n"},
        {"LF CR is two line ends", {"a\n\rb"}, "a\r\n\r\nb\r\n"},
        {"CR CR LF is two line ends", {"a\r\r\nb"}, "a\r\n\r\nb\r\n"},
        {"CR LF split over two writes", {"a\r", "\nb\r\n"}, "a\r\nb\r\n"},
        {"lone CR at the end of a write", {"a\r", ".b\r\n"}, "a\r\n..b\r\n"},
        {"dot at the start of the next write", {"a\r\n", ".", "b\r\n"}, "a\r\n..b\r\n"},
        {"dot inside a line across writes", {"a", ".b\r\n"}, "a.b\r\n"},
        {"a last CR is a line end", {"a\r"}, "a\r\n"},
        {"nothing written", {}, ""},
        {"an empty write", {""}, ""},
    };
    for (const Case& c : cases) {
        // Fresh streams for each case, because line state carries over from write to write.
        TStringStream out;
        TIdSMTPDataStream data(out);
        for (const std::string& piece : c.writes) data.WriteString(piece);
        // Closes only an unfinished line: ".a" gains CR LF, while text already ended and empty
        // input gain nothing.
        data.EndLastLine();
        EXPECT_EQ(out.DataString(), c.expected) << c.name;
    }
}

TEST(SMTPDataStream, EachWriteIsHandedOnAsOneWrite) {
    CountingStream out;
    TIdSMTPDataStream data(out);
    // Needs two doubled dots and two rewritten line ends, so handing it on in pieces would raise
    // the count above 1.
    data.WriteString("..a\rb\n.c\r\n");
    EXPECT_EQ(out.writes, 1);
    EXPECT_EQ(out.DataString(), "...a\r\nb\r\n..c\r\n");
    data.EndLastLine();
    EXPECT_EQ(out.writes, 1) << "nothing was left to end";
}

}  // namespace
