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
class EInOutError : public Exception {
public:
    explicit EInOutError(int errorCode);
    int ErrorCode() const { return errorCode_; }

    // The fixed text of an I/O error number: 2 "File not found", ...
    static std::string TextOf(int errorCode);
    // Maps an errno value to the I/O error numbers of the class library.
    static int CodeOfErrno(int err);
    // Raises the error that matches the current errno.
    [[noreturn]] static void RaiseLastError();

private:
    int errorCode_;
};

class EConvertError : public Exception {
public:
    using Exception::Exception;
};

class EStreamError : public Exception {
public:
    using Exception::Exception;
};

class EFOpenError : public EStreamError {
public:
    using EStreamError::EStreamError;
};

class EFCreateError : public EStreamError {
public:
    using EStreamError::EStreamError;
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
