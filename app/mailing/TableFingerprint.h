// A recipient table in the form the message fingerprint takes a list's
// entries (MessageFingerprint.h), so that the journal of a send to a table
// is found again only for the same table: the same column names, and the same
// rows on the same lines with the same values. The subject and body go to the
// fingerprint as written, with their fields.
//
// The first string names the columns and the address column, each further
// string one row: its line and every value, the cells beyond the header
// included. Each part is written with its length before it, and every string
// begins with a line break, which no entry of a plain list can hold, so two
// different tables, or a table and a plain list, never give the same strings.
#pragma once

#include <string>
#include <vector>

#include "app/recipients/RecipientTable.h"

std::vector<std::string> TableFingerprintEntries(const TRecipientTable& table);
