// The envelope id a mailing gives each message when the server takes one
// (ENVID), so that a delivery report names the mailing and the entry it is
// about: "<fingerprint>.<line>", the mailing's fingerprint
// (MessageFingerprint.h) and the entry's line in the list. The sending side
// sets it, the bounce scan reads it back; both use only these two functions.
//
// The form fits the 100 characters a server must keep and holds only
// characters that need no xtext escape.
#pragma once

#include <optional>
#include <string>

std::string EnvelopeId(const std::string& fingerprint, int line);

struct TEnvelopeRef {
    std::string Fingerprint;
    int Line = 0;
};

// The fingerprint and line of an envelope id of this form; nothing for any
// other (another program's id, a damaged one).
std::optional<TEnvelopeRef> ParseEnvelopeId(const std::string& id);
