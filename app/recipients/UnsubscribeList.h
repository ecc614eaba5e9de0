// The people who asked to get no more messages: the file "wypisani.txt" in
// the working folder, one address or recipient entry per line (names and
// several addresses as in a recipient list; blank lines allowed), in any
// encoding Kurendo reads (TextFileDecoder.h). No file means nobody.
//
// Its lines are read with the entry rule of the recipient list
// (ParseRecipientEntry), and so is every entry before a send; addresses are
// compared by AddressKey (TextKey.h). An entry that holds an address of this
// list gets no message at all, also when its other addresses are
// not on the list: the message was written for all of them together, and
// sending it to the rest would still carry it to the person who left. The
// check reports such an entry as
//
//     Wiersz 12: „jan@example.com” — wypisany (wypisani.txt)
//
// and the entry is not counted as an earlier entry's address, so a later
// entry with the same address of someone else still gets its message
// (MailingCheck.h runs this before the list check).
//
// A line that the entry rule refuses ("jan@example.com." or two addresses
// without a comma), or from which it reads no address, is an error naming
// the line, and no send starts until the file is mended: a request to be
// removed must never be dropped, nor matched to nobody.
//
// Known limits: addresses are compared as written, letter case aside; the
// same mailbox written otherwise (a sub-address with "+", dots that a
// provider ignores) is not recognised.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/recipients/RecipientCheck.h"
#include "platform/SysUtils.h"

// A line of wypisani.txt holds no usable address; the text names the line.
class EUnsubscribeListError : public platform::Exception {
public:
    using platform::Exception::Exception;
};

class TUnsubscribeList {
public:
    static constexpr const char* FileName = "wypisani.txt";

    TUnsubscribeList() = default;
    // The list from the working folder's file; empty when there is none.
    // Raises EInOutError when the file cannot be read and
    // EUnsubscribeListError for a line without an address.
    static TUnsubscribeList Read(const std::string& workingFolder);
    // The list from a file's decoded text.
    static TUnsubscribeList FromText(std::string_view text);

    size_t Count() const { return keys_.size(); }
    bool Contains(std::string_view address) const;
    // The addresses of an entry that are on the list, in the entry's order.
    std::vector<std::string> RemovedAddresses(std::string_view entry) const;
    std::vector<std::string> RemovedOf(const std::vector<TRecipient>& recipients) const;

private:
    std::set<std::string> keys_;
};

// One complaint, skipping its entry, for every entry that holds an address
// of the list; entry i is line i + 1, as in the list check.
// turn, when given, is called every thousand entries.
std::vector<TRecipientComplaint> UnsubscribedEntries(const std::vector<std::string>& entries,
                                                     const TUnsubscribeList& list,
                                                     const std::function<void()>& turn = {});
