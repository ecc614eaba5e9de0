/*
 * Builds the operations that text lists share out of a few virtual calls, and supplies one list
 * that answers those calls from a vector with checked indexes. Loading from line text, comma text,
 * a file or another list empties the list first and then appends through Add, which ends in
 * Insert. Writing goes the other way, joining what Get returns in index order; SetCommaText
 * restores the items that CommaText wrote.
 */
#include "platform/TStrings.h"

#include "platform/SysUtils.h"
#include "platform/TStream.h"
#include "platform/TTextFile.h"

namespace platform {

namespace {

bool NeedsQuotes(const std::string& item) {
    if (item.empty()) return true;
    for (unsigned char c : item)
        if (c <= ' ' || c == ',' || c == '"') return true;
    return false;
}

std::string Quoted(const std::string& item) {
    std::string result = "\"";
    for (char c : item) {
        if (c == '"') result += '"';
        result += c;
    }
    return result + "\"";
}

bool IsBlank(char c) { return c >= 1 && static_cast<unsigned char>(c) <= ' '; }

}  // namespace

int TStrings::Add(const std::string& text) {
    const int index = Count();
    Insert(index, text);
    return index;
}

void TStrings::AddStrings(const TStrings& other) {
    // The count is taken once, so a list added to itself doubles instead of growing without end.
    const int count = other.Count();
    for (int i = 0; i < count; ++i) Add(other.Get(i));
}

int TStrings::IndexOf(const std::string& text) const {
    for (int i = 0; i < Count(); ++i)
        if (SameText(Get(i), text)) return i;
    return -1;
}

std::string TStrings::Text() const {
    std::string result;
    for (int i = 0; i < Count(); ++i) {
        result += Get(i);
        result += "\r\n";
    }
    return result;
}

void TStrings::SetText(const std::string& text) {
    Clear();
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) {
            Add(text.substr(start));
            break;
        }
        Add(text.substr(start, end - start));
        // CR LF is one break: in "a\r\nb" end moves from 1 to 2 and the next line starts at 3;
        // otherwise an empty line would appear between a and b.
        if (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++end;
        start = end + 1;
    }
}

std::string TStrings::CommaText() const {
    // A lone empty item is written as two quotes, because an empty result reads back as no items
    // at all.
    if (Count() == 1 && Get(0).empty()) return "\"\"";
    std::string result;
    for (int i = 0; i < Count(); ++i) {
        if (i > 0) result += ',';
        const std::string item = Get(i);
        result += NeedsQuotes(item) && !item.empty() ? Quoted(item) : item;
    }
    return result;
}

void TStrings::SetCommaText(const std::string& text) {
    Clear();
    size_t p = 0;
    while (p < text.size() && IsBlank(text[p])) ++p;
    while (p < text.size()) {
        std::string item;
        if (text[p] == '"') {
            ++p;
            while (p < text.size()) {
                if (text[p] == '"') {
                    // A doubled quote inside quotes stands for one, so "a""b" yields a"b; a single
                    // one ends the item.
                    if (p + 1 < text.size() && text[p + 1] == '"') {
                        item += '"';
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                item += text[p++];
            }
        } else {
            while (p < text.size() && text[p] != ',' && static_cast<unsigned char>(text[p]) > ' ')
                item += text[p++];
        }
        Add(item);
        while (p < text.size() && IsBlank(text[p])) ++p;
        if (p < text.size() && text[p] == ',') {
            // The loop stops at the end of the text, so the empty item after a final comma is
            // added here: "a," gives a and an empty item.
            if (p + 1 == text.size()) Add("");
            do {
                ++p;
            } while (p < text.size() && IsBlank(text[p]));
        }
    }
}

void TStrings::LoadFromFile(const std::string& path) {
    // Opened before Clear, so a path that cannot be opened raises while the old lines are still
    // there.
    TTextFile file(path);
    Clear();
    while (!file.Eof()) Add(file.ReadLn());
}

void TStrings::SaveToFile(const std::string& path) const {
    TFileStream file(path, fmCreate);
    file.WriteString(Text());
}

void TStrings::Assign(const TPersistent& source) {
    if (const auto* strings = dynamic_cast<const TStrings*>(&source)) {
        // Clear would also empty the source here.
        if (strings == this) return;
        Clear();
        AddStrings(*strings);
        return;
    }
    TPersistent::Assign(source);
}

void TStringList::CheckIndex(int index, int limit) const {
    if (index < 0 || index > limit) throw EListError(Format("List index out of bounds (%d)", index));
}

std::string TStringList::Get(int index) const {
    CheckIndex(index, Count() - 1);
    return lines_[static_cast<size_t>(index)];
}

void TStringList::Put(int index, const std::string& text) {
    CheckIndex(index, Count() - 1);
    lines_[static_cast<size_t>(index)] = text;
}

void TStringList::Insert(int index, const std::string& text) {
    // Count() itself is allowed here, unlike in the other calls, because Add appends by inserting
    // there.
    CheckIndex(index, Count());
    lines_.insert(lines_.begin() + index, text);
}

void TStringList::Delete(int index) {
    CheckIndex(index, Count() - 1);
    lines_.erase(lines_.begin() + index);
}

}  // namespace platform
