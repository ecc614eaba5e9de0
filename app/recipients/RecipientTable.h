// A recipient list written as a table: the first line names the columns,
// every further line is one recipient with its own values, which a personal
// message puts in place of its fields ("Dzień dobry {Imię}", see
// MergeFields.h).
//
//     E-mail;Imię;Firma;Faktura
//     Anna Nowak <anna@example.com>;Anna;ABC;12/2026
//     "Kowalski, Jan" <jan@example.com>;Jan;"Dom ""Pod Lipą""";13/2026
//
// What is a table: the first line that is not blank holds no "@" and splits,
// by TAB, ";" or ",", into at least two cells, one of which names the
// address column ("E-mail", "Email", "Adres e-mail", "Mail" or "Adres"; case,
// blanks and dashes as users type them; where "Adres" stands beside one of
// the others it is a postal address, an ordinary column). Anything else is a
// plain list, one entry per line, read as before.
//
// The separator is the one a spreadsheet user means. A first line "sep=;"
// (which spreadsheets write) names it, and the header follows. Otherwise the
// header and the first rows after it are split by each candidate, quotes
// respected, and the one that gives every sampled row as many cells as the
// header wins: in "E-mail;Kontakt (telefon, e-mail, SMS)" the commas belong
// to a note, not to the table. Failing that, the one that fits more rows,
// then the one that gives more columns. Line ends are LF, CR LF or a CR
// alone.
//
// Cells follow the spreadsheet rules: a cell that begins with a double quote
// runs to the closing quote, may hold separators and line breaks, and "" in
// it stands for one quote; text after the closing quote is kept. Cells
// outside quotes lose the blanks at both ends, no-break and zero-width
// spaces included (TypedBlanks.h). A header cell with a line break is shown
// on one line. A row with fewer cells than
// the header has empty values for the rest; cells beyond the header are kept
// apart (Extra) and make the check skip the row, since they usually mean a
// value whose separator was not quoted and every later value shifted. Rows
// whose cells are all empty are left out.
//
// Every row keeps its line in the list's numbering, which is the line in the
// file for the first file; the rows of a table appended to it are numbered
// after the first file's lines, as the entries of a plain list appended to
// another are. These lines name the rows in the check's complaints and in the
// send's journal.
//
// Loading: ReadRecipientFile reads a decoded file (TextFileDecoder.h);
// JoinRecipientFile adds it to what the list already holds. Tables append to
// a table with the same columns; a table and a plain list never mix. The
// list is never emptied, so a refusal says to start Kurendo again.
//
// Known limits: a quoted header cell that never closes makes the file a
// plain list; an entry of a table is its address cell only.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/SysUtils.h"

// A file that cannot be read as a table or join the list; the text says why
// and what to do. Nothing has been added to the list.
class ERecipientTableError : public platform::Exception {
public:
    using platform::Exception::Exception;
};

struct TTableRow {
    int Line = 0;
    std::vector<std::string> Values;  // one for each column
    std::vector<std::string> Extra;   // cells beyond the header, up to the last non-empty one
    std::string Folder;               // the folder of the row's file: its own attachments are named from there
};

class TRecipientTable {
public:
    static constexpr size_t npos = static_cast<size_t>(-1);

    // No columns: the list is no table.
    TRecipientTable() = default;
    TRecipientTable(std::vector<std::string> columns, size_t addressColumn, int headerLine, int lineCount,
                    std::vector<TTableRow> rows);

    bool Empty() const { return columns_.empty(); }
    // The names as the header writes them, without blanks at the ends.
    const std::vector<std::string>& Columns() const { return columns_; }
    size_t AddressColumn() const { return addressColumn_; }
    int HeaderLine() const { return headerLine_; }
    // The lines the table's files take in the list's numbering.
    int LineCount() const { return lineCount_; }
    const std::vector<TTableRow>& Rows() const { return rows_; }

    // The column a field names, compared by FieldKey; npos when none.
    size_t ColumnOf(std::string_view name) const;
    // The row on a line of the list's numbering; nullptr when none.
    const TTableRow* RowAtLine(int line) const;

    // The recipient entry of a row: its address cell.
    const std::string& AddressCell(const TTableRow& row) const { return row.Values[addressColumn_]; }
    // The row as the list box shows it, on one line:
    // "Anna Nowak <anna@example.com> | Imię: Anna | Firma: ABC"
    // (empty values and unnamed columns left out).
    std::string DisplayText(const TTableRow& row) const;
    // The column names joined with "; ".
    std::string HeaderText() const;
    // The rows' address cells as the list check takes entries: entry i is
    // line i + 1, and lines without a row (the header, the rest of a cell
    // with line breaks, blank lines) are empty entries.
    std::vector<std::string> EntriesByLine() const;

    // Appends the rows of another table with the same columns (same names
    // in the same order, compared by FieldKey), numbered after this table's
    // lines; raises ERecipientTableError otherwise.
    void Append(const TRecipientTable& more, const std::string& fileName);

private:
    std::vector<std::string> columns_;
    size_t addressColumn_ = 0;
    int headerLine_ = 0;
    int lineCount_ = 0;
    std::vector<TTableRow> rows_;
};

// A recipient file read: a plain list's lines, or a table.
struct TRecipientFile {
    std::vector<std::string> Lines;  // a plain list: one entry per line, as before
    TRecipientTable Table;           // a table; empty for a plain list

    bool IsTable() const { return !Table.Empty(); }
};

// Reads a file's decoded text. Raises ERecipientTableError, naming the file,
// for a table with a quote that never closes, a column name used twice or two
// address columns. Every step is linear in the file's size; turn, when
// given, is called every thousand rows, so that a window stays served while
// a large table loads.
TRecipientFile ReadRecipientFile(std::string_view text, const std::string& fileName,
                                 const std::function<void()>& turn = {});

// Joins a file to the list, which holds listEntries entries and, when they
// are a table's rows, that table in listTable. An empty list takes either
// kind; a table appends to a table of the same columns. Raises
// ERecipientTableError and leaves listTable as it was when the file cannot
// join. The caller then adds the file's lines or its rows' DisplayText to
// the list box.
void JoinRecipientFile(TRecipientTable& listTable, size_t listEntries, const TRecipientFile& file,
                       const std::string& fileName);
