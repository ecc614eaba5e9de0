// The help on sending that the Info panel shows after its designed text:
// lists and tables with their {fields} and the preview, the send and its
// checks, stopping a send (and the message that may still arrive), the
// removed addresses (wypisani.txt), the hourly limit, the waits, the journal
// of each send with its rows and outcomes, resuming a send, encryption and
// the question before a password goes in the clear.
//
// Written in the panel's style: each part a title, a line of "=" signs as
// long as the title, and short sentences, parts apart by an empty line.
// The main window appends SendingHelpLines() to the help text, after an
// empty line.
#pragma once

#include <string>
#include <vector>

const std::vector<std::string>& SendingHelpLines();
