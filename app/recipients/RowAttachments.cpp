/*
 * Turns the names in a row's attachment cell into files on disk, by two routes that share the
 * column lookup, the splitting of the cell and PathOf. RowAttachmentsOf goes through
 * CheckedRowAttachment, which looks at the disk and throws at the first name it refuses;
 * RowAttachmentComplaints runs it over the whole table and turns each throw into a complaint.
 * RowAttachmentPaths only computes paths, so it relies on the check having passed the row. As
 * PathOf serves both routes, the path that was checked is the path handed out, provided the row
 * has not changed in between.
 */
#include "app/recipients/RowAttachments.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "app/recipients/TextKey.h"
#include "app/recipients/TypedBlanks.h"

namespace fs = std::filesystem;

namespace {

bool IsSeparator(char c) { return c == ';' || c == '\n' || c == '\r'; }

[[noreturn]] void Refuse(const std::string& name, const std::string& reason) {
    throw ERowAttachmentError("załącznik „" + name + "”: " + reason);
}

// The relative part of a name, normalised; refused when ".." takes it out
// of the folder.
fs::path InsideFolder(const std::string& name) {
    // Normalising works on the text alone: "faktury/../umowa.pdf" becomes "umowa.pdf" and passes,
    // while "faktury/../../umowa.pdf" becomes "../umowa.pdf". Any ".." left over stands at the
    // front, so looking at the first part is enough.
    const fs::path relative = fs::path(name).lexically_normal();
    // The empty test must come first, since an empty path has no first part to read.
    if (relative.empty() || *relative.begin() == "..") Refuse(name, "nazwa prowadzi poza folder tabeli");
    return relative;
}

// Refuses a symbolic link on the way from folder through relative.
void RefuseLinksOnTheWay(const std::string& name, const fs::path& folder, const fs::path& relative) {
    // The walk begins below the folder: for "faktury/12.pdf" it looks at folder/faktury, then at
    // folder/faktury/12.pdf. The folder itself may be reached through a link.
    fs::path at = folder;
    for (const fs::path& part : relative) {
        at /= part;
        std::error_code error;
        // The error is left unread here: a part that does not exist is no link, and
        // RefuseNoPlainFile reports it afterwards.
        if (fs::is_symlink(fs::symlink_status(at, error)))
            Refuse(name, "to dowiązanie symboliczne, a nie plik wybrany przez Ciebie");
    }
}

// Refuses what is no ordinary readable file.
void RefuseNoPlainFile(const std::string& name, const fs::path& path) {
    std::error_code error;
    const fs::file_status status = fs::symlink_status(path, error);
    // A missing file can set the error as well, so it is tested first to get its own, clearer
    // reason.
    if (status.type() == fs::file_type::not_found) Refuse(name, "plik nie istnieje");
    if (error) Refuse(name, "nie można go odczytać (" + error.message() + ")");
    if (fs::is_symlink(status)) Refuse(name, "to dowiązanie symboliczne, a nie plik wybrany przez Ciebie");
    if (fs::is_directory(status)) Refuse(name, "to folder, a nie plik");
    if (!fs::is_regular_file(status)) Refuse(name, "to urządzenie albo inny plik specjalny, a nie zwykły plik");
    // Opened as the send opens it, so that a file without read permission is
    // reported now rather than in the middle of the mailing.
    const int file = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    // The descriptor is only a probe. Refuse does not return, so the close below gets an open one.
    if (file < 0) Refuse(name, "nie można go odczytać (" + std::system_category().message(errno) + ")");
    ::close(file);
}

fs::path PathOf(const std::string& folder, const std::string& name) {
    const fs::path written(name);
    return written.is_absolute() ? written.lexically_normal() : (fs::path(folder) / written).lexically_normal();
}

}  // namespace

size_t AttachmentColumnOf(const TRecipientTable& table) {
    const std::vector<std::string>& columns = table.Columns();
    for (size_t i = 0; i < columns.size(); ++i) {
        const std::string key = FieldKey(columns[i]);
        // The leftmost match wins: in a table with both spellings the later column is not read for
        // attachments.
        if (key == FieldKey("Załącznik") || key == FieldKey("Załączniki")) return i;
    }
    return TRecipientTable::npos;
}

std::vector<std::string> AttachmentNamesIn(std::string_view cell) {
    std::vector<std::string> names;
    size_t start = 0;
    // The index runs one past the end so that the last name, which no separator follows, is taken
    // too. In "a.pdf;b.pdf" the cuts fall at 5 and 11.
    for (size_t i = 0; i <= cell.size(); ++i) {
        if (i < cell.size() && !IsSeparator(cell[i])) continue;
        std::string name = TrimTypedBlanks(cell.substr(start, i - start));
        // Empty pieces come from a doubled or final ";" and from CR LF, which counts as two
        // separators.
        if (!name.empty()) names.push_back(std::move(name));
        start = i + 1;
    }
    return names;
}

TRowAttachment CheckedRowAttachment(const std::string& folder, const std::string& name) {
    if (!fs::path(name).is_absolute()) RefuseLinksOnTheWay(name, folder, InsideFolder(name));
    const fs::path path = PathOf(folder, name);
    RefuseNoPlainFile(name, path);
    std::error_code error;
    // Asked only after the checks, since a size is meaningful for an ordinary file.
    const auto size = fs::file_size(path, error);
    if (error) Refuse(name, "nie można go odczytać (" + error.message() + ")");
    return {name, path.string(), static_cast<int64_t>(size)};
}

std::vector<TRowAttachment> RowAttachmentsOf(const TRecipientTable& table, const TTableRow& row) {
    std::vector<TRowAttachment> attachments;
    const size_t column = AttachmentColumnOf(table);
    if (column == TRecipientTable::npos) return attachments;
    // The row must come from this table, because the column number is used on its values without a
    // range check.
    for (const std::string& name : AttachmentNamesIn(row.Values[column]))
        attachments.push_back(CheckedRowAttachment(row.Folder, name));
    return attachments;
}

std::vector<std::string> RowAttachmentPaths(const TRecipientTable& table, const TTableRow& row) {
    std::vector<std::string> paths;
    const size_t column = AttachmentColumnOf(table);
    if (column == TRecipientTable::npos) return paths;
    for (const std::string& name : AttachmentNamesIn(row.Values[column]))
        paths.push_back(PathOf(row.Folder, name).string());
    return paths;
}

std::vector<TRecipientComplaint> RowAttachmentComplaints(const TRecipientTable& table) {
    std::vector<TRecipientComplaint> complaints;
    if (AttachmentColumnOf(table) == TRecipientTable::npos) return complaints;
    for (const TTableRow& row : table.Rows()) {
        try {
            // The list of files is dropped; only the throw matters. A row with several bad files
            // gets one complaint, about the first.
            RowAttachmentsOf(table, row);
        } catch (const ERowAttachmentError& error) {
            complaints.push_back({row.Line, table.AddressCell(row), error.Message(), true});
        }
    }
    return complaints;
}
