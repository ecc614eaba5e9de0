/*
 * Reads a file byte by byte: Eof and ReadLn both go through Peek, which alone decides where the
 * text ends and remembers it in ended_.
 */
#include "platform/TTextFile.h"

#include <sys/stat.h>

#include <cerrno>

#include "platform/SysUtils.h"

namespace platform {

namespace {

constexpr int kEndOfText = 26;

}  // namespace

TTextFile::TTextFile(const std::string& path) {
    file_ = std::fopen(path.c_str(), "rbe");
    if (!file_) EInOutError::RaiseLastError(path);
    struct stat info {};
    // Opening a directory for reading can succeed, so it is refused here; the destructor does not
    // run after this throw, hence the explicit close.
    if (::fstat(fileno(file_), &info) == 0 && S_ISDIR(info.st_mode)) {
        std::fclose(file_);
        file_ = nullptr;
        throw EInOutError(EInOutError::CodeOfErrno(EISDIR), path);
    }
}

TTextFile::~TTextFile() {
    if (file_) std::fclose(file_);
}

int TTextFile::Peek() {
    if (ended_) return EOF;
    const int c = std::getc(file_);
    if (c == EOF) {
        if (std::ferror(file_)) EInOutError::RaiseLastError();
        ended_ = true;
        return EOF;
    }
    if (c == kEndOfText) {
        ended_ = true;
        return EOF;
    }
    // The byte goes back, so Eof consumes nothing.
    std::ungetc(c, file_);
    return c;
}

int TTextFile::Next() {
    const int c = Peek();
    if (c != EOF) std::getc(file_);
    return c;
}

bool TTextFile::Eof() { return Peek() == EOF; }

std::string TTextFile::ReadLn() {
    std::string line;
    // A last line without LF is still returned.
    for (int c = Next(); c != EOF && c != '\n'; c = Next())
        if (c != '\r') line += static_cast<char>(c);
    return line;
}

}  // namespace platform
