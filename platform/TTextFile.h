// Line-by-line reading of a text file: a line ends at LF or CR LF, a CR not
// followed by LF is dropped, byte 26 ends the text, lines have no length
// limit. Failures raise EInOutError with the fixed text of the error number.
#pragma once

#include <cstdio>
#include <string>

namespace platform {

class TTextFile {
public:
    explicit TTextFile(const std::string& path);
    ~TTextFile();
    TTextFile(const TTextFile&) = delete;
    TTextFile& operator=(const TTextFile&) = delete;

    // True when no byte of the text is left.
    bool Eof();
    // The next line; at the end of the text an empty line.
    std::string ReadLn();

private:
    int Peek();
    int Next();

    std::FILE* file_ = nullptr;
    bool ended_ = false;
};

}  // namespace platform
