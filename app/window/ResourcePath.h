// Where the program finds its pictures (the logo of the main window).
//
// An installed Kurendo keeps them in its data folder, which is found from the
// program's own place: the program in <prefix>/libexec, the pictures in
// <prefix>/share/kurendo (KURENDO_INSTALLED_RES_DIR is that folder relative to
// the program's folder). A program run from its build folder has no such
// folder beside it and takes them from the source folder it was built from
// (KURENDO_RES_DIR). The installed folder is asked first, so a package moved
// to another prefix still finds its own pictures.
//
// Limits: the program's place is read from /proc/self/exe (Linux); where that
// cannot be read, only the source folder is tried.
#pragma once

#include <string>

// The path of the picture with this file name ("logo.jpg"): in the installed
// data folder when the file is there, else in the source folder (whether or
// not it exists there: the caller's load then reports the missing file).
std::string ResourcePath(const std::string& name);
