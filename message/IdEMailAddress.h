// E-mail addresses: one address with its display name, and ordered lists of
// them as a message holds them (sender, recipients, copies, reply-to).
//
// An item's Text is the address in its text form ('Sales Desk <a@b.c>'):
// reading it builds that form, quoting a name or a local part where needed;
// writing it parses a free-form text with display names, quotes, comments,
// angle brackets and escapes. A list parses a whole list text (commas,
// semicolons, groups) with SetAddressesText.
//
// Address holds the address as it goes on the wire: a quoted local part
// keeps its double quotes ('"john smith"@example.com'), both when parsed
// and in the text form. An address without an at-sign is kept as it is
// (a list keeps it too), so that the caller can see and refuse it.
//
// Known limits: the parser keeps no comments and no group names, and odd
// input gives odd but defined fields. The only error is EIdEmailParseError
// "@ Outside address", for an at-sign after a closed angle-bracketed address.
#pragma once

#include <string>
#include <string_view>

#include "platform/TCollection.h"
#include "transport/IdException.h"

class EIdEmailParseError : public EIdException {
public:
    using EIdException::EIdException;
};

// The 1-based position of the first character of text that is in set
// (FirstOfSet) or not in set (FirstNotOfSet); 0 when there is none.
// FirstNotOfSet answers 1 for an empty set and a non-empty text.
int FirstOfSet(std::string_view set, std::string_view text);
int FirstNotOfSet(std::string_view set, std::string_view text);

class TIdEMailAddressItem : public platform::TCollectionItem {
public:
    explicit TIdEMailAddressItem(platform::TCollection* collection = nullptr)
        : platform::TCollectionItem(collection) {}

    const std::string& Address() const { return address_; }
    void SetAddress(const std::string& address) { address_ = address; }
    const std::string& Name() const { return name_; }
    void SetName(const std::string& name) { name_ = name; }

    // The text form: the bare address, or the name and the address in angle brackets.
    std::string Text() const;
    // Parses text into Address and Name; raises EIdEmailParseError.
    void SetText(const std::string& text);
    // The address alone in its text form, in angle brackets when it needs quoting or has a name.
    std::string AddrSpecText() const;

    void Assign(const platform::TPersistent& source) override;
    std::string ClassName() const override { return "TIdEMailAddressItem"; }

private:
    std::string address_;
    std::string name_;
};

class TIdEMailAddressList : public platform::TCollection {
public:
    TIdEMailAddressList() = default;

    // Appends a new item with both fields empty.
    TIdEMailAddressItem* Add();
    TIdEMailAddressItem* Items(int index) const;
    TIdEMailAddressItem* operator[](int index) const { return Items(index); }

    // Replaces the list's content with the addresses of a list text.
    void SetAddressesText(const std::string& text);

    void Assign(const platform::TPersistent& source) override;
    std::string ClassName() const override { return "TIdEMailAddressList"; }

private:
    // Adds an item parsed from text and removes it again when it reads back
    // empty or as "<>".
    void AddUnlessEmpty(const std::string& text);
};
