// Small text routines shared by the message classes, the SMTP client, the
// decoders and the socket stack: cutting a text at a delimiter, small
// decimal numbers, the day and month names of Internet dates, splitting
// comma lists that may hold quoted items, and unique temporary files for
// attachments read from the wire.
//
// HeaderParameters splits a structured header value such as
// 'multipart/mixed; boundary="a;b"; charset=x' into its parameters.
//
// Texts are byte strings; searches are plain byte searches (a UTF-8 text can
// never match a delimiter in the middle of one of its characters).
// TempDirectory is read once; InitializeIdGlobal reads it at program start,
// and the first use reads it when start-up did not.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/TStrings.h"

// The text before the first occurrence of delimiter in input, the whole
// input when there is none. With remove, input loses that text and the
// delimiter (or becomes empty when the delimiter is absent). Without
// caseSensitive, ASCII letters match in either case.
std::string TakeBefore(std::string& input, std::string_view delimiter, bool remove = true,
                       bool caseSensitive = true);

// The text as a quoted string: in double quotes, with a backslash before
// every backslash and double quote inside, so that it ends where it should
// (display names, local parts, parameter values).
std::string QuotedString(std::string_view text);

// The value of an optional sign and decimal digits (at most nine) in value;
// false, with value unchanged, for anything else.
bool ReadDecimal(std::string_view text, int& value);
// The value of such a text, or fallback.
int DecimalValue(std::string_view text, int fallback);

// 1..7 for "SUN".."SAT", 1..12 for "JAN".."DEC", any letter case; 0 otherwise.
int DayNumberOfName(std::string_view text);
int MonthNumberOfName(std::string_view text);

// Replaces list's content with the trimmed, non-empty items of a comma list;
// a comma inside an open pair of double quotes belongs to the item, and the
// quotes stay in it.
void SplitCommaList(std::string_view text, platform::TStrings& list);

// One parameter of a structured header value: its name as written and its
// value without quotes.
struct TIdHeaderParameter {
    std::string name;
    std::string value;
};

// The parameters of a header value, in order: the value is split at every
// ";" outside double quotes, whether the values are quoted or not; each
// piece of the form name "=" value gives a parameter (both trimmed), and a
// piece without "=" (the leading type or disposition) gives none. A quoted
// value loses its quotes, and a backslash in it takes the next character as
// it stands; an unclosed quote runs to the end of the piece.
std::vector<TIdHeaderParameter> HeaderParameters(std::string_view value);

// The value of the first parameter called name, any letter case; "" when
// there is none.
std::string HeaderParameterValue(std::string_view value, std::string_view name);

// The system's temporary folder, ending with '/'.
const std::string& TempDirectory();

// Creates a new, empty file with a unique name in directory (TempDirectory
// when empty) and answers its full name. Raises EFCreateError when no file
// can be created there.
std::string TempFileName(const std::string& directory = {});

// Reads TempDirectory; called once at program start.
void InitializeIdGlobal();
