// The text of an error box for a failure that reaches the window: a file
// that cannot be opened, created or read, a folder that is gone, a body too
// large for the editor, too little memory, or anything else the system or
// the library raised. First, in Polish, what happened (naming the file when
// the failure knows it) and what to do; then, on a line of its own after a
// blank one, "Szczegóły: " and the failure's own text, so nothing is hidden:
//
//     Nie można zapisać pliku „/mnt/cd/treść.txt”: folder jest tylko do
//     odczytu. Zapisz plik w folderze, w którym możesz zapisywać, albo pod
//     inną nazwą.
//
//     Szczegóły: Cannot create file "/mnt/cd/treść.txt". Read-only file system
//
// What failed is read from the failure's class and the numbers it carries
// (the I/O error number, the system's errno), never from its text. The
// program's own failures are written in Polish where they are raised (the
// list, the account file, a failed send): their text is shown as it is.
//
// The window's error box uses it for every failure a command raises
// (Application->OnException).
#pragma once

#include <exception>
#include <string>

std::string SystemErrorText(const std::exception& error);
