// The address headers' text: quoted display names, encoded ones, and lists.
#include "message/IdEMailAddressHeader.h"

#include <gtest/gtest.h>

#include <string>

TEST(EncodeAddress, QuotesPlainNamesAndEncodesOthers) {
    struct Case {
        std::string name;
        std::string address;
        std::string text;
    };
    // An ASCII name is always quoted, with quotes and backslashes escaped. Other names are encoded
    // and left unquoted, as encoded words are not recognised inside quotes. Only the words that
    // need it are encoded: "Wó." becomes one, its dot written =2E, while Jan and Kowalski stay
    // plain.
    const Case cases[] = {
        {"", "a@b.c", "a@b.c"},
        {"Sales Desk", "a@b.c", "\"Sales Desk\" <a@b.c>"},
        {"Say \"hi\" \\o/", "a@b.c", "\"Say \\\"hi\\\" \\\\o/\" <a@b.c>"},
        {"Łukasz, Dział Sprzedaży", "a@b.c", "=?UTF-8?Q?=C5=81ukasz=2C_Dzia=C5=82_Sprzeda=C5=BCy?= <a@b.c>"},
        {"Jan Wó. Kowalski", "a@b.c", "Jan =?UTF-8?Q?W=C3=B3=2E?= Kowalski <a@b.c>"},
    };
    for (const Case& c : cases) {
        TIdEMailAddressItem item;
        item.SetName(c.name);
        item.SetAddress(c.address);
        EXPECT_EQ(EncodeAddressItem(item, 'Q', bit8, "UTF-8"), c.text) << c.text;
    }
}

TEST(EncodeAddress, ListTextsAreJoinedWithCommaAndBlank) {
    TIdEMailAddressList list;
    EXPECT_EQ(EncodeAddressList(list, 'Q', bit8, "UTF-8"), "");
    list.SetAddressesText("a@b.c, Jan <d@e.f>, \"Żaneta\" <g@h.i>");
    // Jan came in without quotes and leaves with them.
    EXPECT_EQ(EncodeAddressList(list, 'B', bit8, "UTF-8"), "a@b.c, \"Jan\" <d@e.f>, =?UTF-8?B?xbthbmV0YQ==?= <g@h.i>");
}
