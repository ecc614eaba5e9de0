/*
 * Turns the raw lines of one complete reply into a code and text lines, and tests where a
 * multi-line reply begins and ends. ParseReplyLines picks the code, from the last line or the
 * first, before it strips the codes off the lines. The setters keep the numeric and the text code
 * in step by writing the other field directly, so they never call each other.
 */
#include "transport/IdRFCReply.h"

#include "platform/SysUtils.h"

using namespace platform;

namespace {

// Length of a reply code and of the code with its separator.
constexpr size_t kCodeLength = 3;
constexpr size_t kCodeWithSeparator = 4;
constexpr char kContinuation = '-';

constexpr char kFinalSeparator = ' ';

// The line from its fifth character on, or "" when it is shorter.
std::string AfterCode(const std::string& line) {
    return line.size() > kCodeWithSeparator ? line.substr(kCodeWithSeparator) : std::string();
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// "NNN " followed by anything: the line that ends a multi-line reply.
bool IsFinalCodeLine(const std::string& line) {
    // The length test must come first: it guards the four index reads after it.
    return line.size() >= kCodeWithSeparator && IsDigit(line[0]) && IsDigit(line[1]) && IsDigit(line[2]) &&
           line[kCodeLength] == kFinalSeparator;
}

// The code the first line carries, without a continuation mark.
std::string OpeningCode(const std::string& first) {
    // Both "250-x" and "250 x" give "250": Trim drops the blank, the next step the hyphen.
    std::string code = Trim(first.substr(0, kCodeWithSeparator));
    if (code.size() == kCodeWithSeparator && code.back() == kContinuation) code.pop_back();
    return code;
}

}  // namespace

TIdRFCReply::TIdRFCReply(TCollection* collection) : TCollectionItem(collection) { Clear(); }

void TIdRFCReply::SetNumericCode(int value) {
    numericCode_ = value;
    // A value of 0 or less leaves the old text code standing.
    if (value > 0) textCode_ = IntToStr(value);
}

void TIdRFCReply::SetTextCode(const std::string& value) {
    textCode_ = value;
    if (!value.empty()) numericCode_ = StrToIntDef(value, 0);
}

void TIdRFCReply::SetText(const TStrings& lines) {
    // Given its own list, the Clear below would empty the source before the copy.
    if (&lines == &text_) return;
    text_.Clear();
    text_.AddStrings(lines);
}

void TIdRFCReply::Clear() {
    numericCode_ = 0;
    textCode_.clear();
    text_.Clear();
}

void TIdRFCReply::ParseReplyLines(const TStrings& lines) {
    Clear();
    if (lines.Count() == 0) return;

    const std::string first = lines[0];
    const std::string openingCode = OpeningCode(first);
    // The last line decides: "250-x" then "550 y" is a refusal.
    const std::string last = lines[lines.Count() - 1];
    const std::string code = lines.Count() > 1 && IsFinalCodeLine(last) ? last.substr(0, kCodeLength) : openingCode;
    SetTextCode(code);
    text_.Add(AfterCode(first));

    for (int i = 1; i < lines.Count(); ++i) {
        const std::string line = lines[i];
        const std::string lineCode = line.substr(0, kCodeLength);
        // Either code may be stripped: "250-x", "  more", "550 y" become "x", "more", "y".
        if (SameText(lineCode, openingCode) || SameText(lineCode, code))
            text_.Add(AfterCode(line));
        else
            text_.Add(TrimLeft(line));
    }
}

bool TIdRFCReply::OpensMultiLineReply(const std::string& line) {
    return line.size() > kCodeLength && line[kCodeLength] == kContinuation;
}

bool TIdRFCReply::EndsMultiLineReply(const std::string& line, const std::string& openingCode) {
    if (line.size() < kCodeWithSeparator) return true;
    // The first test also lets a code that is not three digits end its reply.
    return SameText(line.substr(0, kCodeWithSeparator), openingCode + kFinalSeparator) || IsFinalCodeLine(line);
}

std::string TIdRFCReply::DisplayName() const {
    if (text_.Count() == 0) return textCode_;
    return textCode_ + " " + text_[0];
}

bool TIdRFCReply::AssignTo(TPersistent& dest) const {
    auto* reply = dynamic_cast<TIdRFCReply*>(&dest);
    if (!reply) return TCollectionItem::AssignTo(dest);
    reply->Clear();
    reply->SetNumericCode(numericCode_);
    reply->SetText(text_);
    // Set last, so that a text such as "050" replaces the "50" that SetNumericCode has just
    // written.
    reply->SetTextCode(textCode_);
    return true;
}
