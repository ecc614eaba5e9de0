// The sending account of konto.txt, read in one place: the window shows the
// sender and passes the account on; the mailing's session logs in with it.
//
// The file holds ten lines in five pairs, a caption the program skips and
// the value under it, and optionally a sixth pair with a limit of messages an
// hour (SendPace.h) and a seventh with the incoming mail server:
//
//     1  Imię i nazwisko nadawcy      2  the sender's name
//     3  Adres e-mail nadawcy         4  the sender's address
//     5  Hasło                        6  the password
//     7  Użytkownik                   8  the user name
//     9  Serwer                      10  the server line (ServerLine.h)
//    11  Limit wiadomości na godzinę 12  a whole number above zero
//    13  Serwer poczty przychodzącej 14  host[:port] of the mailbox the
//                                        bounce scan reads (BounceScan.h)
//
// Values are taken whole, blanks included (the server line's and the limit's
// surrounding blanks are ignored where they are read). Lines end at LF, CR LF
// or a lone CR; lines the file lacks are empty values, lines after the
// fourteenth are ignored. The file is decoded by its bytes (TextFileDecoder.h)
// and never written.
#pragma once

#include <optional>
#include <string>
#include <vector>

// The sending account.
struct TAccount {
    std::string SenderName;
    std::string SenderAddress;
    std::string Password;
    std::string User;
    std::string Server;  // the server line (ServerLine.h)
};

class TAccountFile {
public:
    // The file's lines as TextFileLines gives them.
    explicit TAccountFile(std::vector<std::string> lines);
    // Reads the file; raises the file's own error when it cannot be read.
    static TAccountFile Read(const std::string& path);

    const TAccount& Account() const { return account_; }
    // The limit of lines 11 and 12, or nothing when the file sets none;
    // raises ESendPaceError (naming the lines) for a value that is not a whole
    // number above zero. Asked apart from the account, so a wrong limit
    // still leaves the account shown.
    std::optional<int> MessagesPerHour() const;
    // The incoming server of line 14, blanks around it dropped; empty when
    // the file names none (the bounce scan then says what to add).
    std::string IncomingServer() const;

private:
    std::vector<std::string> lines_;
    TAccount account_;
};
