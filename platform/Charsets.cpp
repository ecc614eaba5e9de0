#include "platform/Charsets.h"

#include <iconv.h>

#include <cerrno>

namespace platform {

namespace {

// One conversion descriptor, closed on every way out.
class Converter {
public:
    Converter(const std::string& from, const std::string& to) : cd_(::iconv_open(to.c_str(), from.c_str())) {}
    ~Converter() {
        if (Valid()) ::iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool Valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Converts text; an invalid or incomplete sequence is copied byte by
    // byte when keepInvalid, else conversion stops with false.
    bool Convert(const std::string& text, std::string& out, bool keepInvalid) {
        char* in = const_cast<char*>(text.data());
        size_t inLeft = text.size();
        char buffer[4096];
        while (inLeft > 0) {
            char* outPtr = buffer;
            size_t outLeft = sizeof buffer;
            const size_t done = ::iconv(cd_, &in, &inLeft, &outPtr, &outLeft);
            const int error = errno;
            out.append(buffer, static_cast<size_t>(outPtr - buffer));
            if (done != static_cast<size_t>(-1) || error == E2BIG) continue;
            if (!keepInvalid) return false;
            out += *in;  // an invalid or incomplete sequence: keep its first byte as it is
            ++in;
            --inLeft;
            ::iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        }
        char* outPtr = buffer;  // the closing shift sequence, if the charset has one
        size_t outLeft = sizeof buffer;
        ::iconv(cd_, nullptr, nullptr, &outPtr, &outLeft);
        out.append(buffer, static_cast<size_t>(outPtr - buffer));
        return true;
    }

private:
    iconv_t cd_;
};

}  // namespace

bool ConvertToUtf8(const std::string& charset, const std::string& text, std::string& result) {
    Converter converter(charset, "UTF-8");
    if (!converter.Valid()) return false;
    std::string out;
    converter.Convert(text, out, true);
    result = std::move(out);
    return true;
}

bool ConvertCharset(const std::string& from, const std::string& to, const std::string& text, std::string& result) {
    Converter converter(from, to);
    if (!converter.Valid()) return false;
    std::string out;
    if (!converter.Convert(text, out, false)) return false;
    result = std::move(out);
    return true;
}

}  // namespace platform
