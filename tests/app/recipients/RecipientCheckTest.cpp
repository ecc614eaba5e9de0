// The recipient list checked before a send: what each entry parses to or
// why it cannot be used, repeated addresses across entries, and the box
// that lists the complaints.
#include "app/recipients/RecipientCheck.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Name and address of every recipient, "Name <address>" or "<address>", joined with " | ".
std::string Shown(const std::vector<TRecipient>& recipients) {
    std::string text;
    for (const TRecipient& r : recipients) {
        // The separator goes in front of each recipient but the first, when text is still empty.
        // No recipients give "", which is what the cases expect of an entry that cannot be used.
        text += (text.empty() ? "" : " | ") + (r.Name.empty() ? "" : r.Name + " ") + "<" + r.Address + ">";
    }
    return text;
}

}  // namespace

TEST(RecipientCheckTest, EntriesParseToTheirRecipientsOrAComplaint) {
    struct Case {
        std::string entry;
        std::string recipients;  // when usable
        std::string reason;      // when not
    };
    const std::vector<Case> cases = {
        {"anna@example.com", "<anna@example.com>", ""},
        {"  anna@example.com\t", "<anna@example.com>", ""},
        {"Anna Nowak <anna@example.com>", "Anna Nowak <anna@example.com>", ""},
        {"\"Nowak, Anna\" <anna@example.com>", "Nowak, Anna <anna@example.com>", ""},
        {"Kowalski, Jan <jan@example.com>", "Kowalski, Jan <jan@example.com>", ""},
        {"Kowalski, Jan <jan@example.com>, Nowak, Ewa <ewa@example.com>",
         "Kowalski, Jan <jan@example.com> | Nowak, Ewa <ewa@example.com>", ""},
        {"jan@example.com, ewa@example.com", "<jan@example.com> | <ewa@example.com>", ""},
        {"jan@example.com; ewa@example.com", "<jan@example.com> | <ewa@example.com>", ""},
        {"jan@example.com,", "<jan@example.com>", ""},
        {"jan@example.com (Jan z działu)", "<jan@example.com>", ""},
        {"Łucja Wiśniewska <łucja@przykład.pl>", "Łucja Wiśniewska <łucja@przykład.pl>", ""},
        {"\"jan kowalski\"@example.com", "<\"jan kowalski\"@example.com>", ""},
        {"\"Jan \\\"Szef\\\" K\" <jan@example.com>", "Jan \"Szef\" K <jan@example.com>", ""},
        {"jan@[192.0.2.7]", "<jan@[192.0.2.7]>", ""},
        {"anna@example.com\xC2\xA0", "<anna@example.com>", ""},  // a no-break space copied along
        // What word processors and web pages leave around and inside an address.
        {"„jan@example.com”", "<jan@example.com>", ""},
        {"“jan@example.com”, «ewa@example.com»", "<jan@example.com> | <ewa@example.com>", ""},
        {"Jan <„jan@example.com”>", "Jan <jan@example.com>", ""},
        {"\xE2\x80\x8Bjan@exa\xE2\x80\x8Bmple.com\xEF\xBB\xBF", "<jan@example.com>", ""},
        {"\"„jan”\"@example.com", "<\"„jan”\"@example.com>", ""},  // a quoted local part keeps its own
        {"„”", "", "brak adresu e-mail"},
        {"jan@@example", "", "nieprawidłowy adres"},
        {"@example.com", "", "nieprawidłowy adres"},
        {"jan@", "", "nieprawidłowy adres"},
        {"jan@x.", "", "nieprawidłowy adres"},
        {"jan@x..pl", "", "nieprawidłowy adres"},
        {"jan kowalski@example.com", "", "nieprawidłowy adres"},
        {"Jan <jan@exa mple.com>", "", "nieprawidłowy adres"},
        {"Jan <a<b@example.com>", "", "nieprawidłowy adres"},
        {"Jan <a@b.pl> x", "", "nieprawidłowy adres"},
        {"\"Jan <jan@example.com>", "", "nieprawidłowy adres"},
        {"jan@example.com, jan@@example", "", "nieprawidłowy adres"},
        {"kowalski", "", "brak adresu e-mail"},
        {"Jan Kowalski", "", "brak adresu e-mail"},
        {"Jan Kowalski <>", "", "brak adresu e-mail"},
        {"kowalski, jan@example.com", "", "brak adresu e-mail"},
        {"Jan <a@x.pl", "", "brak zamykającego „>”"},
        {"jan@x.pl ewa@y.pl", "", "dwa adresy bez przecinka"},
        {"Jan <jan@x.pl> Ewa <ewa@y.pl>", "", "dwa adresy bez przecinka"},
        {"", "", ""},
        {"   ", "", ""},
        {",", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        const TRecipientEntryParse parse = ParseRecipientEntry(c.entry);
        EXPECT_EQ(Shown(parse.Recipients), c.recipients);
        EXPECT_EQ(parse.Reason, c.reason);
    }
}

TEST(RecipientCheckTest, RepeatedAddressesGoOnceAndBadEntriesAreSkipped) {
    // An entry's number is its place in this list counted from 1, and the blank one counts too.
    // The numbers in the comments are the ones the complaints must show.
    const TRecipientCheck check = CheckRecipients({
        "anna@example.com",                   // 1
        "",                                   // 2: blank, skipped without a word
        "jan@@example",                       // 3
        "Anna <ANNA@example.com>",            // 4: repeats line 1
        "bartek@example.com, anna@example.com",  // 5: keeps bartek
        "celina@example.com, jan@@example",   // 6: unusable as a whole
        "celina@example.com",                 // 7: its first usable appearance
        "bartek@example.com, anna@example.com",  // 8: nothing left
    });

    std::vector<std::string> usable;
    // The line travels with the entry, because the usable entries close up and their index no
    // longer tells it: entry 5 is at index 1 here.
    for (const TRecipientEntry& entry : check.Usable) usable.push_back(std::to_string(entry.Line) + " " + Shown(entry.Recipients));
    EXPECT_EQ(usable, (std::vector<std::string>{"1 <anna@example.com>", "5 <bartek@example.com>",
                                                "7 <celina@example.com>"}));

    std::vector<std::string> complaints;
    for (const TRecipientComplaint& c : check.Complaints) {
        // EntrySkipped tells a complaint that costs the whole entry from one that drops a single
        // address. Entry 5 loses anna but still goes to bartek, so its complaint has no mark;
        // entry 8 loses both addresses, and both its complaints carry one.
        complaints.push_back(c.Text() + (c.EntrySkipped ? " [pominięto]" : ""));
    }
    EXPECT_EQ(complaints, (std::vector<std::string>{
                              "Wiersz 3: „jan@@example” — nieprawidłowy adres [pominięto]",
                              "Wiersz 4: „Anna <ANNA@example.com>” — adres powtórzony (wiersz 1) [pominięto]",
                              "Wiersz 5: „bartek@example.com, anna@example.com” — adres anna@example.com powtórzony "
                              "(wiersz 1)",
                              "Wiersz 6: „celina@example.com, jan@@example” — nieprawidłowy adres [pominięto]",
                              "Wiersz 8: „bartek@example.com, anna@example.com” — adres bartek@example.com "
                              "powtórzony (wiersz 5) [pominięto]",
                              "Wiersz 8: „bartek@example.com, anna@example.com” — adres anna@example.com "
                              "powtórzony (wiersz 1) [pominięto]",
                          }));
}

// "The same address" is the whole address folded in any script, the way
// wypisani.txt compares it too.
TEST(RecipientCheckTest, AnAddressRepeatedInAnotherCaseOfAnyScriptGoesOnce) {
    // Latin with Polish letters, Greek and Cyrillic, each with a pair differing only in case. The
    // last pair is inside one entry, which therefore repeats itself and names its own line, yet
    // stays usable with its first address.
    const TRecipientCheck check = CheckRecipients({
        "Zofia@ŻÓŁW.pl",
        "zofia@żółw.pl",
        "ΑΝΝΑ@example.gr",
        "αννα@EXAMPLE.gr",
        "ПЁТР@example.ru, пётр@example.ru",
    });
    std::vector<int> usable;
    for (const TRecipientEntry& entry : check.Usable) usable.push_back(entry.Line);
    EXPECT_EQ(usable, (std::vector<int>{1, 3, 5}));
    // Stops the test if the number differs, since the lines below index the complaints.
    ASSERT_EQ(check.Complaints.size(), 3u);
    EXPECT_EQ(check.Complaints[0].Text(), "Wiersz 2: „zofia@żółw.pl” — adres powtórzony (wiersz 1)");
    EXPECT_EQ(check.Complaints[2].Text(), "Wiersz 5: „ПЁТР@example.ru, пётр@example.ru” — adres пётр@example.ru powtórzony (wiersz 5)");
}

// A long list gives the window turns while it is checked.
TEST(RecipientCheckTest, ALongListGivesTheWindowTurns) {
    std::vector<std::string> entries;
    // The addresses all differ, so none is dropped as a repeat and the usable entries must equal
    // the input in number.
    for (int i = 0; i < 5000; ++i) entries.push_back("osoba" + std::to_string(i) + "@example.com");
    int turns = 0;
    const TRecipientCheck check = CheckRecipients(entries, [&] { ++turns; });
    EXPECT_EQ(check.Usable.size(), entries.size());
    // A lower bound, not an exact count: a turn every 1250 entries would just meet it for 5000.
    EXPECT_GE(turns, 4);
}

// The list check applies the rule the envelope applies: an address the
// server could not take is reported with its line and never sent.
TEST(RecipientCheckTest, AddressesOverTheProtocolLimitsAreReportedWithTheirLines) {
    // 64 characters are the longest local part SMTP allows. Entry 3 has exactly that and passes;
    // entry 4 has one "b" more and is refused.
    const std::string local64(64, 'a');
    // Entry 5 has a short local part but comes to 257 characters in all: 4 for "ewa@", 250 and 3
    // for ".pl". In the last entry the literal is split after \x7F because "b" is a hex digit too
    // and would be read into the escape.
    const TRecipientCheck check = CheckRecipients({
        "anna@example.com",
        std::string(1200, 'x') + "@example.com",
        local64 + "@example.com",
        "Jan <" + local64 + "b@example.com>",
        "ewa@" + std::string(250, 'd') + ".pl",
        "a\x7F" "b@example.com",
    });
    std::vector<int> usable;
    for (const TRecipientEntry& entry : check.Usable) usable.push_back(entry.Line);
    EXPECT_EQ(usable, (std::vector<int>{1, 3}));
    std::vector<std::string> complaints;
    for (const TRecipientComplaint& c : check.Complaints) complaints.push_back(c.Text());
    // A long entry is quoted up to 60 bytes and then "…". The cut counts the whole entry, not the
    // address: "Jan <" takes 5, which leaves 55 of the letters. An entry over a limit is "za
    // długi", while a control character makes it "nieprawidłowy".
    EXPECT_EQ(complaints, (std::vector<std::string>{
                              "Wiersz 2: „" + std::string(60, 'x') + "…” — adres za długi",
                              "Wiersz 4: „Jan <" + std::string(55, 'a') + "…” — adres za długi",
                              "Wiersz 5: „ewa@" + std::string(56, 'd') + "…” — adres za długi",
                              "Wiersz 6: „a\x7F" "b@example.com” — nieprawidłowy adres",
                          }));
}

TEST(RecipientCheckTest, UsableEntryFillsTheMessagesRecipientsWithWholeNames) {
    const TRecipientCheck check = CheckRecipients({"Kowalski, Jan <jan@example.com>, ewa@example.com"});
    ASSERT_EQ(check.Usable.size(), 1u);
    TIdEMailAddressList list;
    // A recipient left from an earlier message. AssignTo has to empty the list first: the count
    // below is 2, not 3, and a leftover would get mail meant for others.
    list.Add()->SetAddress("left@over.pl");
    check.Usable[0].AssignTo(list);
    ASSERT_EQ(list.Count(), 2);
    // The comma stays inside the name; read again as a separator it would cut the recipient in
    // two.
    EXPECT_EQ(list.Items(0)->Name(), "Kowalski, Jan");
    EXPECT_EQ(list.Items(0)->Address(), "jan@example.com");
    EXPECT_EQ(list.Items(1)->Text(), "ewa@example.com");
    EXPECT_EQ(check.Usable[0].AddressesText(), "jan@example.com, ewa@example.com");
}

TEST(RecipientCheckTest, BoxListsTheComplaintsAndAsksOrSaysNobodyIsLeft) {
    // The closing line depends on what is left: with a usable entry the box asks whether to go on,
    // without one it says there is nobody to send to.
    EXPECT_EQ(RecipientCheckText(CheckRecipients({"anna@example.com", "jan@@example"})),
              "Nie do wszystkich wpisów listy odbiorców można wysłać:\n"
              "Wiersz 2: „jan@@example” — nieprawidłowy adres\n\n"
              "Wysłać do pozostałych?");
    EXPECT_EQ(RecipientCheckText(CheckRecipients({"kowalski"})),
              "Nie do wszystkich wpisów listy odbiorców można wysłać:\n"
              "Wiersz 1: „kowalski” — brak adresu e-mail\n\n"
              "Nie ma do kogo wysłać.");

    // A long list of complaints is cut to a screenful, a long entry shortened.
    std::vector<std::string> entries(25, "x");
    entries[0] = "Bardzo długa nazwa odbiorcy, który nie podał adresu, ąąąąąąąąąąąąąąąą";
    const std::string text = RecipientCheckText(CheckRecipients(entries));
    // The cut is at 60 bytes here as well, not 60 characters. The text up to the last comma and
    // blank has 53 characters, three of them two bytes long, which makes 56 bytes; two "ą" of two
    // bytes each fill the 60.
    EXPECT_NE(text.find("Wiersz 1: „Bardzo długa nazwa odbiorcy, który nie podał adresu, ąą…” — brak adresu e-mail\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\nWiersz 20: „x”"), std::string::npos);
    EXPECT_EQ(text.find("Wiersz 21"), std::string::npos);
    EXPECT_NE(text.find("\n… i dalsze uwagi: 5\n\nNie ma do kogo wysłać."), std::string::npos) << text;
}
