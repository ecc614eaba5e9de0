// The one address rule: which addresses can stand as a path in a command
// or a header, which a recipient list may name, and the texts of the faults.
#include "message/IdAddressRule.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "message/IdMessage.h"

namespace {

using namespace std::string_literals;

// Tables of addresses run through two checks: AddressPathFault, the looser one, and MailboxFault,
// which also wants an at-sign and well-formed parts. Faults of characters and length come out the
// same from both, while an empty text, "postmaster" or "jan@" passes as a path and fails as a
// mailbox. The second test takes the fault codes on to AddressFaultText and ends with
// CheckAddressPath, which throws for a path that has a fault.
TEST(AddressRuleTest, PathAndMailboxFaults) {
    const std::string local64(64, 'l');
    // Exactly at the limit: 64 + 1 + 186 + 3 = 254 octets. The row with 10 + 1 + 241 + 3 = 255 is
    // one too many, though both its parts are short enough.
    const std::string at254 = local64 + "@" + std::string(186, 'd') + ".pl";
    struct Case {
        std::string address;
        TIdAddressFault path;
        TIdAddressFault mailbox;
    };
    const std::vector<Case> cases = {
        {"jan@example.com", afNone, afNone},
        {"jan.k+x@sub.example.com", afNone, afNone},
        {"\"jan kowalski\"@example.com", afNone, afNone},
        {"\"a<b>\"@example.com", afNone, afNone},
        {"jan@[192.0.2.7]", afNone, afNone},
        {"\xC5\x82ucja@przyk\xC5\x82\x61\x64.pl", afNone, afNone},
        {"", afNone, afNoAtSign},
        {"postmaster", afNone, afNoAtSign},
        {"\"a@b\"", afNone, afNoAtSign},
        {"a@b\r\nRCPT TO:<c@d>", afLineBreak, afLineBreak},
        {"a\0b@b.c"s, afControlCharacter, afControlCharacter},
        {"a\tb@b.c", afControlCharacter, afControlCharacter},
        {"a\x7F@b.c", afControlCharacter, afControlCharacter},
        {"jan kowalski@example.com", afBlank, afBlank},
        {"\"j s\" x@e.f", afBlank, afBlank},
        {"x@e.f>NOTIFY=NEVER", afAngleBracket, afAngleBracket},
        {"r\xE9sum\xE9@example.com", afNotUtf8, afNotUtf8},
        {local64 + "@example.com", afNone, afNone},
        {local64 + "l@example.com", afTooLong, afTooLong},
        {std::string(1200, 'a') + "@example.com", afTooLong, afTooLong},
        {at254, afNone, afNone},
        {std::string(10, 'l') + "@" + std::string(241, 'd') + ".pl", afTooLong, afTooLong},
        {"a@" + std::string(256, 'd'), afTooLong, afTooLong},
        {"jan@@example", afNone, afMalformed},
        {"@example.com", afNone, afMalformed},
        {"jan@", afNone, afMalformed},
        {"jan@x..pl", afNone, afMalformed},
        {"jan@ex_ample.pl", afNone, afMalformed},
        {"jan@[]", afNone, afMalformed},
    };
    for (const Case& c : cases) {
        // The trace is cut to 40 octets because one address runs to over 1200.
        SCOPED_TRACE(c.address.substr(0, 40));
        EXPECT_EQ(AddressPathFault(c.address), c.path);
        EXPECT_EQ(MailboxFault(c.address), c.mailbox);
    }
}

TEST(AddressRuleTest, FaultTextsShowTheAddressSafely) {
    // The literal is split after \x01, since a hex escape would otherwise take the b as another
    // digit.
    EXPECT_EQ(AddressFaultText(afControlCharacter, "a\x01" "b@c.d"),
              "E-mail address holds a control character: \"a\\x01b@c.d\"");
    // CR and LF each become a blank, hence the two blanks before QUIT, and the text stays on one
    // line.
    EXPECT_EQ(AddressFaultText(afLineBreak, "a@b\r\nQUIT"), "E-mail address holds a line break: \"a@b  QUIT\"");
    EXPECT_EQ(AddressFaultText(afNotUtf8, "\xE9@c.d"), "E-mail address is not valid UTF-8: \"\xEF\xBF\xBD@c.d\"");
    // Only the start is compared, as rfind from position 0 matches nowhere else; the size check
    // below covers the shortening.
    const std::string tooLong = AddressFaultText(afTooLong, std::string(1200, 'a') + "@example.com");
    EXPECT_EQ(tooLong.rfind("E-mail address is too long (at most 254 octets, 64 before the at-sign, 255 after it): "
                            "\"aaa",
                            0),
              0u);
    EXPECT_LT(tooLong.size(), 250u) << "a long address is shortened";

    EXPECT_NO_THROW(CheckAddressPath("a@b.c"));
    EXPECT_THROW(CheckAddressPath(std::string(65, 'a') + "@b.c"), EIdMessageException);
}

}  // namespace
