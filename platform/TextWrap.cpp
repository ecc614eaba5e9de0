#include "platform/TextWrap.h"

namespace platform {

namespace {

// The length in bytes of the UTF-8 character that starts at pos (a stray
// continuation byte counts as a character of its own).
size_t CharacterLength(const std::string& text, size_t pos) {
    size_t end = pos + 1;
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
    return end - pos;
}

class TLineBreaker {
public:
    TLineBreaker(int width, const TTextWidth& widthOf, std::vector<std::string>& lines)
        : width_(width), widthOf_(widthOf), lines_(lines) {}

    // One line of the text, without its line break.
    void Paragraph(const std::string& paragraph) {
        size_t pos = 0;
        while (pos < paragraph.size()) {
            const size_t wordStart = paragraph.find_first_not_of(' ', pos);
            if (wordStart == std::string::npos) {
                // Blanks at the end of a line: kept while they fit.
                AddBlanks(paragraph.substr(pos));
                break;
            }
            size_t wordEnd = paragraph.find(' ', wordStart);
            if (wordEnd == std::string::npos) wordEnd = paragraph.size();
            AddWord(paragraph.substr(pos, wordStart - pos), paragraph.substr(wordStart, wordEnd - wordStart));
            pos = wordEnd;
        }
        lines_.push_back(line_);
        line_.clear();
    }

private:
    bool Fits(const std::string& text) const { return widthOf_(text) <= width_; }

    void AddBlanks(const std::string& blanks) {
        if (Fits(line_ + blanks)) line_ += blanks;
    }

    void AddWord(const std::string& gap, const std::string& word) {
        if (Fits(line_ + gap + word)) {
            line_ += gap + word;
            return;
        }
        // The blanks before a word that goes to the next line are dropped.
        if (!line_.empty()) {
            lines_.push_back(line_);
            line_.clear();
        }
        if (Fits(word)) {
            line_ = word;
            return;
        }
        BreakWord(word);
    }

    // A word too wide for a line of its own: as many characters on each
    // line as fit, at least one.
    void BreakWord(const std::string& word) {
        size_t pos = 0;
        while (pos < word.size()) {
            const size_t length = CharacterLength(word, pos);
            const std::string character = word.substr(pos, length);
            if (!line_.empty() && !Fits(line_ + character)) {
                lines_.push_back(line_);
                line_.clear();
            }
            line_ += character;
            pos += length;
        }
    }

    int width_;
    const TTextWidth& widthOf_;
    std::vector<std::string>& lines_;
    std::string line_;
};

}  // namespace

std::vector<std::string> WrapText(const std::string& text, int width, const TTextWidth& widthOf) {
    std::vector<std::string> lines;
    TLineBreaker breaker(width, widthOf, lines);
    size_t start = 0;
    for (;;) {
        const size_t end = text.find('\n', start);
        breaker.Paragraph(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

}  // namespace platform
