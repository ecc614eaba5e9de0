// Each recipient's own attachments: a table column named "Załącznik" or
// "Załączniki" (compared by FieldKey, so "ZAŁĄCZNIKI" and " załącznik " are
// the same column) holds, per row, the files that go to that row's recipient
// only, besides the window's attachment:
//
//     E-mail;Imię;Załączniki
//     anna@example.com;Anna;faktury/12-2026.pdf
//     jan@example.com;Jan;"umowa.pdf;/home/biuro/regulamin.pdf"
//
// Names are separated by ";" or by a line break inside the cell (Alt+Enter
// in a spreadsheet). A line break never occurs in a name a user types, and
// ";" is what people write between names on one line; a name that does hold
// ";" falls apart and its pieces are reported as missing files, so a wrong
// file is never sent in its place. Blanks at the ends of a name go.
//
// A relative name counts from the folder of the row's table file, an
// absolute one stands as written. A name is refused, with a Polish reason,
// when it does not lead to the file the user chose: a relative name whose
// ".." leaves the table's folder, a symbolic link (in the relative part of a
// name, or the file itself), a folder, a device or another special file; and
// when the file is missing or cannot be read. The list check reports such a
// row, naming the row and the file, and skips it.
//
// The column is an ordinary column otherwise: it is a field of the message
// only where the message writes "{Załącznik}".
//
// Known limits: the files are checked when the send starts; one changed in
// between goes out as it is then (an unreadable one fails its entry).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/recipients/RecipientCheck.h"
#include "app/recipients/RecipientTable.h"
#include "platform/SysUtils.h"

// A name that cannot be sent; the text is the reason, naming the file.
class ERowAttachmentError : public platform::Exception {
public:
    using platform::Exception::Exception;
};

struct TRowAttachment {
    std::string Name;  // as the cell writes it
    std::string Path;  // the file that goes out
    int64_t Size = 0;
};

// The own attachments' column; TRecipientTable::npos when the table has none.
size_t AttachmentColumnOf(const TRecipientTable& table);

// The names a cell holds, in order, blanks at their ends removed.
std::vector<std::string> AttachmentNamesIn(std::string_view cell);

// The path a name leads to from folder, checked as above; raises
// ERowAttachmentError with the reason.
TRowAttachment CheckedRowAttachment(const std::string& folder, const std::string& name);

// A row's own attachments, checked; raises the first one's refusal.
std::vector<TRowAttachment> RowAttachmentsOf(const TRecipientTable& table, const TTableRow& row);

// The paths a row's names lead to, unchecked: what a message of the row
// carries once the check has passed it.
std::vector<std::string> RowAttachmentPaths(const TRecipientTable& table, const TTableRow& row);

// A complaint, skipping the row, for every row with a file that cannot be sent.
std::vector<TRecipientComplaint> RowAttachmentComplaints(const TRecipientTable& table);
