// A short Polish reason for a server's refusal, for the end box of a
// mailing ("anna@example.com — nie ma takiego adresu") and the journal's
// reason column (the reason, then the server's own reply).
//
// Use: PolishReason("550 5.1.1 <x@y>: Recipient address rejected: User
// unknown") answers "nie ma takiego adresu". The reply is one line: the
// three-digit code, a blank or "-", and the text; the replies of several
// lines are given joined into one (code of the last line first).
//
// The reason comes from the enhanced status code (RFC 3463) at the start of
// the text when there is one and its class agrees with the reply code
// ("550 5.1.1"), read from the most specific entry of the table to the most
// general: the exact code, then its subject (5.1.x: address faults, 5.2.x:
// mailbox faults, x.7.x: the server's rules), then its class (4.x.x: try
// again later). A reply without one is read by its basic code (550, 552,
// 421, ... then 4xx and 5xx). Anything else (an empty line, a text that is
// no reply) gets a general reason.
//
// Known limits: only the first enhanced code is read; the texts of servers
// are not interpreted beyond their codes.
#pragma once

#include <string>

#include "smtp/IdSMTPFailure.h"

std::string PolishReason(const std::string& replyLine);
// The same from a reply's code and enhanced code (of a failed attempt).
std::string PolishReason(int replyCode, const TIdEnhancedCode& enhanced);
