// Starts the desktop's text editor on a file, the way the window's editor
// commands need it: the program is started on its own and not waited for.
//
// The editor is the first program found on PATH among "xdg-open" (which hands
// the file to the desktop's preferred editor) and a few common desktop text
// editors. It is started directly, without a shell, with the file as its one
// argument, so a path with blanks or shell characters opens as it stands and
// a file name can never run a command. There is no limit on the path's length.
#pragma once

#include <string>
#include <vector>

namespace platform {

// The programs tried, in order.
const std::vector<std::string>& TextEditorCandidates();

// The full path of the editor that StartTextEditor would start, or an empty
// text when none of the candidates is on PATH.
std::string FindTextEditor();

// Starts the editor on path (relative paths count from the current directory,
// which the editor inherits). Answers false when no editor could be started.
bool StartTextEditor(const std::string& path);

}  // namespace platform
