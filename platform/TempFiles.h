// The system's temporary folder and unique temporary files.
//
// GetTempPath answers $TMPDIR when it is set and not empty, else /tmp/, and
// always ends the folder with '/'. GetTempFileName creates a new, empty file
// with a name no other caller can get at the same time (the name is chosen
// and the file created in one step), so two programs never share one file.
#pragma once

#include <string>

namespace platform {

std::string GetTempPath();

// Creates a new, empty file in directory (which must end with '/') named
// after the first three letters of prefix, six unique characters and ".tmp",
// and stores its full name in name. False, with errno set, when no file could
// be created there; name is then left unchanged.
bool GetTempFileName(const std::string& directory, const std::string& prefix, std::string& name);

}  // namespace platform
