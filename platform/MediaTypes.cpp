/*
 * Loads an extension-to-type map from a mime.types file and answers lookups by the last extension
 * of a file name.
 */
#include "platform/MediaTypes.h"

#include <fstream>
#include <sstream>

#include "platform/SysUtils.h"

namespace platform {

TMediaTypeTable::TMediaTypeTable(const std::string& path) {
    std::ifstream table(path);
    std::string line;
    while (std::getline(table, line)) {
        // Without a "#", find gives npos and substr keeps the whole line.
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        std::string type;
        if (!(words >> type) || type.find('/') == std::string::npos) continue;
        // emplace does not overwrite, which is what lets the first type listed for an extension
        // win.
        for (std::string extension; words >> extension;) types_.emplace(LowerCase(extension), type);
    }
}

std::string TMediaTypeTable::TypeOfFileName(const std::string& fileName) const {
    const std::string name = ExtractFileName(fileName);
    const size_t dot = name.rfind('.');
    // "a.tar.gz" looks up "gz", while ".profile" counts as having no extension.
    if (dot == std::string::npos || dot == 0) return kUnknownMediaType;
    const auto found = types_.find(LowerCase(name.substr(dot + 1)));
    return found == types_.end() ? kUnknownMediaType : found->second;
}

std::string MediaTypeOfFileName(const std::string& fileName) {
    static const TMediaTypeTable systemTable(kSystemMediaTypeTable);
    return systemTable.TypeOfFileName(fileName);
}

}  // namespace platform
