// The "List-Unsubscribe" header of a mailing's messages: a link with which
// the recipient's mail program offers a "leave the list" button. It opens a
// message to the sender with a fixed subject, which the sender then enters
// in wypisani.txt (UnsubscribeList.h):
//
//     List-Unsubscribe: <mailto:biuro@example.com?subject=Prosz%C4%99%20wypisa%C4%87%20mnie%20z%20listy>
//
// The value is a mailto URI (RFC 6068): every byte of the address and the
// subject other than letters, digits, "-", ".", "_", "~" and the "@" of the
// address is percent-encoded, the subject as UTF-8, so the value is plain
// ASCII and nothing in the address (a "?", "%", "&", a line break) can change
// the link or the header.
//
// Known limits: only the mail link; the one-click web form of unsubscribing
// needs a web server, which Kurendo does not have.
#pragma once

#include <string>

constexpr const char* kListUnsubscribeHeader = "List-Unsubscribe";
// The subject of the message a recipient sends to leave the list.
constexpr const char* kUnsubscribeSubject = "Proszę wypisać mnie z listy";

// The header's value for the sender's address (blanks at its ends left out).
std::string ListUnsubscribeValue(const std::string& senderAddress);
