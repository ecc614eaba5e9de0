// The process's current directory: read it, and enter another one. The
// window's commands use it to return to the folder the program started in.
#pragma once

#include <string>

namespace platform {

// The current directory as an absolute path. Raises EInOutError when it
// cannot be read (for example when it has been removed).
std::string GetCurrentDir();

// Makes path the current directory. Raises EInOutError with the fixed text of
// the failure ("File not found" for a folder that is gone, "File access
// denied" for one that cannot be entered, ...).
void ChDir(const std::string& path);

}  // namespace platform
