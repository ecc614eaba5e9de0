/*
 * Hands the settings to the dialog host in use, then applies the answer: default extension, stored
 * file name, current folder. A cancel changes none of them.
 */
#include "platform/vcl/TFileDialog.h"

#include <unistd.h>

#include "platform/SysUtils.h"

namespace platform {

std::string TFileDialog::ExtensionOf(const std::string& defaultExt) {
    std::string extension = defaultExt;
    // The star goes before the dot, so "*.txt" gives "txt", while "*.*" leaves "*", which the
    // wildcard test below turns into empty.
    if (extension.rfind("*", 0) == 0) extension.erase(0, 1);
    if (extension.rfind(".", 0) == 0) extension.erase(0, 1);
    if (extension.find_first_of("*?") != std::string::npos) return {};
    return extension;
}

bool TFileDialog::Execute() {
    TFileDialogRequest request;
    request.Kind = kind_;
    request.Title = title_;
    request.Filter = filter_;
    request.DefaultExt = defaultExt_;
    request.InitialDir = initialDir_;
    request.FileName = fileName_;
    std::optional<std::string> chosen = DialogHost().ChooseFile(request);
    if (!chosen) return false;

    std::string path = *chosen;
    const std::string extension = ExtensionOf(defaultExt_);
    // The dot is looked for in the name part alone: "/a.b/notes" with "txt" still becomes
    // "/a.b/notes.txt".
    if (kind_ == fdSave && !extension.empty() && ExtractFileName(path).find('.') == std::string::npos)
        path += "." + extension;
    fileName_ = path;

    // Where the user browsed to becomes the current folder; a folder that
    // cannot be entered leaves the current folder as it was.
    const std::string folder = ExtractFilePath(path);
    if (!folder.empty()) {
        [[maybe_unused]] const int entered = ::chdir(folder.c_str());
    }
    return true;
}

}  // namespace platform
