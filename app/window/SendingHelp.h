// The help on sending that the Info panel shows after its designed text: the
// send and the list check, stopping a send, the waits and why they happen,
// the journal of each send with its outcomes, and resuming a send.
//
// Written in the panel's style: each part a title, a line of "=" signs as
// long as the title, and short sentences, parts apart by an empty line.
// The main window appends SendingHelpLines() to the help text, after an
// empty line.
#pragma once

#include <string>
#include <vector>

const std::vector<std::string>& SendingHelpLines();
