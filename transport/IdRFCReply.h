// One parsed numeric reply of a line protocol: the code as text and as a
// number, and the reply's text lines with the code and its separator removed.
//
// A reply is filled from the raw lines read off the connection with
// ParseReplyLines; the connection keeps one as its LastReply. A reply is a
// collection item so that replies can also be kept in collections.
// A multi-line reply ends at its first line of the form "NNN " (three digits
// and a blank), whatever the code, and that last line's code is the reply's.
// Known limits: only the first four characters of a line can form the code; a
// line that carries neither the first nor the last line's code keeps its text
// with leading blanks and control characters removed.
#pragma once

#include <string>

#include "platform/TCollection.h"
#include "platform/TStrings.h"

class TIdRFCReply : public platform::TCollectionItem {
public:
    explicit TIdRFCReply(platform::TCollection* collection = nullptr);

    int NumericCode() const { return numericCode_; }
    // A value above 0 also sets TextCode to its decimal form.
    void SetNumericCode(int value);

    const std::string& TextCode() const { return textCode_; }
    // A non-empty text also sets NumericCode (0 when it is not an integer).
    void SetTextCode(const std::string& value);

    platform::TStrings& Text() { return text_; }
    const platform::TStrings& Text() const { return text_; }
    // Copies the given lines into the reply's own list.
    void SetText(const platform::TStrings& lines);

    // NumericCode 0, Text and TextCode empty.
    void Clear();
    // Refills the reply from the raw lines of one complete reply.
    void ParseReplyLines(const platform::TStrings& lines);

    // True when the line opens a reply of several lines ("250-...").
    static bool OpensMultiLineReply(const std::string& line);
    // True when the line ends a multi-line reply opened by a line with this
    // code: a line too short to carry a code, the opening code and a blank
    // (letter case ignored), or any three digits and a blank.
    static bool EndsMultiLineReply(const std::string& line, const std::string& openingCode);

    // TextCode, a blank and the first Text line; TextCode alone without text.
    std::string DisplayName() const;
    std::string ClassName() const override { return "TIdRFCReply"; }

protected:
    bool AssignTo(platform::TPersistent& dest) const override;

private:
    int numericCode_ = 0;
    std::string textCode_;
    platform::TStringList text_;
};
