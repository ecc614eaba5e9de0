/*
 * Checks how one address text is parsed into an address and a name, how that pair is written back,
 * and how a list text is split into items. SetText goes through the parser, while SetAddress and
 * SetName set the fields directly, so quoting is decided when the text is written. A list parses
 * item by item and fills itself as it goes, so an error leaves it partly filled. Items are reached
 * through pointers, and deleting one takes it out of its list.
 */
#include <gtest/gtest.h>

#include <string>

#include "message/IdEMailAddress.h"

namespace {

// Copies the addresses out in list order, so that one comparison covers their number, order and
// text.
std::vector<std::string> AddressesOf(const TIdEMailAddressList& list) {
    std::vector<std::string> result;
    for (int i = 0; i < list.Count(); ++i) result.push_back(list[i]->Address());
    return result;
}

}  // namespace

TEST(EMailAddressItem, ParsesTextIntoAddressAndName) {
    struct Case {
        std::string text;
        std::string address;
        std::string name;
        // Text() after parsing is a rewritten form, not the input: a comment in parentheses is
        // lost, and needless brackets and blanks go.
        std::string readBack;
    };
    // A word without an at-sign is still an address. Blanks outside quotes are dropped from an
    // address, so "example . pl" becomes "example.pl". A > that no < opened stays part of the
    // address. A comment is skipped, with its escaped parenthesis, and does not become the name. A
    // name with letters outside ASCII is quoted when written back.
    const Case cases[] = {
        {"a@b.c", "a@b.c", "", "a@b.c"},
        {"  a@b.c  ", "a@b.c", "", "a@b.c"},
        {"postmaster", "postmaster", "", "postmaster"},
        {"Admin <root>", "root", "Admin", "Admin <root>"},
        {"\"john smith\"@example.com", "\"john smith\"@example.com", "", "\"john smith\"@example.com"},
        {"Jan <\"john smith\"@example.com>", "\"john smith\"@example.com", "Jan", "Jan <\"john smith\"@example.com>"},
        {"\"a\\\"b\"@x.y", "\"a\\\"b\"@x.y", "", "\"a\\\"b\"@x.y"},
        {"a@example.com> NOTIFY=NEVER", "a@example.com>NOTIFY=NEVER", "", "a@example.com>NOTIFY=NEVER"},
        {"Sales Desk <a@b.c>", "a@b.c", "Sales Desk", "Sales Desk <a@b.c>"},
        {"\"Desk, Sales\" <a@b.c>", "a@b.c", "Desk, Sales", "\"Desk, Sales\" <a@b.c>"},
        {"\"Say \\\"hi\\\"\" <a@b.c>", "a@b.c", "Say \"hi\"", "\"Say \\\"hi\\\"\" <a@b.c>"},
        {"a@b.c (Sales Desk)", "a@b.c", "", "a@b.c"},
        {"a@b.c (x \\) (y) z)", "a@b.c", "", "a@b.c"},
        {"<a@b.c>", "a@b.c", "", "a@b.c"},
        {"Jan Kowalski <jan.kowalski@example . pl>", "jan.kowalski@example.pl", "Jan Kowalski",
         "Jan Kowalski <jan.kowalski@example.pl>"},
        {"Łukasz Żółw <lz@example.pl>", "lz@example.pl", "Łukasz Żółw", "\"Łukasz Żółw\" <lz@example.pl>"},
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        TIdEMailAddressItem item;
        // Set first so that the rows with an empty name prove that SetText clears what was there
        // before.
        item.SetName("old name");
        item.SetText(c.text);
        EXPECT_EQ(item.Address(), c.address) << c.text;
        EXPECT_EQ(item.Name(), c.name) << c.text;
        EXPECT_EQ(item.Text(), c.readBack) << c.text;
    }
}

TEST(EMailAddressItem, AtSignAfterClosedAngleAddressIsAnError) {
    TIdEMailAddressItem item;
    try {
        // The > has closed the address, so the second at-sign belongs to nothing and raises the
        // error.
        item.SetText("Desk <a@b.c> x@y.z");
        FAIL() << "no error";
    } catch (const EIdEmailParseError& e) {
        EXPECT_EQ(e.Message(), "@ Outside address");
    }
    EXPECT_EQ(item.Address(), "a@b.c");  // what was parsed before the error stays
    EXPECT_EQ(item.Name(), "Desk");
}

TEST(EMailAddressItem, TextFormQuotesWhereNeeded) {
    struct Case {
        std::string address;
        std::string name;
        // The address part stands in angle brackets when there is a name or when its local part
        // had to be quoted; otherwise it is bare.
        std::string addrSpec;
        std::string text;
    };
    const Case cases[] = {
        {"a@b.c", "A@B.C", "<a@b.c>", "<a@b.c>"},  // a name that is the address in capitals is left out
        {"sales desk@b.c", "", "<\"sales desk\"@b.c>", "<\"sales desk\"@b.c>"},
        {"sa\"les@b.c", "", "<\"sa\\\"les\"@b.c>", "<\"sa\\\"les\"@b.c>"},
        {"first.last x@b.c", "", "first.last x@b.c", "first.last x@b.c"},  // a dot first: never quoted
        {"", "", "", ""},
        {"", "Desk", "<>", "Desk <>"},
        {"postmaster", "", "postmaster", "postmaster"},  // no at-sign: the whole address is the local part
        {"postmaster", "Desk", "<postmaster>", "Desk <postmaster>"},
        {"\"sales desk\"@b.c", "", "\"sales desk\"@b.c", "\"sales desk\"@b.c"},  // already quoted
        {"\"a\\\"@b.c", "", "<\"\\\"a\\\\\\\"\"@b.c>", "<\"\\\"a\\\\\\\"\"@b.c>"},  // not a whole quoted string
        {"a@b@c.d", "", "<\"a@b\"@c.d>", "<\"a@b\"@c.d>"},
        {"a@b.c", "Jan (Desk)", "<a@b.c>", "\"Jan (Desk)\" <a@b.c>"},
        {"a@b.c", "back\\slash", "<a@b.c>", "\"back\\\\slash\" <a@b.c>"},
    };
    for (const Case& c : cases) {
        TIdEMailAddressItem item;
        item.SetAddress(c.address);
        item.SetName(c.name);
        EXPECT_EQ(item.AddrSpecText(), c.addrSpec) << c.address << " / " << c.name;
        EXPECT_EQ(item.Text(), c.text) << c.address << " / " << c.name;
    }
}

TEST(EMailAddressItem, AssignCopiesBothFields) {
    TIdEMailAddressItem source;
    source.SetText("Sales Desk <a@b.c>");
    TIdEMailAddressItem copy;
    copy.Assign(source);
    EXPECT_EQ(copy.Address(), "a@b.c");
    EXPECT_EQ(copy.Name(), "Sales Desk");
}

// The set comes first and the text second. Positions count from 1, and 0 means that nothing was
// found: in "ab<c@" the < at 3 comes before the @ at 5. With an empty set every character is
// outside it, hence 1 for "abc".
TEST(EMailAddressSets, FirstOfSetAndFirstNotOfSet) {
    EXPECT_EQ(FirstOfSet("@<", "ab<c@"), 3);
    EXPECT_EQ(FirstOfSet("@<", "abc"), 0);
    EXPECT_EQ(FirstOfSet("@", ""), 0);
    EXPECT_EQ(FirstNotOfSet("ab", "abxa"), 3);
    EXPECT_EQ(FirstNotOfSet("ab", "abba"), 0);
    EXPECT_EQ(FirstNotOfSet("ab", ""), 0);
    EXPECT_EQ(FirstNotOfSet("", "abc"), 1);
}

// A list of many addresses (how long it takes is measured in
// bench/bench_address_list.cpp) keeps every address, names and all.
TEST(EMailAddressList, ManyAddressesAreAllKept) {
    std::string text;
    for (int i = 0; i < 10000; ++i) {
        text += (i > 0 ? ", " : "") + std::string(i % 2 ? "\"Desk, " : "Desk ") + std::to_string(i) +
                (i % 2 ? "\"" : "") + " <u" + std::to_string(i) + "@example.pl>";
    }
    TIdEMailAddressList list;
    list.SetAddressesText(text);
    ASSERT_EQ(list.Count(), 10000);
    // The last two items cover both forms, the plain name and the quoted one.
    EXPECT_EQ(list[9998]->Text(), "Desk 9998 <u9998@example.pl>");
    EXPECT_EQ(list[9999]->Name(), "Desk, 9999");
    EXPECT_EQ(list[9999]->Address(), "u9999@example.pl");
}

TEST(EMailAddressList, SetAddressesTextSplitsListTexts) {
    struct Case {
        std::string text;
        std::vector<std::string> addresses;
    };
    const Case cases[] = {
        {"a@b.c, d@e.f", {"a@b.c", "d@e.f"}},
        {"a@b.c; d@e.f", {"a@b.c", "d@e.f"}},
        {"a@b.c d@e.f", {"a@b.cd@e.f"}},
        {"Friends: a@b.c, d@e.f;", {"a@b.c", "d@e.f"}},
        {"\"Desk, Sales\" <a@b.c>, Jan <d@e.f>", {"a@b.c", "d@e.f"}},
        {"a@b.c (x, y), d@e.f", {"a@b.c", "d@e.f"}},
        {"\"Desk \\\" , Sales\" <a@b.c>, d@e.f", {"a@b.c", "d@e.f"}},
        {", ,", {}},
        {"", {}},
        {"  \t ", {}},
        {"postmaster, a@b.c", {"postmaster", "a@b.c"}},
        {"a@b.c, postmaster", {"a@b.c", "postmaster"}},
        {"root, a@b.c", {"root", "a@b.c"}},
        {"\"john smith\"@example.com, a@b.c", {"\"john smith\"@example.com", "a@b.c"}},
        {"postmaster", {"postmaster"}},
        {"a@b.c,", {"a@b.c"}},
    };
    for (const Case& c : cases) {
        TIdEMailAddressList list;
        // The old item must be gone in every row, also where the new text holds no address and the
        // list has to end up empty.
        list.Add()->SetText("old@x.y");
        list.SetAddressesText(c.text);
        EXPECT_EQ(AddressesOf(list), c.addresses) << c.text;
    }
}

TEST(EMailAddressList, KeepsNamesOfListItems) {
    TIdEMailAddressList list;
    list.SetAddressesText("\"Desk, Sales\" <a@b.c>, Jan Kowalski <d@e.f>");
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list[0]->Name(), "Desk, Sales");
    EXPECT_EQ(list[1]->Name(), "Jan Kowalski");
}

TEST(EMailAddressList, ParseErrorKeepsTheItemsAddedSoFar) {
    TIdEMailAddressList list;
    try {
        list.SetAddressesText("a@b.c, Desk <d@e.f> x@y.z, g@h.i");
        FAIL() << "no error";
    } catch (const EIdEmailParseError& e) {
        EXPECT_EQ(e.Message(), "@ Outside address");
    }
    // The item with the error is already in the list when the error is raised, so it counts as the
    // second. The address after it is never reached.
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list[0]->Address(), "a@b.c");
    EXPECT_EQ(list[1]->Address(), "d@e.f");
}

TEST(EMailAddressList, AssignCopiesEveryItemAndDeletedItemsLeave) {
    TIdEMailAddressList source;
    source.SetAddressesText("Jan <a@b.c>, d@e.f");
    TIdEMailAddressList copy;
    // Assign replaces this item instead of adding to it.
    copy.SetAddressesText("x@y.z");
    copy.Assign(source);
    ASSERT_EQ(copy.Count(), 2);
    EXPECT_EQ(copy[0]->Name(), "Jan");
    EXPECT_EQ(copy[1]->Address(), "d@e.f");
    delete copy[0];
    ASSERT_EQ(copy.Count(), 1);
    EXPECT_EQ(copy[0]->Address(), "d@e.f");
}
