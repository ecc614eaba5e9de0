#include "app/recipients/RecipientTable.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <optional>
#include <unordered_set>

#include "app/recipients/TextFileDecoder.h"
#include "app/recipients/TextKey.h"
#include "app/recipients/TypedBlanks.h"

using namespace platform;

namespace {

constexpr char kEndOfText = '\x1A';
constexpr std::array<char, 3> kSeparators = {'\t', ';', ','};
constexpr size_t kLeastHeaderCells = 2;
// The rows after the header that choose the separator together with it.
constexpr size_t kSampledRows = 100;
// The load gives the window a turn after this many records.
constexpr size_t kRecordsPerTurn = 1000;
// The first line a spreadsheet writes to name its separator: "sep=;".
constexpr std::string_view kSeparatorLine = "sep=";

// Names of the address column, as keys without blanks and dashes. "Adres"
// alone yields to any of them: beside "E-mail" it is a postal address.
constexpr std::array<std::string_view, 5> kAddressNames = {"email", "adresemail", "emailadres", "emailaddress", "mail"};
constexpr std::string_view kAddressWord = "adres";

std::string FileLabel(const std::string& fileName) { return "„" + ExtractFileName(fileName) + "”"; }

const char* const kStartAgain = "Kurendo nie opróżnia listy odbiorców: ";

bool IsBlankText(std::string_view text) { return Trim(text).empty(); }

// A text with line breaks (a cell of several lines) on one line.
std::string OneLine(std::string text) {
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
    return text;
}

// A record of a delimited text: its cells and the line it begins on.
struct Record {
    int line = 0;
    std::vector<std::string> cells;

    bool Blank() const { return std::all_of(cells.begin(), cells.end(), IsBlankText); }
};

struct UnclosedQuote {
    int line;
};

// Reads records one by one, from a starting place of the text onwards.
// Line ends are LF (the text has been given LF line ends, WithLineFeeds).
class RecordReader {
public:
    RecordReader(std::string_view text, size_t from, int line, char separator)
        : text_(text), at_(from), line_(line), separator_(separator) {}

    bool AtEnd() const { return at_ >= text_.size(); }

    // Raises UnclosedQuote for a quoted cell that runs to the end of the text.
    Record Next() {
        Record record{line_, {}};
        for (;;) {
            record.cells.push_back(Cell());
            if (AtEnd()) return record;
            const char end = text_[at_++];
            if (end == '\n') {
                ++line_;
                return record;
            }
        }
    }

private:
    bool AtCellEnd() const { return AtEnd() || text_[at_] == separator_ || text_[at_] == '\n'; }

    // Leaves at_ on the separator or line end after the cell.
    std::string Cell() {
        size_t look = at_;
        while (look < text_.size() && text_[look] == ' ') ++look;
        if (look < text_.size() && text_[look] == '"') {
            at_ = look + 1;
            std::string cell = QuotedPart();
            return cell + TrimRight(Plain());
        }
        return TrimTypedBlanks(Plain());
    }

    std::string Plain() {
        std::string text;
        for (; !AtCellEnd(); ++at_) {
            text += text_[at_];
        }
        return text;
    }

    std::string QuotedPart() {
        const int startLine = line_;
        std::string text;
        for (; at_ < text_.size(); ++at_) {
            const char c = text_[at_];
            if (c == '"') {
                if (at_ + 1 < text_.size() && text_[at_ + 1] == '"') {
                    text += '"';
                    ++at_;
                    continue;
                }
                ++at_;
                return text;
            }
            if (c == '\n') ++line_;
            text += c;
        }
        throw UnclosedQuote{startLine};
    }

    std::string_view text_;
    size_t at_;
    int line_;
    char separator_;
};

// Where the first line that is not blank begins, and its number.
struct FirstLine {
    size_t at = 0;
    int line = 0;
    std::string_view text;
};

std::optional<FirstLine> FirstNonBlankLine(std::string_view text, size_t at = 0, int firstLine = 1) {
    for (int line = firstLine; at < text.size(); ++line) {
        const size_t end = std::min(text.find('\n', at), text.size());
        const std::string_view content = text.substr(at, end - at);
        if (!IsBlankText(content)) return FirstLine{at, line, content};
        at = end + 1;
    }
    return std::nullopt;
}

std::string AddressNameKey(std::string_view name) {
    std::string key;
    for (const char c : FieldKey(name)) {
        if (c != ' ' && c != '-') key += c;
    }
    return key;
}

bool NamesAddress(std::string_view name) {
    const std::string key = AddressNameKey(name);
    return key == kAddressWord || std::find(kAddressNames.begin(), kAddressNames.end(), key) != kAddressNames.end();
}

// The header cells split by the chosen separator, when they name an
// address column; nullopt when the line heads no table.
struct Header {
    char separator;
    Record record;
};

// Whether a row has as many cells as the header (cells beyond it that are
// blank, from separators at the end of a line, do not count).
bool FitsHeader(const Record& row, size_t headerCells) {
    if (row.cells.size() < headerCells) return false;
    return std::all_of(row.cells.begin() + static_cast<std::ptrdiff_t>(headerCells), row.cells.end(), IsBlankText);
}

// How a separator splits the header and the rows after it.
struct Candidate {
    Header header;
    size_t fittingRows = 0;
    bool allFit = true;
};

std::optional<Candidate> TryCandidate(std::string_view text, const FirstLine& first, char separator) {
    RecordReader reader(text, first.at, first.line, separator);
    Candidate candidate{{separator, {}}};
    try {
        candidate.header.record = reader.Next();
    } catch (const UnclosedQuote&) {
        return std::nullopt;
    }
    const std::vector<std::string>& cells = candidate.header.record.cells;
    if (cells.size() < kLeastHeaderCells || std::none_of(cells.begin(), cells.end(), NamesAddress)) return std::nullopt;
    try {
        for (size_t sampled = 0; sampled < kSampledRows && !reader.AtEnd();) {
            const Record row = reader.Next();
            if (row.Blank()) continue;
            ++sampled;
            if (FitsHeader(row, cells.size())) {
                ++candidate.fittingRows;
            } else {
                candidate.allFit = false;
            }
        }
    } catch (const UnclosedQuote&) {
        candidate.allFit = false;
    }
    return candidate;
}

// The separator a spreadsheet user means: quotes respected, the header and
// the first rows read together. A separator that gives every sampled row as
// many cells as the header, and a header with an address column, wins over
// one that does not (a comma inside a note must not split the table); then
// the one that fits more rows; then the one giving more columns.
std::optional<Header> FindHeader(std::string_view text, const FirstLine& first, std::optional<char> named) {
    std::optional<Candidate> best;
    const auto better = [](const Candidate& a, const Candidate& b) {
        if (a.allFit != b.allFit) return a.allFit;
        if (a.fittingRows != b.fittingRows) return a.fittingRows > b.fittingRows;
        return a.header.record.cells.size() > b.header.record.cells.size();
    };
    const std::vector<char> separators = named ? std::vector<char>{*named} : std::vector<char>(kSeparators.begin(), kSeparators.end());
    for (const char separator : separators) {
        std::optional<Candidate> candidate = TryCandidate(text, first, separator);
        if (candidate && (!best || better(*candidate, *best))) best = std::move(candidate);
    }
    if (!best) return std::nullopt;
    return std::move(best->header);
}

// The separator a first line "sep=;" names, when the text has one.
std::optional<char> NamedSeparator(const FirstLine& first) {
    std::string line(first.text);
    if (line.size() == kSeparatorLine.size() + 3 && line.front() == '"' && line.back() == '"') {
        line = line.substr(1, line.size() - 2);
    }
    if (line.size() != kSeparatorLine.size() + 1 || line.compare(0, kSeparatorLine.size(), kSeparatorLine) != 0) {
        return std::nullopt;
    }
    return line.back();
}

// Each name's key once in a set: linear in the columns, since a spreadsheet
// may have thousands of them.
void RefuseRepeatedColumns(const std::vector<std::string>& columns, const std::string& fileName) {
    std::unordered_set<std::string> keys;
    for (const std::string& column : columns) {
        if (column.empty() || keys.insert(FieldKey(column)).second) continue;
        throw ERecipientTableError("W pliku " + FileLabel(fileName) + " kolumna „" + OneLine(column) +
                                   "” występuje dwa razy. Nadaj kolumnom różne nazwy i wczytaj plik ponownie.");
    }
}

size_t AddressColumnOf(const std::vector<std::string>& columns, const std::string& fileName) {
    std::vector<size_t> named;
    size_t word = TRecipientTable::npos;
    for (size_t i = 0; i < columns.size(); ++i) {
        const std::string key = AddressNameKey(columns[i]);
        if (std::find(kAddressNames.begin(), kAddressNames.end(), key) != kAddressNames.end()) named.push_back(i);
        if (key == kAddressWord) word = i;
    }
    if (named.size() > 1) {
        throw ERecipientTableError("W pliku " + FileLabel(fileName) + " są dwie kolumny adresu e-mail: „" +
                                   columns[named[0]] + "” i „" + columns[named[1]] +
                                   "”. Zostaw jedną z nich i wczytaj plik ponownie.");
    }
    return named.empty() ? word : named.front();
}

TTableRow RowOf(Record record, size_t columns) {
    TTableRow row;
    row.Line = record.line;
    std::vector<std::string>& cells = record.cells;
    if (cells.size() > columns) {
        size_t last = cells.size();
        while (last > columns && IsBlankText(cells[last - 1])) --last;
        row.Extra.assign(cells.begin() + static_cast<std::ptrdiff_t>(columns),
                         cells.begin() + static_cast<std::ptrdiff_t>(last));
    }
    cells.resize(columns);
    row.Values = std::move(cells);
    return row;
}

// The folder a file name lies in; "." for a bare name.
std::string FolderOf(const std::string& fileName) {
    const std::string folder = std::filesystem::path(fileName).parent_path().string();
    return folder.empty() ? "." : folder;
}

TRecipientTable ReadTable(std::string_view text, const FirstLine& first, Header header, const std::string& fileName,
                          const std::function<void()>& turn) {
    std::vector<std::string> columns;
    for (const std::string& cell : header.record.cells) columns.push_back(TrimTypedBlanks(cell));
    RefuseRepeatedColumns(columns, fileName);
    const size_t addressColumn = AddressColumnOf(columns, fileName);

    std::vector<TTableRow> rows;
    RecordReader reader(text, first.at, first.line, header.separator);
    try {
        reader.Next();  // the header again, to begin with the rows
        for (size_t records = 1; !reader.AtEnd(); ++records) {
            if (turn && records % kRecordsPerTurn == 0) turn();
            Record record = reader.Next();
            if (!record.Blank()) rows.push_back(RowOf(std::move(record), columns.size()));
        }
    } catch (const UnclosedQuote& unclosed) {
        throw ERecipientTableError("W pliku " + FileLabel(fileName) + " cudzysłów otwarty w wierszu " +
                                   IntToStr(unclosed.line) + " nie jest zamknięty. Popraw plik i wczytaj go ponownie.");
    }
    const int lineCount = static_cast<int>(TextFileLines(text).size());
    const std::string folder = FolderOf(fileName);
    for (TTableRow& row : rows) row.Folder = folder;
    return TRecipientTable(std::move(columns), addressColumn, header.record.line, lineCount, std::move(rows));
}

// The text with every line end a LF: CR LF, and a CR alone, as older
// spreadsheets end their lines.
std::string WithLineFeeds(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r') {
            result += text[i];
        } else if (i + 1 >= text.size() || text[i + 1] != '\n') {
            result += '\n';
        }
    }
    return result;
}

bool SameColumns(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](const std::string& x, const std::string& y) { return FieldKey(x) == FieldKey(y); });
}


}  // namespace

TRecipientTable::TRecipientTable(std::vector<std::string> columns, size_t addressColumn, int headerLine, int lineCount,
                                 std::vector<TTableRow> rows)
    : columns_(std::move(columns)),
      addressColumn_(addressColumn),
      headerLine_(headerLine),
      lineCount_(lineCount),
      rows_(std::move(rows)) {}

size_t TRecipientTable::ColumnOf(std::string_view name) const {
    const std::string key = FieldKey(name);
    if (key.empty()) return npos;
    for (size_t i = 0; i < columns_.size(); ++i) {
        if (FieldKey(columns_[i]) == key) return i;
    }
    return npos;
}

const TTableRow* TRecipientTable::RowAtLine(int line) const {
    const auto found = std::lower_bound(rows_.begin(), rows_.end(), line,
                                        [](const TTableRow& row, int wanted) { return row.Line < wanted; });
    return found != rows_.end() && found->Line == line ? &*found : nullptr;
}

std::string TRecipientTable::DisplayText(const TTableRow& row) const {
    std::string text = OneLine(AddressCell(row));
    for (size_t i = 0; i < columns_.size(); ++i) {
        if (i == addressColumn_ || columns_[i].empty() || IsBlankText(row.Values[i])) continue;
        text += (text.empty() ? "" : " | ") + OneLine(columns_[i]) + ": " + OneLine(row.Values[i]);
    }
    return text;
}

std::string TRecipientTable::HeaderText() const {
    std::string text;
    for (const std::string& column : columns_) text += (text.empty() ? "" : "; ") + OneLine(column);
    return text;
}

std::vector<std::string> TRecipientTable::EntriesByLine() const {
    std::vector<std::string> entries;
    for (const TTableRow& row : rows_) {
        entries.resize(static_cast<size_t>(row.Line));
        entries.back() = AddressCell(row);
    }
    return entries;
}

void TRecipientTable::Append(const TRecipientTable& more, const std::string& fileName) {
    if (!SameColumns(columns_, more.columns_)) {
        throw ERecipientTableError("Kolumny pliku " + FileLabel(fileName) +
                                   " nie zgadzają się z wczytaną tabelą: w tabeli „" + HeaderText() + "”, w pliku „" +
                                   more.HeaderText() + "”. Dołączyć można tylko plik o tych samych kolumnach. " +
                                   kStartAgain + "aby wysłać ten plik osobno, uruchom program ponownie.");
    }
    for (TTableRow row : more.rows_) {
        row.Line += lineCount_;
        rows_.push_back(std::move(row));
    }
    lineCount_ += more.lineCount_;
}

TRecipientFile ReadRecipientFile(std::string_view decoded, const std::string& fileName,
                                 const std::function<void()>& turn) {
    const std::string text = WithLineFeeds(decoded.substr(0, decoded.find(kEndOfText)));
    TRecipientFile file;
    std::optional<FirstLine> first = FirstNonBlankLine(text);
    const std::optional<char> named = first ? NamedSeparator(*first) : std::nullopt;
    if (named) first = FirstNonBlankLine(text, first->at + first->text.size() + 1, first->line + 1);
    std::optional<Header> header;
    if (first && first->text.find('@') == std::string_view::npos) header = FindHeader(text, *first, named);
    if (header) {
        file.Table = ReadTable(text, *first, std::move(*header), fileName, turn);
    } else {
        file.Lines = TextFileLines(text);
    }
    return file;
}

void JoinRecipientFile(TRecipientTable& listTable, size_t listEntries, const TRecipientFile& file,
                       const std::string& fileName) {
    if (listEntries == 0) {
        listTable = file.Table;
        return;
    }
    const bool listIsTable = !listTable.Empty();
    if (!file.IsTable()) {
        if (listIsTable && !file.Lines.empty()) {
            throw ERecipientTableError(
                "Plik " + FileLabel(fileName) +
                " jest zwykłą listą adresów, a lista odbiorców zawiera już tabelę o kolumnach „" +
                listTable.HeaderText() + "”. Zwykłej listy nie można dołączyć do tabeli. " + kStartAgain +
                "aby wysłać ten plik osobno, uruchom program ponownie.");
        }
        return;
    }
    if (!listIsTable) {
        throw ERecipientTableError(
            "Plik " + FileLabel(fileName) + " jest tabelą o kolumnach „" + file.Table.HeaderText() +
            "”, a lista odbiorców zawiera już zwykłe wpisy. Tabeli nie można dołączyć do "
            "zwykłej listy. " +
            kStartAgain + "aby wysłać tę tabelę, uruchom program ponownie i wczytaj ją jako pierwszą.");
    }
    listTable.Append(file.Table, fileName);
}
