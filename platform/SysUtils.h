// The class library's root error classes and the small text routines every
// layer of Kurendo uses. Texts are byte strings (UTF-8 on this platform);
// positions in the routines below count from 0.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace platform {

// Root of every error the system raises: a message text and nothing else.
class Exception : public std::exception {
public:
    explicit Exception(std::string message) : message_(std::move(message)) {}
    const std::string& Message() const { return message_; }
    void SetMessage(std::string message) { message_ = std::move(message); }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

// A file operation failed; the text is the fixed one of the I/O error number.
// The file's name, when the operation had one, is kept beside the text for
// whoever explains the failure to the user.
class EInOutError : public Exception {
public:
    explicit EInOutError(int errorCode, std::string fileName = {});
    int ErrorCode() const { return errorCode_; }
    const std::string& FileName() const { return fileName_; }

    // The fixed text of an I/O error number: 2 "File not found", ...
    static std::string TextOf(int errorCode);
    // Maps an errno value to the I/O error numbers of the class library.
    static int CodeOfErrno(int err);
    // Raises the error that matches the current errno (for fileName, if given).
    [[noreturn]] static void RaiseLastError(const std::string& fileName = {});

private:
    int errorCode_;
    std::string fileName_;
};

class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// A stream failed. A file's failure keeps the file's name and the system's
// error number (errno; 0 when there is none) beside its text.
class EStreamError : public Exception {
public:
    using Exception::Exception;
    EStreamError(std::string message, std::string fileName, int systemError)
        : Exception(std::move(message)), fileName_(std::move(fileName)), systemError_(systemError) {}
    const std::string& FileName() const { return fileName_; }
    int SystemError() const { return systemError_; }

private:
    std::string fileName_;
    int systemError_ = 0;
};

// "Cannot open file "<path>". <the system's message>"
class EFOpenError : public EStreamError {
public:
    using EStreamError::EStreamError;
    EFOpenError(const std::string& path, int systemError);
};

// "Cannot create file "<path>". <the system's message>"
class EFCreateError : public EStreamError {
public:
    using EStreamError::EStreamError;
    EFCreateError(const std::string& path, int systemError);
};

class EReadError : public EStreamError {
public:
    using EStreamError::EStreamError;
};

class EWriteError : public EStreamError {
public:
    using EStreamError::EStreamError;
};

class EListError : public Exception {
public:
    using Exception::Exception;
};

// printf-like formatting into a std::string.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Trimming removes bytes 0..32.
std::string Trim(std::string_view text);
std::string TrimLeft(std::string_view text);
std::string TrimRight(std::string_view text);

// ASCII-only case mapping and comparison.
std::string UpperCase(std::string_view text);
std::string LowerCase(std::string_view text);
bool SameText(std::string_view a, std::string_view b);
// The text begins with start, letter case aside (ASCII).
bool StartsText(std::string_view text, std::string_view start);
int CompareText(std::string_view a, std::string_view b);

std::string IntToStr(int64_t value);
// Raises EConvertError "'<text>' is not a valid integer value" when text is no integer.
int StrToInt(std::string_view text);
int StrToIntDef(std::string_view text, int fallback);
bool TryStrToInt(std::string_view text, int& value);

// The file-name part of a path: the text after the last '/' (the only
// folder separator; a backslash or a colon belongs to the name).
std::string ExtractFileName(std::string_view path);
// The folder part of a path, ending with its delimiter.
std::string ExtractFilePath(std::string_view path);
std::string IncludeTrailingPathDelimiter(std::string_view path);

bool FileExists(const std::string& path);
// Deletes a file; false when it could not be deleted.
bool DeleteFile(const std::string& path);

}  // namespace platform
