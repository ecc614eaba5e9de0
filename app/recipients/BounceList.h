// The addresses whose messages came back for good: the file "zwroty.txt" in
// the working folder, one line per address,
//
//     jan@example.com<TAB>2026-12-17<TAB>nie ma takiego adresu
//
// the address, the day the report was read and the reason. The bounce scan
// adds lines (Add); the user may delete one to make the address usable
// again, or type one (an address alone is enough). The address part of a
// line is read with the entry rule of the recipient list, as wypisani.txt
// is (UnsubscribeList.h), in any encoding Kurendo reads; addresses are
// compared by AddressKey. The fields are read as the journals' are
// (TabSeparatedRow.h), so a file a spreadsheet saved back, quotes and all,
// reads the same. No file means nobody.
//
// An entry that holds such an address gets no message; the check reports it
// as
//
//     Wiersz 12: „jan@example.com” — adres zwrócony 2026-12-17: nie ma takiego adresu (zwroty.txt)
//
// A line whose address part the entry rule refuses, or holds no address, is
// an error naming the line, as in wypisani.txt.
//
// Known limits: Add rewrites the whole file in UTF-8 (it is small), so a
// file saved in another encoding comes back as UTF-8.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "app/recipients/RecipientCheck.h"
#include "platform/SysUtils.h"

// A line of zwroty.txt holds no usable address; the text names the line.
class EBounceListError : public platform::Exception {
public:
    using platform::Exception::Exception;
};

class TBounceList {
public:
    static constexpr const char* FileName = "zwroty.txt";

    struct TBounce {
        std::string Address;
        std::string Day;     // "2026-12-17"; empty when the line gives none
        std::string Reason;  // empty when the line gives none
    };

    TBounceList() = default;
    // Raises EInOutError when the file cannot be read and EBounceListError
    // for a line without an address.
    static TBounceList Read(const std::string& workingFolder);
    static TBounceList FromText(std::string_view text);

    size_t Count() const { return bounces_.size(); }
    // The line of an address; nullptr when it is not on the list.
    const TBounce* Find(std::string_view address) const;

    // Adds the addresses not yet on the working folder's list, each with its
    // day and reason, in one write of the whole file; answers how many were
    // new. Raises EWriteError (the system's cause) when the file cannot be
    // written, EBounceListError when the present file is broken.
    static int Add(const std::string& workingFolder, const std::vector<TBounce>& bounces);

private:
    std::map<std::string, TBounce> bounces_;  // by AddressKey
};

// One complaint, skipping its entry, for every entry that holds an address
// of the list; entry i is line i + 1, as in the list check.
std::vector<TRecipientComplaint> BouncedEntries(const std::vector<std::string>& entries, const TBounceList& list);
