// The fields of a personal message: "{Imię}" in the subject or the body
// stands for the value of the column "Imię" in the recipient's row of the
// table (RecipientTable.h), so that each recipient gets a message of their
// own from one text.
//
// A field is a name between "{" and "}" on one line; the name is matched to
// the table's columns by FieldKey, so "{imię}", "{ IMIĘ }" and "{Imię}" are
// the same field. A "{" without its "}" on the line, "{}" and "{ }" are no
// fields and stay as written, and so does a field the table has no column
// for (the check reports it before the send: MergeCheck.h). Values go in as
// they are; in the subject a line break inside a value becomes a blank, so
// that it cannot start a header line, and in the body it starts a new line.
//
// Only a send to a table calls these: braces in a message to a plain list
// mean nothing.
//
// Known limits: there is no way to write a literal "{Name}" that names a
// column; a field cannot hold "{" or "}" in its name.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/recipients/RecipientTable.h"

// The fields a text uses, in order of their first use, each once (by its
// key), as written between the braces without the blanks at the ends.
std::vector<std::string> MergeFieldsOf(std::string_view text);

// The text with every field that names a column replaced by the row's value.
std::string FillMergeFields(std::string_view text, const TRecipientTable& table, const TTableRow& row);

// The subject for a row: its values' line breaks made blanks.
std::string FillSubject(std::string_view subject, const TRecipientTable& table, const TTableRow& row);

// The body's lines for a row: a value with line breaks makes more lines.
std::vector<std::string> FillBodyLines(const std::vector<std::string>& lines, const TRecipientTable& table,
                                       const TTableRow& row);
