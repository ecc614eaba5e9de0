// Dates of Internet messages: the local date-time value a message holds,
// the Date header text written for it, and the reading of the dates that
// other writers put in their headers.
//
// A TIdDateTime is a local date and time without a zone; the offset written
// with it is the system's offset at the moment the text is made, and a date
// read back is given in the system's current offset. The system's zone comes
// from platform/TimeZone.
//
// Reading is tolerant: a text that holds no valid date gives the zero date
// (plus the system's offset where a local value is asked for), never an
// error; the one error is EIdFailedToRetreiveTimeZoneInfo, when the system's
// offset cannot be read.
#pragma once

#include <string>

#include "transport/IdException.h"

class EIdFailedToRetreiveTimeZoneInfo : public EIdException {
public:
    using EIdException::EIdException;
};

// A local date and time: days since 30 December 1899, the fraction being the
// time of day. 0 means that no date is set.
using TIdDateTime = double;

// The current local date and time.
TIdDateTime LocalNow();
// The date-time of a calendar date and time of day (no checks of the ranges).
TIdDateTime EncodeLocalDateTime(int year, int month, int day, int hour, int minute, int second);

// The RFC 822 date text of a local date-time with the system's current UTC
// offset, e.g. "Sun, 5 Jan 2003 14:07:09 +0100".
std::string InternetDateText(TIdDateTime value);
// The system's current offset from UTC in minutes, east positive. Raises
// EIdFailedToRetreiveTimeZoneInfo when the time zone cannot be read.
int UtcOffset();
// A sign and four digits: "+0100", "-0500", "+0000".
std::string UtcOffsetText(int offsetMinutes);


// The local date-time of an Internet date text: the stated time taken back
// to UTC by its zone offset ("+0100", "-0500"; zone names count as UTC) and
// given in the system's current offset. An empty or unreadable text gives the
// zero date plus that offset. Raises EIdFailedToRetreiveTimeZoneInfo when the
// system's offset cannot be read.
TIdDateTime InternetDateToLocal(const std::string& text);

// The date and time of an Internet date text, as written (no zone applied):
// 'Sun, 5 Jan 2003 14:07:09 +0100', '5 Jan 2003 14:07:09', '05-Jan-03
// 14:07:09 -0500', 'Jan 5 14:07:09 2003'. Leaves in text what follows the
// time (normally the zone). 0 for a text that holds no valid date; text is
// then left as far as reading got.
TIdDateTime ParseInternetDate(std::string& text);

// The signed span (in days) of a zone offset '+hhmm' or '-hhmm' at the start
// of text; 0 for anything else.
TIdDateTime OffsetTextToSpan(const std::string& text);
