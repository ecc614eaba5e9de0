// Ordered lists of texts. TStrings is the interface every list offers (the
// window's memo and list box have their own storage); TStringList keeps its
// lines in memory.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/TPersistent.h"

namespace platform {

class TStrings : public TPersistent {
public:
    ~TStrings() override = default;

    virtual int Count() const = 0;
    virtual std::string Get(int index) const = 0;
    virtual void Put(int index, const std::string& text) = 0;
    virtual void Insert(int index, const std::string& text) = 0;
    virtual void Delete(int index) = 0;
    virtual void Clear() = 0;

    std::string operator[](int index) const { return Get(index); }
    std::string Strings(int index) const { return Get(index); }
    int Add(const std::string& text);
    void AddStrings(const TStrings& other);
    int IndexOf(const std::string& text) const;  // ASCII case ignored, -1 when absent

    // Every line followed by CR LF.
    std::string Text() const;
    // Splits at CR LF, LF or CR; a trailing break adds no empty line.
    void SetText(const std::string& text);

    // Items separated by commas; an item holding a blank, a control
    // character, a comma or a double quote is quoted ("" inside quotes).
    std::string CommaText() const;
    void SetCommaText(const std::string& text);

    // Reads a text file with the lines rules of TTextFile; writes Text().
    void LoadFromFile(const std::string& path);
    void SaveToFile(const std::string& path) const;

    void Assign(const TPersistent& source) override;
    std::string ClassName() const override { return "TStrings"; }
};

class TStringList : public TStrings {
public:
    TStringList() = default;
    TStringList(const TStringList& other) : TStrings(), lines_(other.lines_) {}
    TStringList& operator=(const TStringList& other) {
        lines_ = other.lines_;
        return *this;
    }

    int Count() const override { return static_cast<int>(lines_.size()); }
    std::string Get(int index) const override;
    void Put(int index, const std::string& text) override;
    void Insert(int index, const std::string& text) override;
    void Delete(int index) override;
    void Clear() override { lines_.clear(); }
    std::string ClassName() const override { return "TStringList"; }

    const std::vector<std::string>& Lines() const { return lines_; }

private:
    void CheckIndex(int index, int limit) const;
    std::vector<std::string> lines_;
};

}  // namespace platform
