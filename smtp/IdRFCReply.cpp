/*
 * Keeps one reply as a number, a text code and its text lines. ParseReplyLines takes the code off
 * the first line and off later lines that repeat it; the setters carry a code from one form to the
 * other where it can be converted.
 */
#include "smtp/IdRFCReply.h"

#include "platform/SysUtils.h"

using namespace platform;

namespace {

// Length of a reply code and of the code with its separator.
constexpr size_t kCodeLength = 3;
constexpr size_t kCodeWithSeparator = 4;
constexpr char kContinuation = '-';

// The line from its fifth character on, or "" when it is shorter.
std::string AfterCode(const std::string& line) {
    return line.size() > kCodeWithSeparator ? line.substr(kCodeWithSeparator) : std::string();
}

}  // namespace

TIdRFCReply::TIdRFCReply(TCollection* collection) : TCollectionItem(collection) { Clear(); }

void TIdRFCReply::SetNumericCode(int value) {
    numericCode_ = value;
    // Zero or less has no text form here, so textCode_ keeps its old value.
    if (value > 0) textCode_ = IntToStr(value);
}

void TIdRFCReply::SetTextCode(const std::string& value) {
    textCode_ = value;
    if (!value.empty()) numericCode_ = StrToIntDef(value, 0);
}

void TIdRFCReply::SetText(const TStrings& lines) {
    // Clearing text_ would empty the source too.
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
    // "250-" loses its dash below and "250 " its blank here, so both give "250".
    std::string code = Trim(first.substr(0, kCodeWithSeparator));
    if (code.size() == kCodeWithSeparator && code.back() == kContinuation) code.pop_back();
    SetTextCode(code);
    text_.Add(AfterCode(first));

    for (int i = 1; i < lines.Count(); ++i) {
        const std::string line = lines[i];
        if (SameText(line.substr(0, kCodeLength), code))
            text_.Add(AfterCode(line));
        else
            text_.Add(TrimLeft(line));
    }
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
    // Goes last because SetNumericCode writes a text code of its own: a source with 250 and an
    // empty text code arrives unchanged.
    reply->SetTextCode(textCode_);
    return true;
}
