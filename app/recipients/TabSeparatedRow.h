// The fields of one row of a tab-separated file the program writes and a
// spreadsheet may save back (the journals, zwroty.txt): fields end at a tab;
// a field that begins with a double quote runs to the closing quote, with ""
// for one quote inside (a spreadsheet quotes fields that hold quotes, or
// every text field when asked to); blanks around a field are dropped.
#pragma once

#include <string>
#include <string_view>
#include <vector>

std::vector<std::string> TabSeparatedFields(std::string_view row);
