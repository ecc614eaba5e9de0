/*
 * Checks how a TCP connection reads, writes, waits and fails. Received bytes go through the
 * intercepts into an input queue, from which lines, blocks and streams are taken; sent bytes
 * collect in an output buffer that is flushed at the end of an operation or of an outermost group.
 * Tests about sockets, timing and closing use a scripted server, while those about queue positions
 * and single writes use an in-memory handler that records each send. The later tests let window
 * commands, deadlines and write limits interrupt a connection in the middle of a wait.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>

#include "platform/MessageProcessor.h"
#include "platform/TStream.h"
#include "platform/TStrings.h"
#include "tests/support/RecordingMessageProcessor.h"
#include "tests/support/ScriptedServer.h"
#include "tests/transport/ConnectionTestSupport.h"
#include "transport/IdAntiFreeze.h"
#include "transport/IdDeadline.h"
#include "transport/IdIntercept.h"
#include "transport/IdTCPConnection.h"
#include "transport/IdTCPStream.h"

using namespace platform;
using namespace transporttest;
using testsupport::ServerScript;

namespace {

// One row of the line-cutting table. The row's lines are read one after another from a single
// connection, and then the queue is measured.
struct LineCase {
    const char* name;
    std::string sent;
    // Empty selects the default ending: a line feed, with one carriage return before it removed.
    std::string terminator;
    // -1 takes the connection's own limit, 0 means no limit, and a positive number is the limit
    // for this call.
    int maxLength;
    TIdMaxLineAction action;
    std::vector<std::string> expected;
    // Bytes still queued after the expected lines: "a.b" cut at "." leaves the "b", so 1.
    int64_t leftQueued;
};

}  // namespace

// At most one CR is removed, and only directly before the LF. The limit is measured before that
// removal: 16383 letters and the CR make 16384, which just fits the default. With a limit of 10,
// twelve letters are split into ten and two.
TEST(ReceiveLine, CutsLinesAsTheTerminatorAndLimitSay) {
    const std::string longLine(65536, 'x');
    const std::string fitsDefault(16383, 'y');
    const LineCase cases[] = {
        {"CR LF removed", "220 ready\r\n", "", -1, maException, {"220 ready"}, 0},
        {"only one CR removed", "abc\r\r\n", "", -1, maException, {"abc\r"}, 0},
        {"CR LF alone", "\r\n", "", -1, maException, {""}, 0},
        {"CR inside the line stays", "a\rb\n", "", -1, maException, {"a\rb"}, 0},
        {"other terminator", "a.b", ".", -1, maException, {"a"}, 1},
        {"split over-long line", "ABCDEFGHIJKL\n", "", 10, maSplit, {"ABCDEFGHIJ", "KL"}, 0},
        {"no limit", longLine + "\n", "", 0, maException, {longLine}, 0},
        {"CR counts toward the default limit", fitsDefault + "\r\n", "", -1, maException, {fitsDefault}, 0},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The silence at the end keeps the connection open, so a read that wanted too much would
        // wait and not see a close.
        Connected link(ServerScript().Send(c.sent).Silence());
        link.client.SetMaxLineAction(c.action);
        for (size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(link.client.ReceiveLine(c.terminator, 5000, c.maxLength), c.expected[i]);
            // The flag marks a piece that was cut by the limit. The last piece ends at its
            // terminator, so the flag is down again.
            EXPECT_EQ(link.client.LastLineSplit(), c.action == maSplit && i == 0);
        }
        EXPECT_EQ(link.client.InputQueue().Size(), c.leftQueued);
    }
}

TEST(ReceiveLine, OverLongLineRaisesAtOnceAndLeavesTheQueue) {
    // 16384 letters and the CR come to 16385 bytes before the line feed, one over the default
    // limit.
    Connected link(ServerScript().Send(std::string(16384, 'z') + "\r\n").Silence());
    EXPECT_THROW(link.client.ReceiveLine(), EIdReadLnMaxLineLengthExceeded);

    Connected eleven(ServerScript().Send("ABCDEFGHIJK").Silence());
    // Eleven bytes without a terminator already exceed a limit of 10. The loop below first brings
    // all of them into the queue, so the error cannot depend on how they were split up on the way.
    eleven.client.SetMaxLineLength(10);
    while (eleven.client.InputQueue().Size() < 11) eleven.client.FillInputBuffer(caRaise, 5000, taRaise);
    // A wait would end in the 5 s time-out with "" instead of the error.
    try {
        eleven.client.ReceiveLine("", 5000);
        FAIL() << "no error";
    } catch (const EIdReadLnMaxLineLengthExceeded& error) {
        EXPECT_EQ(error.Message(), "Max line length exceeded.");
    }
    // The error consumes nothing; the caller can still read the bytes in another way.
    EXPECT_EQ(eleven.client.InputQueue().Size(), 11);
}

// Ten bytes with a limit of 10 are not too long yet, since the next byte may be the terminator.
// The first call gives up after 50 ms, well inside the 300 ms pause, and leaves the bytes queued.
// The second call completes the line from them and lowers the time-out flag again.
TEST(ReceiveLine, ExactlyTheLimitWithoutTerminatorWaitsForMore) {
    Connected link(ServerScript().Send("ABCDEFGHIJ").Pause(300).Send("\n").Silence());
    link.client.SetMaxLineLength(10);
    EXPECT_EQ(link.client.ReceiveLine("", 50), "");
    EXPECT_TRUE(link.client.LastLineTimedOut());
    EXPECT_EQ(link.client.ReceiveLine("", 5000), "ABCDEFGHIJ");
    EXPECT_FALSE(link.client.LastLineTimedOut());
}

// How a time-out ends depends on who set it: one passed to the call gives an empty line and a
// flag, while the connection's ReadTimeout gives an exception. A caller that passes its own must
// check the flag to tell a time-out from a blank line.
TEST(ReceiveLine, TimeOuts) {
    {
        SCOPED_TRACE("explicit time-out answers an empty line");
        Connected link(ServerScript().Silence());
        EXPECT_EQ(link.client.ReceiveLine("", 50), "");
        EXPECT_TRUE(link.client.LastLineTimedOut());
    }
    {
        SCOPED_TRACE("default time-out takes ReadTimeout and raises");
        Connected link(ServerScript().Silence());
        link.client.SetReadTimeout(50);
        try {
            link.client.ReceiveLine();
            FAIL() << "no time-out";
        } catch (const EIdReadTimeout& error) {
            EXPECT_EQ(error.Message(), "Read Timeout");
        }
    }
    {
        SCOPED_TRACE("ReadTimeout 0 waits without limit");
        Connected link(ServerScript().Pause(400).Line("late").Silence());
        EXPECT_EQ(link.client.ReceiveLine(), "late");
    }
}

// A line that arrived before the close is delivered first. After that each read raises, but the
// status text and the event come a single time, at the first discovery.
TEST(ReceiveLine, PeerCloseAfterALineIsReportedOnce) {
    Connected link(ServerScript().Line("221 bye").Close());
    StatusLog log;
    log.Attach(link.client);
    int disconnected = 0;
    link.client.OnDisconnected = [&](TComponent* sender) {
        EXPECT_EQ(sender, &link.client);
        ++disconnected;
    };
    EXPECT_EQ(link.client.ReceiveLine(), "221 bye");
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            link.client.ReceiveLine();
            FAIL() << "no error";
        } catch (const EIdConnClosedGracefully& error) {
            EXPECT_EQ(error.Message(), "Connection Closed Gracefully.");
        }
    }
    EXPECT_EQ(log.Count("Disconnected."), 1);
    EXPECT_EQ(disconnected, 1);
    EXPECT_FALSE(link.client.IsConnected());
}

// A reply cut off by the close must not pass for a complete one, so the line read raises although
// it has text in hand.
TEST(ReceiveLine, PeerCloseMidLineNeverReturnsThePartialLine) {
    Connected link(ServerScript().Send("250 partial").Close());
    EXPECT_THROW(link.client.ReceiveLine(), EIdConnClosedGracefully);
    // The bytes stay queued, yet a byte read that needs more says the connection is gone.
    EXPECT_EQ(link.client.InputQueue().Size(), 11);
    char bytes[12];
    // Twelve bytes are one more than the queue holds, so the read needs the network and fails
    // without consuming anything. The next read asks for eleven and is served from the queue
    // alone.
    EXPECT_THROW(link.client.ReceiveBytes(bytes, 12), EIdNotConnected);
    link.client.ReceiveBytes(bytes, 11);
    EXPECT_EQ(std::string(bytes, 11), "250 partial");
}

// A line is complete at its line feed and not when a receive happens to end, so dozens of one-byte
// receives must still give two whole lines.
TEST(ReceiveLine, LinesArrivingOneByteAtATime) {
    Connected link(ServerScript().OneByteAtATime().Line("250-first").Line("250 last").Silence());
    EXPECT_EQ(link.client.ReceiveLine(), "250-first");
    EXPECT_EQ(link.client.ReceiveLine(), "250 last");
}

TEST(ReceiveLine, ResetOnReceiveRaisesAndKeepsTheSocket) {
    // The reset waits for a line, so that it cannot overtake the connect.
    Connected link(ServerScript().ReadLine().Reset());
    link.client.SendLine("go");
    try {
        link.client.ReceiveLine();
        FAIL() << "no error";
    } catch (const EIdSocketError& error) {
        EXPECT_EQ(error.LastError(), 10054);
        EXPECT_EQ(error.Message(), "Socket Error # 10054\r\nConnection reset by peer.");
    }
    // A reset found while receiving leaves the socket open, so closing is up to the caller. The
    // send test that follows expects the opposite.
    EXPECT_TRUE(link.client.IOHandler()->IsOpen());
}

TEST(SendBytes, ResetOnSendDropsTheSocket) {
    Connected link(ServerScript().ReadLine().Reset());
    link.client.SendLine("hello");
    // Waits until the server has run its script, reset included; otherwise the sends below could
    // race with it.
    ASSERT_TRUE(link.server.WaitFinished(0));
    try {
        // The first send after the reset may still be accepted by the system.
        for (int i = 0; i < 100; ++i) link.client.SendLine("more");
        FAIL() << "no error";
    } catch (const EIdSocketError& error) {
        // Depending on timing the system reports the reset itself or a send on a socket that is
        // already shut down, so both codes are accepted.
        EXPECT_TRUE(error.LastError() == 10054 || error.LastError() == 10058) << error.LastError();
    }
    EXPECT_FALSE(link.client.IOHandler()->IsOpen());
}

// An empty line still sends its CR LF, while an empty text returns before the connection is looked
// at. The kind of error depends on what is left: after DropSocket the handler is still there,
// closed, and the error is the graceful close; after CloseConnection the client's own handler is
// gone and the error says not connected.
TEST(SendText, EmptyTextSendsNothingAndClosedConnectionsRaise) {
    Connected link(ServerScript().Silence());
    link.client.SendLine("");
    link.client.SendText("");
    link.client.DropSocket();
    link.client.SendText("");  // checks nothing
    try {
        link.client.SendText("x");
        FAIL() << "no error";
    } catch (const EIdConnClosedGracefully& error) {
        EXPECT_EQ(error.Message(), "Connection Closed Gracefully.");
    }
    EXPECT_EQ(link.server.Transcript(), "\r\n");

    link.client.CloseConnection();  // the client's own handler goes
    EXPECT_EQ(link.client.IOHandler(), nullptr);
    try {
        link.client.SendText("x");
        FAIL() << "no error";
    } catch (const EIdNotConnected& error) {
        EXPECT_EQ(error.Message(), "Not Connected");
    }
}

// The first call uses its three tries on "", two spaces and "x ", and returns the last one
// trimmed. The second meets three blank lines and gives up with an empty text, having consumed
// them, so "next" is up after that.
TEST(ReceiveNonBlankLine, SkipsBlankLinesWithinItsTries) {
    Connected link(ServerScript().Send("\r\n  \r\nx \r\n\r\n\r\n\r\nnext\r\n").Silence());
    EXPECT_EQ(link.client.ReceiveNonBlankLine(3), "x");
    EXPECT_EQ(link.client.ReceiveNonBlankLine(3), "");
    EXPECT_EQ(link.client.ReceiveLine(), "next");
}

TEST(Transfer, BytesStreamsFilesAndIntegersGoOutWhole) {
    Connected link(ServerScript().Send("0123456789").Silence());
    char ten[10];
    link.client.ReceiveBytes(ten, 10);
    EXPECT_EQ(std::string(ten, 10), "0123456789");

    std::vector<std::pair<TWorkMode, int>> work;
    // The maximum is stored negated so that a begin entry cannot be mistaken for a progress entry
    // in the same list.
    link.client.OnWorkBegin = [&](TComponent*, TWorkMode mode, int max) { work.push_back({mode, -max}); };
    link.client.OnWork = [&](TComponent*, TWorkMode mode, int count) { work.push_back({mode, count}); };
    // With chunks of 4, the five bytes of the stream go as 4 and then 1, which gives the running
    // counts 4 and 5.
    link.client.SetSendBufferSize(4);
    TStringStream stream("abcdefghij");
    stream.SetPosition(3);
    link.client.SendStream(stream, ssPosition, lpInt32, 5);  // "defgh" with its length first
    link.client.SendInt32(0x01020304);
    // Host order leaves the bytes as they lie in memory, here the lowest first; the call before
    // sends the highest first.
    link.client.SendInt32(0x01020304, boHost);

    const std::string path = (std::filesystem::temp_directory_path() / "kurendo-sendfile-test.bin").string();
    {
        TFileStream file(path, fmCreate);
        file.WriteString("file body");
    }
    EXPECT_EQ(link.client.SendFile(path), 9);
    std::remove(path.c_str());
    // The file has just been removed, so the same path now gives the error.
    try {
        link.client.SendFile(path);
        FAIL() << "no error";
    } catch (const EIdFileNotFound& error) {
        EXPECT_EQ(error.Message(), "File \"" + path + "\" not found");
    }

    TStringList lines;
    lines.Add("one");
    lines.Add("two");
    link.client.SendLines(lines);

    // The length is passed along because the text begins with zero bytes, where a plain C string
    // would end.
    const std::string sent = std::string("\0\0\0\5", 4) + "defgh" + "\1\2\3\4" + "\4\3\2\1" + "file body" +
                             "one\r\ntwo\r\n";
    EXPECT_EQ(link.Transcript(), sent);
    // The stream's span: begun with its size, counted per chunk sent.
    const std::vector<std::pair<TWorkMode, int>> expected = {{wmWrite, -5}, {wmWrite, 4}, {wmWrite, 5}};
    // The later sends may add entries of their own, so the comparison stops after the stream's
    // three. The four bytes of the length prefix count in none of them.
    EXPECT_EQ(std::vector(work.begin(), work.begin() + 3), expected);
}

// The size promises ten bytes that Read never delivers. A send that went on until the size was
// reached would never end, so an empty read has to raise.
TEST(Transfer, StreamThatYieldsNothingRaises) {
    // Claims ten bytes and yields none.
    struct DryStream : TStream {
        int64_t Read(void*, int64_t) override { return 0; }
        int64_t Write(const void*, int64_t) override { return 0; }
        int64_t Seek(int64_t, TSeekOrigin) override { return 0; }
        int64_t Size() override { return 10; }
    } stream;
    Connected link(ServerScript().Silence());
    try {
        link.client.SendStream(stream);
        FAIL() << "no error";
    } catch (const EIdNoDataToRead& error) {
        EXPECT_EQ(error.Message(), "No data to read.");
    }
}

// Undoing the dots turns "..b" into ".b" but leaves ".c" alone, because only a doubled dot loses
// one. The delimiter line is consumed, neither stored nor counted, and the line after it stays
// readable.
TEST(Transfer, LinesUntilADelimiterWithDotsUndoubled) {
    const std::string text = "a\r\n..b\r\n.c\r\n.\r\nafter\r\n";
    {
        Connected link(ServerScript().Send(text).Silence());
        // Read progress is every byte consumed from the queue, inside one span.
        std::vector<std::string> work;
        link.client.OnWorkBegin = [&](TComponent*, TWorkMode, int max) { work.push_back("begin " + std::to_string(max)); };
        link.client.OnWork = [&](TComponent*, TWorkMode, int count) { work.push_back(std::to_string(count)); };
        link.client.OnWorkEnd = [&](TComponent*, TWorkMode) { work.push_back("end"); };
        TStringList lines;
        EXPECT_EQ(link.client.ReceiveLinesUntil(&lines, ".", dsUndone), 3);
        EXPECT_EQ(lines.Text(), "a\r\n.b\r\n.c\r\n");
        // The running totals are 3 for "a", 5 more for "..b", 4 more for ".c" and 3 for the
        // delimiter, each with its CR LF. The span begins with 0 because the total is not known
        // beforehand.
        EXPECT_EQ(work, (std::vector<std::string>{"begin 0", "3", "8", "12", "15", "end"}));
        EXPECT_EQ(link.client.ReceiveLine(), "after");
    }
    {
        Connected link(ServerScript().Send(text).Silence());
        TStringStream stream;
        EXPECT_EQ(link.client.ReceiveLinesUntil(&stream, ".", dsKept), 3);
        EXPECT_EQ(stream.DataString(), "a\r\n..b\r\n.c\r\n");
        // Without a destination the lines are thrown away. The delimiter is the very next line
        // here, so the count is 0.
        EXPECT_EQ(link.client.ReceiveLinesUntil(nullptr, "after", dsKept), 0);
    }
}

// Reading until the peer closes treats that close as the normal end, not as an error, and the
// client's handler is gone afterwards. The adapter then passes plain stream reads and writes on to
// a live connection.
TEST(Transfer, ReceiveUntilClosedAndTheStreamAdapter) {
    {
        testsupport::ScriptedServer server(ServerScript().Send("all of it\r\nand more").Close());
        TIdTCPClient client;
        client.SetHost("127.0.0.1");
        client.SetPort(server.Port());
        EXPECT_EQ(client.ConnectAndReceiveAll(), "all of it\r\nand more");
        EXPECT_EQ(client.IOHandler(), nullptr);
    }
    Connected link(ServerScript().ReadLine().Send("0123456789").Silence());
    TIdTCPStream stream(link.client);
    EXPECT_EQ(stream.Write("ping\r\n", 6), 6);
    char bytes[7];
    EXPECT_EQ(stream.Read(bytes, 7), 7);
    EXPECT_EQ(std::string(bytes, 7), "0123456");
    // A connection has no position to move to, so a seek answers -1 without raising.
    EXPECT_EQ(stream.Seek(0, soBeginning), -1);
    EXPECT_EQ(link.Transcript(), "ping\r\n");
}

// ---- queue internals, over an in-memory handler ----------------------------------

TEST(InputQueue, CompactsWhenConsumedBytesReachTheThreshold) {
    int64_t told = 0;
    // The callback receives the size of each consumed piece, which is how the read progress of a
    // connection can be counted.
    TIdManagedBuffer queue([&](TIdSimpleBuffer&, int64_t n) { told += n; });
    const std::string bytes(50000, 'q');
    queue.Append(bytes.data(), static_cast<int64_t>(bytes.size()));
    for (int step = 1; step <= 32; ++step) queue.DropFront(1000);
    // 32000 is still under the threshold, so the consumed bytes remain in memory ahead of the live
    // ones. Putting off the move saves shifting the rest after each small read.
    EXPECT_EQ(queue.ConsumedCount(), 32000);
    queue.DropFront(1000);  // 33000 >= 32768
    EXPECT_EQ(queue.ConsumedCount(), 0);
    EXPECT_EQ(queue.Size(), 17000);
    EXPECT_EQ(told, 33000);

    // 17000 bytes are left, so these two drops take exactly the rest. An empty queue starts over
    // at once, whatever the threshold says.
    queue.DropFront(1000);
    queue.DropFront(16000);  // the whole rest: emptied, not compacted
    EXPECT_EQ(queue.Size(), 0);
    EXPECT_EQ(queue.ConsumedCount(), 0);
    try {
        queue.TakeFront(1);
        FAIL() << "no error";
    } catch (const EIdNotEnoughDataInBuffer& error) {
        EXPECT_EQ(error.Message(), "Not enough data in buffer.");
    }
}

// Positions count from the first byte not yet consumed. After "ab" is dropped, position 1 is the
// "d" and not the "b".
TEST(InputQueue, PositionsAreLogical) {
    TIdManagedBuffer queue;
    queue.Append("abcdef", 6);
    queue.DropFront(2);
    EXPECT_EQ(queue.Seek(1, soBeginning), 1);
    char byte;
    queue.Read(&byte, 1);
    EXPECT_EQ(byte, 'd');
    // Read moves the position but consumes nothing, so all four bytes can still be taken.
    EXPECT_EQ(queue.TakeFront(4), "cdef");
}

TEST(ReceiveLine, SearchResumesWhereItStopped) {
    MemoryIOHandler handler({"abc", "def\n"});
    TIdTCPConnection connection;
    connection.SetIOHandler(&handler);
    // Between the two receives, a terminator appears among bytes already
    // searched: a search that started over would stop there.
    handler.beforeReceive = [&] {
        // After the first receive the queue holds "abc", and its first byte is overwritten with a
        // line feed. The search goes on at index 3, finds the real terminator after "def" and
        // returns the planted one as part of the line.
        if (handler.receives == 1) connection.InputQueue().Memory()[0] = '\n';
    };
    EXPECT_EQ(connection.ReceiveLine(), "\nbcdef");
}

// The first receive ends inside the terminator. A resumed search has to start early enough to meet
// the "E" at index 3 again; starting behind the four bytes already seen would miss "END"
// altogether.
TEST(ReceiveLine, TerminatorSplitOverTwoReceives) {
    MemoryIOHandler handler({"abcE", "ND", "rest"});
    TIdTCPConnection connection;
    connection.SetIOHandler(&handler);
    EXPECT_EQ(connection.ReceiveLine("END"), "abc");
}

// 0xC1 without its top bit is 0x41, "A", and 0xE2 becomes 0x62, "b".
TEST(ReceiveLine, ASCIIFilterClearsTheTopBit) {
    MemoryIOHandler handler({std::string("\xC1\xE2\n", 3)});
    TIdTCPConnection connection;
    connection.SetIOHandler(&handler);
    connection.SetASCIIFilter(true);
    EXPECT_EQ(connection.ReceiveLine(), "Ab");
}

// near is the intercept set on the connection and far is next in the chain, so the two directions
// pass them in opposite order. Whatever a filter leaves in the stream is what goes on, even if its
// length has changed.
TEST(Intercept, FiltersSeeAndRewriteTheTraffic) {
    MemoryIOHandler handler({"0123456789"});
    TIdTCPConnection connection;
    connection.SetIOHandler(&handler);
    TIdConnectionIntercept near, far;
    near.SetNextIntercept(&far);
    connection.SetIntercept(&near);
    std::vector<std::string> seen;
    // A received chunk passes the far end first; an outgoing block the near end first.
    far.OnReceive = [&](TIdConnectionIntercept*, TStream& chunk) {
        seen.push_back("far receive");
        chunk.SetSize(4);  // the chunk shrinks to its first 4 bytes
    };
    near.OnReceive = [&](TIdConnectionIntercept*, TStream&) { seen.push_back("near receive"); };
    near.OnSend = [&](TIdConnectionIntercept*, TStream& block) {
        seen.push_back("near send");
        std::string copy(static_cast<size_t>(block.Size()), '\0');
        block.ReadBuffer(copy.data(), block.Size());
        // Reading has moved the position to the end. Going back to 0 makes the write replace "ab"
        // with "abab" and not append to it.
        block.SetPosition(0);
        block.WriteString(copy + copy);  // the block doubles
    };
    far.OnSend = [&](TIdConnectionIntercept*, TStream&) { seen.push_back("far send"); };

    // The returned count is taken after the filters: ten bytes came in, but four reached the
    // queue.
    EXPECT_EQ(connection.FillInputBuffer(), 4);
    EXPECT_EQ(connection.InputQueue().TakeFront(4), "0123");
    connection.SendText("ab");
    EXPECT_EQ(handler.Sent(), "abab");
    EXPECT_EQ(seen, (std::vector<std::string>{"far receive", "near receive", "near send", "far send"}));

    int detached = 0;
    near.OnDisconnect = [&](TIdConnectionIntercept*) { ++detached; };
    connection.DropSocket();
    // Dropping the socket is enough to detach the chain; no full close is needed.
    EXPECT_EQ(detached, 1);
}

// The connection holds plain pointers to parts it does not own. Destroying such a part must clear
// the pointer, or the next use would reach freed memory.
TEST(Intercept, ConnectionForgetsDestroyedComponents) {
    TIdTCPConnection connection;
    auto* handler = new MemoryIOHandler();
    auto* intercept = new TIdConnectionIntercept();
    connection.SetIOHandler(handler);
    connection.SetIntercept(intercept);
    delete intercept;
    delete handler;
    EXPECT_EQ(connection.Intercept(), nullptr);
    EXPECT_EQ(connection.IOHandler(), nullptr);
    EXPECT_FALSE(connection.IsConnected());
}

// The fault steps of the scripted server that the tests above do not use.
TEST(ScriptedServerFaults, CloseAfterBytesAndSlowReplies) {
    {
        // The close comes after five bytes of the reply, so "220 h" is queued and the line never
        // completes.
        Connected link(ServerScript().CloseAfterBytes(5).Line("220 hello"));
        EXPECT_THROW(link.client.ReceiveLine(), EIdConnClosedGracefully);
        EXPECT_EQ(link.client.InputQueue().TakeFront(5), "220 h");
    }
    {
        // The reply is 300 ms late. The first read times out without losing anything, and the
        // second picks up the same reply.
        Connected link(ServerScript().SlowReplies(300).Reply("250 late").Silence());
        link.client.SendLine("NOOP");
        EXPECT_EQ(link.client.ReceiveLine("", 50), "");
        EXPECT_EQ(link.client.ReceiveLine("", 5000), "250 late");
        EXPECT_EQ(link.Transcript(), "NOOP\r\n");
    }
}

// ---- output buffer ------------------------------------------------------------

// What each way of sending hands to the socket, write by write.
TEST(OutputBuffer, EverySendOperationEndsWithOneWrite) {
    // Each row runs on a fresh connection. The writes are compared one by one, so two blocks that
    // were wrongly joined, or one wrongly split, would fail even with the right bytes in total.
    struct Case {
        const char* name;
        std::function<void(TIdTCPConnection&)> send;
        std::vector<std::string> writes;
    };
    const Case cases[] = {
        {"a line", [](TIdTCPConnection& c) { c.SendLine("HELO x"); }, {"HELO x\r\n"}},
        {"two lines, two writes",
         [](TIdTCPConnection& c) {
             c.SendLine("a");
             c.SendText("b");
         },
         {"a\r\n", "b"}},
        {"a list of lines",
         [](TIdTCPConnection& c) {
             TStringList lines;
             lines.Add("one");
             lines.Add("two");
             c.SendLines(lines);
         },
         {"one\r\ntwo\r\n"}},
        {"a stream in small chunks",
         [](TIdTCPConnection& c) {
             // A small chunk size governs how the stream is read, here as 3, 3 and 2 bytes. The
             // chunks still gather in the output buffer and leave as one write.
             c.SetSendBufferSize(3);
             TStringStream stream("abcdefgh");
             c.SendStream(stream);
         },
         {"abcdefgh"}},
        {"a group",
         [](TIdTCPConnection& c) {
             TIdSendGroup group(c);
             c.SendLine("MAIL FROM:<a@b>");
             c.SendLine("RCPT TO:<c@d>");
             // 15 characters and 13 characters, each with CR LF, make 17 + 15 = 32 bytes. "DATA"
             // adds 6 more below.
             EXPECT_EQ(c.PendingOutput(), 32);
             {
                 TIdSendGroup inner(c);  // an inner group leaves with the outer one
                 c.SendLine("DATA");
                 // Flushing an inner group marks it as complete but writes nothing, so all 38
                 // bytes are still pending afterwards.
                 inner.Flush();
             }
             EXPECT_EQ(c.PendingOutput(), 38);
             group.Flush();
         },
         {"MAIL FROM:<a@b>\r\nRCPT TO:<c@d>\r\nDATA\r\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryIOHandler handler;
        TIdTCPConnection connection;
        connection.SetIOHandler(&handler);
        c.send(connection);
        EXPECT_EQ(handler.sends, c.writes);
        EXPECT_EQ(connection.PendingOutput(), 0);
    }
}

// A command held back while the caller waits for its answer would leave both sides waiting. The
// copy of the sends is therefore taken at the moment of the receive, and the command must already
// be in it.
TEST(OutputBuffer, AWaitOrReceiveInsideAGroupFlushesFirst) {
    MemoryIOHandler handler({"250 ok\r\n"});
    TIdTCPConnection connection;
    connection.SetIOHandler(&handler);
    std::vector<std::string> sentBeforeReceive;
    handler.beforeReceive = [&] { sentBeforeReceive = handler.sends; };
    TIdSendGroup group(connection);
    connection.SendLine("NOOP");
    EXPECT_TRUE(handler.sends.empty());
    EXPECT_EQ(connection.ReceiveLine(), "250 ok");
    EXPECT_EQ(sentBeforeReceive, std::vector<std::string>{"NOOP\r\n"});
    // Nothing is pending any more, but the group still ends by its normal route and not as a
    // failed one.
    group.Flush();
}

// A long message leaves in writes of the buffer's size, its bytes in order.
TEST(OutputBuffer, FullBufferGoesOutInLargeWrites) {
    MemoryIOHandler handler;
    TIdTCPConnection connection;
    connection.SetIOHandler(&handler);
    std::string all;
    {
        TIdSendGroup message(connection);
        // The letter changes from line to line, so blocks sent in the wrong order would show in
        // the final comparison.
        for (int i = 0; all.size() < 200000; ++i) {
            const std::string line = std::string(76, static_cast<char>('A' + i % 26));
            connection.SendLine(line);
            all += line + "\r\n";
        }
        // A block as large as the buffer, with bytes collected before it.
        const std::string block(TIdTCPConnection::kOutputBufferSize + 10, 'z');
        connection.SendText(block);
        all += block;
        message.Flush();
    }
    ASSERT_GE(handler.sends.size(), 4u);
    // The last write carries whatever was left at the flush, so it is exempt from the size check.
    for (size_t i = 0; i + 1 < handler.sends.size(); ++i)
        EXPECT_EQ(handler.sends[i].size(), static_cast<size_t>(TIdTCPConnection::kOutputBufferSize)) << i;
    EXPECT_EQ(handler.Sent(), all);
}

// A group that an exception leaves writes nothing and drops what it held:
// an unfinished unit never goes out with a later flush, not even one that
// holds its end. What an outer group collected before stays.
TEST(OutputBuffer, AGroupLeftByAnErrorDropsWhatItHeld) {
    MemoryIOHandler handler;
    TIdTCPConnection connection;
    connection.SetIOHandler(&handler);
    // Runs the given sends in a group and then throws, so the group is destroyed during unwinding
    // without having been flushed. The exception ends here and the test can go on with the same
    // connection.
    auto failedGroup = [&](const std::function<void()>& send) {
        try {
            TIdSendGroup group(connection);
            send();
            throw EIdException("check failed");
        } catch (const EIdException&) {
        }
    };
    // A message with its final "." whose check failed before the flush.
    failedGroup([&] { connection.SendText("Subject: x\r\n\r\ntext\r\n.\r\n"); });
    EXPECT_EQ(connection.PendingOutput(), 0);
    // A later send must carry its own bytes alone. Had the message stayed in the buffer, this line
    // would have sent it too, with its final dot, and the peer would have taken it as finished.
    connection.SendLine("QUIT");
    EXPECT_EQ(handler.sends, std::vector<std::string>{"QUIT\r\n"});

    // An inner group left by an error inside an outer group that goes on.
    handler.sends.clear();
    {
        // On failure the buffer is cut back to where the inner group began, not emptied, so
        // "before" survives and leaves together with "after".
        TIdSendGroup outer(connection);
        connection.SendLine("before");
        failedGroup([&] { connection.SendLine("inner"); });
        connection.SendLine("after");
        outer.Flush();
    }
    EXPECT_EQ(handler.sends, std::vector<std::string>{"before\r\nafter\r\n"});

    // An inner group that filled the buffer: what went out stays sent, the
    // rest of the inner group is dropped, the outer group goes on.
    handler.sends.clear();
    // "before" with its CR LF is 8 bytes, so this filler brings the buffer to exactly its full
    // size. Those bytes go out as one write and cannot be called back; "rest" is still held when
    // the error comes and is dropped.
    const std::string filler(TIdTCPConnection::kOutputBufferSize - 8, 'a');
    {
        TIdSendGroup outer(connection);
        connection.SendLine("before");
        failedGroup([&] {
            connection.SendText(filler);
            connection.SendText("rest");
        });
        connection.SendLine("after");
        outer.Flush();
    }
    EXPECT_EQ(handler.sends, (std::vector<std::string>{"before\r\n" + filler, "after\r\n"}));
}

// ---- waits and the window ------------------------------------------------------

namespace {

// A window with an anti-freeze, whose turns run the given command: what a
// window command may do to a connection while the connection waits.
struct WindowDuringWaits {
    WindowDuringWaits() {
        platform::MarkMainThread();
        // A short step makes the first turn come soon after a wait begins, so the tests need no
        // long time-outs.
        antiFreeze.SetIdleTimeOut(20);
    }
    testsupport::RecordingMessageProcessor window;
    TIdAntiFreeze antiFreeze;
};

// Writes until a send fails; a peer that stops reading makes one wait.
void WriteUntilItFails(TIdTCPConnection& connection) {
    const std::string block(65536, 'x');
    for (int i = 0; i < 4096; ++i) connection.SendText(block);
    FAIL() << "256 MiB went out to a peer that reads nothing";
}

}  // namespace

// The window's turn runs inside ReceiveLine, on the same thread, so the connection is closed or
// even deleted under a call that is still active. Once the turn is over, the wait has to notice
// this and raise without using the connection again.
TEST(ConnectionWaits, ACloseOrFreeDuringAReadWaitEndsItWithTheClosedError) {
    WindowDuringWaits during;
    {
        Connected link(ServerScript().Silence());
        during.window.onTurn = [&] { link.client.CloseConnection(); };
        EXPECT_THROW(link.client.ReceiveLine(), EIdConnClosedGracefully);
        EXPECT_FALSE(link.client.IsConnected());
    }
    // The command refers to the link, which has just been destroyed, so it must not run in the
    // next part.
    during.window.onTurn = nullptr;
    {
        testsupport::ScriptedServer server(ServerScript().Silence());
        auto* client = new TIdTCPClient;
        client->SetHost("127.0.0.1");
        client->SetPort(server.Port());
        client->OpenConnection();
        // Setting the pointer to null keeps a second turn harmless, since deleting null does
        // nothing, and lets the test see that the command ran.
        during.window.onTurn = [&] {
            delete client;
            client = nullptr;
        };
        EXPECT_THROW(client->ReceiveLine(), EIdConnClosedGracefully);
        EXPECT_EQ(client, nullptr);
        EXPECT_TRUE(server.WaitFinished(0)) << "the freed client's socket was closed";
    }
}

// A deadline bounds a read as a whole: a line that trickles in one byte
// every 100 ms, each byte well within ReadTimeout, ends at the deadline.
TEST(ConnectionWaits, TheDeadlineEndsAReadHoweverSlowlyTheBytesCome) {
    // 40 letters and CR LF are 42 bytes, so at 100 ms each the line needs about four seconds.
    // ReadTimeout alone would never end this read.
    Connected link(ServerScript().Trickle(100).Line(std::string(40, 'x')));
    link.client.SetReadTimeout(10000);
    const auto start = std::chrono::steady_clock::now();
    // The 300 ms count from the moment the deadline is made, not from the start of a later read.
    link.client.SetDeadline(TIdDeadline(300));
    EXPECT_THROW(link.client.ReceiveLine(), EIdReadTimeout);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_LT(waited, std::chrono::milliseconds(2000)) << "the whole line takes 4 s";
    EXPECT_GT(link.client.InputQueue().Size(), 0) << "the bytes that came stay queued";
    EXPECT_EQ(link.client.IOHandler()->Deadline().Remaining(), 0) << "the handler has it too";
    // A default deadline has no limit. Setting it lifts the old one, and the handler must be told
    // of that as well.
    link.client.SetDeadline(TIdDeadline());
    EXPECT_TRUE(link.client.IOHandler()->Deadline().Limitless());
}

// Cap gives the smaller of the wait asked for and the time left. An infinite wait counts as longer
// than any limit, so it becomes the time left, and stays infinite only if the deadline is
// limitless too. A passed deadline turns each wait into 0, never into a negative number that could
// be taken for a special value.
TEST(Deadline, CapsWaitsToTheTimeLeft) {
    const TIdDeadline never;
    const TIdDeadline passed(0);
    const TIdDeadline later(60000);
    EXPECT_EQ(never.Cap(IdTimeoutInfinite), IdTimeoutInfinite);
    EXPECT_EQ(never.Cap(500), 500);
    EXPECT_EQ(TIdDeadline(IdTimeoutInfinite).Remaining(), IdTimeoutInfinite);
    EXPECT_TRUE(passed.Passed());
    EXPECT_EQ(passed.Cap(500), 0);
    EXPECT_EQ(passed.Cap(IdTimeoutInfinite), 0);
    EXPECT_EQ(later.Cap(500), 500);
    // The exact value depends on how long the test has run so far; a second of slack covers that.
    EXPECT_GT(later.Cap(IdTimeoutInfinite), 59000);
    EXPECT_LE(later.Cap(IdTimeoutInfinite), 60000);
    // A limitless deadline loses against one with a limit, whichever of the two is passed first.
    EXPECT_EQ(TIdDeadline::Earlier(never, passed).Cap(500), 0);
    EXPECT_EQ(TIdDeadline::Earlier(later, passed).Cap(500), 0);
    EXPECT_EQ(TIdDeadline::Earlier(later, never).Cap(500), 500);
}

// The peer stops reading, so the buffers on both sides fill up and a send has to wait. That wait
// can end by the write time-out, by the deadline or by a window command that closes the
// connection. The first two give the same exception, the third gives the closed error.
TEST(ConnectionWaits, ABlockedSendServesTheWindowAndEndsAtItsLimit) {
    {
        WindowDuringWaits during;
        Connected link(ServerScript().StopReading());
        link.client.SetWriteTimeout(300);
        EXPECT_THROW(WriteUntilItFails(link.client), EIdWriteTimeout);
        EXPECT_GT(during.window.Turns(), 0) << "the window was served while the send waited";
    }
    {
        // Without a window and without a limit nothing changes; with a limit only.
        Connected link(ServerScript().StopReading());
        link.client.SetWriteTimeout(300);
        EXPECT_THROW(WriteUntilItFails(link.client), EIdWriteTimeout);
    }
    {
        // The deadline ends a send the same way, and the connection goes.
        Connected link(ServerScript().StopReading());
        link.client.SetDeadline(TIdDeadline(300));
        EXPECT_THROW(WriteUntilItFails(link.client), EIdWriteTimeout);
        // A send that gave up may have left part of a block on the wire, so the connection cannot
        // go on from a known point and is dropped.
        EXPECT_FALSE(link.client.IsConnected());
    }
    {
        WindowDuringWaits during;
        Connected link(ServerScript().StopReading());
        during.window.onTurn = [&] { link.client.CloseConnection(); };
        EXPECT_THROW(WriteUntilItFails(link.client), EIdConnClosedGracefully);
        // The command is taken away before the link it refers to is destroyed at the end of this
        // block.
        during.window.onTurn = nullptr;
    }
}

// The count tells a caller whether bytes it handed over may never have arrived. It is optional: 0
// means everything was acknowledged, while an empty value gives no count at all.
TEST(ConnectionWaits, BytesThePeerNeverAcknowledgedAreCountedAlsoAfterTheSocketWent) {
    {
        // A peer that took everything and answered: nothing is left.
        Connected link(ServerScript().Reply("250 ok"));
        link.client.SendLine("hello");
        // The reply proves that the peer has read the line, so by then nothing should be
        // outstanding.
        EXPECT_EQ(link.client.ReceiveLine(), "250 ok");
        EXPECT_EQ(link.client.UnacknowledgedBytes(), std::optional<int64_t>(0));
    }
    {
        // A peer that stopped reading: the write that gave up leaves bytes
        // its system never acknowledged, still known once the socket is gone.
        Connected link(ServerScript().StopReading());
        link.client.SetWriteTimeout(300);
        EXPECT_THROW(WriteUntilItFails(link.client), EIdWriteTimeout);
        EXPECT_FALSE(link.client.IsConnected());
        // The socket is gone by now and the system cannot be asked, so the number must have been
        // noted before the close. The check for a value comes first because reading an empty
        // optional is undefined.
        ASSERT_TRUE(link.client.UnacknowledgedBytes().has_value());
        EXPECT_GT(*link.client.UnacknowledgedBytes(), 0);
    }
}
