#include "app/recipients/RecipientTable.h"

#include <algorithm>
#include <array>
#include <optional>

#include "app/recipients/TextFileDecoder.h"
#include "app/recipients/TextKey.h"

using namespace platform;

namespace {

constexpr char kEndOfText = '\x1A';
constexpr std::array<char, 3> kSeparators = {'\t', ';', ','};
constexpr size_t kLeastHeaderCells = 2;

// Names of the address column, as keys without blanks and dashes. "Adres"
// alone yields to any of them: beside "E-mail" it is a postal address.
constexpr std::array<std::string_view, 5> kAddressNames = {"email", "adresemail", "emailadres", "emailaddress", "mail"};
constexpr std::string_view kAddressWord = "adres";

std::string FileLabel(const std::string& fileName) { return "„" + ExtractFileName(fileName) + "”"; }

const char* const kStartAgain = "Kurendo nie opróżnia listy odbiorców: ";

bool IsBlankText(std::string_view text) { return Trim(text).empty(); }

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
// Line ends are LF or CR LF; any other CR is dropped, also inside quotes.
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
        return Trim(Plain());
    }

    std::string Plain() {
        std::string text;
        for (; !AtCellEnd(); ++at_) {
            if (text_[at_] != '\r') text += text_[at_];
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
            if (c != '\r') text += c;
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

std::optional<FirstLine> FirstNonBlankLine(std::string_view text) {
    size_t at = 0;
    for (int line = 1; at < text.size(); ++line) {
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

// The header cells split by the separator that gives the most of them,
// when they name an address column; nullopt when the line heads no table.
struct Header {
    char separator;
    Record record;
};

std::optional<Header> FindHeader(std::string_view text, const FirstLine& first) {
    std::optional<Header> best;
    for (const char separator : kSeparators) {
        RecordReader reader(text, first.at, first.line, separator);
        Record record;
        try {
            record = reader.Next();
        } catch (const UnclosedQuote&) {
            continue;
        }
        if (record.cells.size() < kLeastHeaderCells) continue;
        if (std::none_of(record.cells.begin(), record.cells.end(), NamesAddress)) continue;
        if (!best || record.cells.size() > best->record.cells.size()) best = Header{separator, std::move(record)};
    }
    return best;
}

void RefuseRepeatedColumns(const std::vector<std::string>& columns, const std::string& fileName) {
    for (size_t i = 0; i < columns.size(); ++i) {
        for (size_t k = 0; k < i; ++k) {
            if (!columns[i].empty() && FieldKey(columns[i]) == FieldKey(columns[k])) {
                throw ERecipientTableError("W pliku " + FileLabel(fileName) + " kolumna „" + columns[i] +
                                           "” występuje dwa razy. Nadaj kolumnom różne nazwy i wczytaj plik ponownie.");
            }
        }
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

TRecipientTable ReadTable(std::string_view text, const FirstLine& first, Header header, const std::string& fileName) {
    std::vector<std::string> columns;
    for (const std::string& cell : header.record.cells) columns.push_back(Trim(cell));
    RefuseRepeatedColumns(columns, fileName);
    const size_t addressColumn = AddressColumnOf(columns, fileName);

    std::vector<TTableRow> rows;
    RecordReader reader(text, first.at, first.line, header.separator);
    try {
        reader.Next();  // the header again, to begin with the rows
        while (!reader.AtEnd()) {
            Record record = reader.Next();
            if (!record.Blank()) rows.push_back(RowOf(std::move(record), columns.size()));
        }
    } catch (const UnclosedQuote& unclosed) {
        throw ERecipientTableError("W pliku " + FileLabel(fileName) + " cudzysłów otwarty w wierszu " +
                                   IntToStr(unclosed.line) + " nie jest zamknięty. Popraw plik i wczytaj go ponownie.");
    }
    const int lineCount = static_cast<int>(TextFileLines(text).size());
    return TRecipientTable(std::move(columns), addressColumn, header.record.line, lineCount, std::move(rows));
}

bool SameColumns(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](const std::string& x, const std::string& y) { return FieldKey(x) == FieldKey(y); });
}

std::string OneLine(std::string text) {
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
    return text;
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
        text += (text.empty() ? "" : " | ") + columns_[i] + ": " + OneLine(row.Values[i]);
    }
    return text;
}

std::string TRecipientTable::HeaderText() const {
    std::string text;
    for (const std::string& column : columns_) text += (text.empty() ? "" : "; ") + column;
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

TRecipientFile ReadRecipientFile(std::string_view text, const std::string& fileName) {
    text = text.substr(0, text.find(kEndOfText));
    TRecipientFile file;
    const std::optional<FirstLine> first = FirstNonBlankLine(text);
    std::optional<Header> header;
    if (first && first->text.find('@') == std::string_view::npos) header = FindHeader(text, *first);
    if (header) {
        file.Table = ReadTable(text, *first, std::move(*header), fileName);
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
