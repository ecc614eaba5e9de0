// konto.txt read in one place: the five values under their captions, lines
// the file lacks as empty values, and the optional limit asked apart, so a
// wrong limit leaves the account readable.
#include "app/mailing/AccountFile.h"

#include <gtest/gtest.h>

#include "app/mailing/SendPace.h"
#include "tests/app/support/WindowTestSupport.h"

// Covers a full file, one that ends early and one with an unreadable limit.
TEST(AccountFileTest, ValuesStandUnderTheirCaptionsAndTheLimitIsAskedApart) {
    kurendo_test::ScratchFolder home;
    // Mixes CR LF, a lone CR and a lone LF on purpose: each must end a line, or the later values
    // would shift. The line after the limit must be ignored.
    kurendo_test::WriteFile(home / "konto.txt",
                            "Imię i nazwisko nadawcy\r\n Jan Kowalski \rAdres e-mail nadawcy\njan@example.com\r\n"
                            "Hasło\r\ntajne hasło\r\nUżytkownik\r\njan\r\nSerwer\r\nsmtp.example.com:465\r\n"
                            "Limit wiadomości na godzinę\r\n 500 \r\nreszta\r\n");
    const TAccountFile file = TAccountFile::Read(home / "konto.txt");
    // The spaces around the name are kept, whereas " 500 " below is still read as the number 500.
    EXPECT_EQ(file.Account().SenderName, " Jan Kowalski ");
    EXPECT_EQ(file.Account().SenderAddress, "jan@example.com");
    EXPECT_EQ(file.Account().Password, "tajne hasło");
    EXPECT_EQ(file.Account().User, "jan");
    EXPECT_EQ(file.Account().Server, "smtp.example.com:465");
    EXPECT_EQ(file.MessagesPerHour(), std::optional<int>(500));

    // Ends on a caption without its value, so the address and what follows come out empty, and the
    // missing limit is nullopt, not an error.
    const TAccountFile shortFile({"Imię i nazwisko nadawcy", "Jan", "Adres e-mail nadawcy"});
    EXPECT_EQ(shortFile.Account().SenderName, "Jan");
    EXPECT_EQ(shortFile.Account().SenderAddress, "");
    EXPECT_EQ(shortFile.Account().Server, "");
    EXPECT_EQ(shortFile.MessagesPerHour(), std::nullopt);

    // The server is the tenth line, as in the full file above.
    const TAccountFile wrongLimit({"", "Jan", "", "jan@example.com", "", "", "", "", "", "smtp.example.com",
                                   "Limit wiadomości na godzinę", "dużo"});
    EXPECT_EQ(wrongLimit.Account().Server, "smtp.example.com");
    // The error comes from asking for the limit, not from building the object, so the server could
    // be read before it.
    EXPECT_THROW(wrongLimit.MessagesPerHour(), ESendPaceError);
}
