// The List-Unsubscribe value: a mailto link to the sender whose address and
// subject are percent-encoded, so the value is plain ASCII.
#include "app/mailing/ListUnsubscribe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

TEST(ListUnsubscribeTest, AMailLinkToTheSenderWithTheRequestAsSubject) {
    // The same ending is expected for each sender: the query with the subject in percent-encoded
    // UTF-8, "ę" as %C4%99 and a space as %20, and the closing bracket.
    const std::string subject = "?subject=Prosz%C4%99%20wypisa%C4%87%20mnie%20z%20listy>";
    struct Case {
        std::string sender;
        std::string value;
    };
    // Characters with a meaning in a link, such as + % ? & = # and /, are encoded, so they cannot
    // start a query of their own. A line break becomes %0D%0A and stays inside the value instead
    // of starting a new header line.
    const std::vector<Case> cases = {
        {"biuro@example.com", "<mailto:biuro@example.com" + subject},
        {" biuro@example.com ", "<mailto:biuro@example.com" + subject},
        {"jan.k_1~x-y@example.com", "<mailto:jan.k_1~x-y@example.com" + subject},
        {"a+b%c?d&e=f#g/h@example.com", "<mailto:a%2Bb%25c%3Fd%26e%3Df%23g%2Fh@example.com" + subject},
        {"\"jan kowalski\"@example.com", "<mailto:%22jan%20kowalski%22@example.com" + subject},
        {"łucja@przykład.pl", "<mailto:%C5%82ucja@przyk%C5%82ad.pl" + subject},
        {"a>b\r\nBcc: x@example.com", "<mailto:a%3Eb%0D%0ABcc%3A%20x@example.com" + subject},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sender);
        const std::string value = ListUnsubscribeValue(c.sender);
        EXPECT_EQ(value, c.value);
        // Bytes of a raw UTF-8 letter fail here whether char is signed, and they are negative, or
        // unsigned, and they are above 0x7F.
        EXPECT_TRUE(std::all_of(value.begin(), value.end(), [](char ch) { return ch > ' ' && ch < 0x7F; }));
    }
}
