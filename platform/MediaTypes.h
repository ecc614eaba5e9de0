// Media types by file-name extension, from the system's table: the
// mime.types file of Debian's media-types package, in which each line names
// a type and the extensions of its files ("application/pdf  pdf"); "#"
// starts a comment.
//
// MediaTypeOfFileName asks the system's table, read once on first use;
// a table of another file can be read for a test. Extensions are compared
// without regard to letter case; an extension listed twice keeps its first
// type. A missing or unreadable table knows no type.
#pragma once

#include <map>
#include <string>

namespace platform {

// The type of files nobody has named.
inline constexpr const char* kUnknownMediaType = "application/octet-stream";
inline constexpr const char* kSystemMediaTypeTable = "/etc/mime.types";

class TMediaTypeTable {
public:
    // Reads the table at path; nothing when it cannot be read.
    explicit TMediaTypeTable(const std::string& path);

    // The type of the file name's extension (the text after its last dot,
    // when that dot is not the name's first character); kUnknownMediaType
    // when the table does not list it or the name has no extension.
    std::string TypeOfFileName(const std::string& fileName) const;

    size_t Count() const { return types_.size(); }

private:
    std::map<std::string, std::string> types_;  // by extension in lower case
};

// The type of a file name (a path is fine) by the system's table.
std::string MediaTypeOfFileName(const std::string& fileName);

}  // namespace platform
