// Reads the responses of an IMAP server (RFC 9051 / RFC 3501) from a
// connection, one token at a time, so that a response of any size passes
// through bounded memory.
//
// A response is one line, or several when it carries literals: a line that
// ends in "{n}" is followed by exactly n bytes of data and then by the rest
// of the response on a new line. NextResponse reads the first line; the
// token calls (Atom, Number, String, SkipValue) then walk the response, and
// a literal met on the way is read into a caller's stream or dropped,
// a slice at a time, never held whole. SkipRest drains what is left of the
// response, literals included, so the next NextResponse starts at the next
// response.
//
// Limits: a line longer than the connection's MaxLineLength arrives in
// pieces (the client sets maSplit); only a response that knows how to take
// pieces (LongLinePieces, for a SEARCH answer) accepts them, every other one
// raises EIdIMAPProtocolError. A literal larger than MaxLiteral raises before
// any of its bytes is read. A literal or a long line that keeps coming ends
// at the connection's Deadline (EIdReadTimeout), even when no read has to
// wait. Numbers wider than 64 bits, unbalanced lists,
// unterminated quoted strings and bytes no token may start with raise
// EIdIMAPProtocolError naming what was wrong.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/TStream.h"
#include "transport/IdException.h"
#include "transport/IdTCPConnection.h"

// The server said something that is not IMAP, or broke a limit.
class EIdIMAPProtocolError : public EIdException {
public:
    using EIdException::EIdException;
};

class TIdIMAPResponseReader {
public:
    explicit TIdIMAPResponseReader(TIdTCPConnection& connection) : connection_(connection) {}

    // Literals larger than this are refused (0: no limit).
    void SetMaxLiteral(uint64_t value) { maxLiteral_ = value; }

    // Reads the first line of the next response.
    void NextResponse();
    // The whole first line (or its first piece, when it was longer than the
    // connection's line limit), for texts and errors.
    const std::string& Line() const { return line_; }
    // The first line came in pieces; the rest follows through LongLinePieces.
    bool Split() const { return split_; }
    // Hands the text left on the line, then every further piece of a long
    // line, to each (the pieces join without separators).
    void LongLinePieces(const std::function<void(const std::string&)>& each);

    // Nothing is left of the response.
    bool AtEnd();
    // The next byte of the current line (0 at its end), after blanks.
    char Peek();
    // Takes the expected byte, raising when another one stands there.
    void Expect(char c);
    // An atom; with sections, an item name such as "BODY[HEADER]" whose
    // brackets may hold blanks.
    std::string Atom(bool sections = false);
    // A number of up to 64 bits.
    uint64_t Number();
    // A quoted string, a literal or NIL, into destination (nullptr: dropped);
    // the first keep bytes are written, the rest is read and dropped.
    // Answers the bytes the string had.
    uint64_t String(platform::TStream* destination, uint64_t keep = UINT64_MAX);
    // The text after the current position, to the end of the line.
    std::string RestOfLine();
    // One value of any kind (atom, number, string, literal, list).
    void SkipValue();
    // Everything left of the response, literals included.
    void SkipRest();

private:
    void SkipBlanks();
    void CheckDeadline() const;
    // The line ends in a literal's announcement "{n}" or "{n+}", and the
    // position stands at it: answers n and reads past the literal's data
    // into destination; the next line then continues the response.
    bool AtLiteral() const;
    uint64_t TakeLiteral(platform::TStream* destination, uint64_t keep);
    void ReadLine();
    [[noreturn]] void Malformed(const std::string& what) const;

    TIdTCPConnection& connection_;
    std::string line_;
    size_t pos_ = 0;
    bool split_ = false;
    size_t literalAt_ = std::string::npos;  // where the announcement starts, if the line ends in one
    uint64_t maxLiteral_ = 0;
};
