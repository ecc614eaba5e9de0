// The header of a message or of one message part: an ordered list of lines
// "name: value", where a header may continue on following lines that start
// with a blank or a tab.
//
// SetHeader adds, replaces or removes a header and folds a long line;
// HeaderValue reads a value back with its continuation lines joined. Every
// operation of an ordinary string list is available too; nothing checks
// that the lines are well formed.
//
// Folding is faithful: a line is cut only before a blank or tab that is
// already there (outside double quotes, never between the field name's
// colon and the value), so taking out the CR LF of each fold gives the line
// back byte for byte; no blank is added, and tabs and control bytes stay.
// The cut goes at the last such place that keeps a line within FoldColumn,
// or at the first one after it. A line break of the value's own followed by
// a blank or tab stays a fold; any other line break becomes a blank, so a
// value can never start a header line of its own.
//
// Known limits: a run without blanks is never cut, however long (the header
// generation writes long words as encoded words instead); reading joins
// continuation lines with single blanks.
#pragma once

#include <memory>
#include <string>

#include "platform/TStrings.h"

class TIdHeaderList : public platform::TStringList {
public:
    TIdHeaderList() = default;

    const std::string& PairSeparator() const { return pairSeparator_; }
    void SetPairSeparator(const std::string& separator) { pairSeparator_ = separator; }
    bool CaseSensitiveNames() const { return caseSensitiveNames_; }
    void SetCaseSensitiveNames(bool value) { caseSensitiveNames_ = value; }
    bool UnfoldOnRead() const { return unfoldOnRead_; }
    void SetUnfoldOnRead(bool value) { unfoldOnRead_ = value; }
    bool FoldOnWrite() const { return foldOnWrite_; }
    void SetFoldOnWrite(bool value) { foldOnWrite_ = value; }
    int FoldColumn() const { return foldColumn_; }
    void SetFoldColumn(int column) { foldColumn_ = column; }

    // The name part of line index (in capitals unless CaseSensitiveNames); "" without a separator.
    std::string HeaderName(int index) const;
    // The index of the first line whose name is name, any letter case; -1 when absent.
    int FindHeader(const std::string& name) const;
    // The value of the header whose first line is index; "" outside the list.
    std::string ValueAtLine(int index) const;
    // The value of the header name; "" when absent.
    std::string HeaderValue(const std::string& name) const;
    // Adds or replaces the header; an empty value removes it.
    void SetHeader(const std::string& name, const std::string& value);

    // Deletes the continuation lines that follow line index.
    void DropContinuationLines(int index);
    // The physical lines of one logical header line.
    std::unique_ptr<platform::TStringList> FoldHeaderLine(const std::string& line) const;
    // Puts the folded lines of line at index: the last replaces line index,
    // the others go before it.
    void ReplaceFolded(const std::string& line, int index);
    // Appends each "name=value" string as a header line.
    void AddPairs(const platform::TStrings& pairs);

    std::string ClassName() const override { return "TIdHeaderList"; }

private:
    std::string pairSeparator_ = ": ";
    bool caseSensitiveNames_ = false;
    bool unfoldOnRead_ = true;
    bool foldOnWrite_ = true;
    int foldColumn_ = 78;
};
