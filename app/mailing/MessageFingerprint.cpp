/*
 * Computes hexadecimal SHA-256 digests that identify a message with its list, or a single file.
 * Both public functions feed a TDigest and end with one Hex call; AddFile streams a file into it
 * in blocks and hands control to the turn callback between them. The order and form of what is fed
 * in are part of the identity: changing them would make earlier journals unfindable.
 */
#include "app/mailing/MessageFingerprint.h"

#include <openssl/evp.h>

#include <chrono>
#include <memory>

#include "platform/SysUtils.h"
#include "platform/TStream.h"

using namespace platform;

namespace {

constexpr int64_t kReadBlock = 65536;
constexpr auto kTurnEvery = std::chrono::milliseconds(40);

class TDigest {
public:
    TDigest() : context_(EVP_MD_CTX_new(), &EVP_MD_CTX_free) {
        if (!context_ || EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr) != 1)
            throw Exception("Nie można obliczyć odcisku wiadomości: biblioteka szyfrująca nie działa.");
    }
    void Add(const void* bytes, size_t count) { EVP_DigestUpdate(context_.get(), bytes, count); }
    // A text and its length, so that no two lists of texts give the same bytes.
    void AddText(const std::string& text) {
        // "ab" and "c" enter as "2:ab1:c", while "a" and "bc" enter as "1:a2:bc", so the boundary
        // between texts counts.
        const std::string length = IntToStr(static_cast<int>(text.size())) + ":";
        Add(length.data(), length.size());
        Add(text.data(), text.size());
    }
    // Finishes the digest, so call it once and add nothing afterwards.
    std::string Hex() {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int size = 0;
        EVP_DigestFinal_ex(context_.get(), digest, &size);
        static const char digits[] = "0123456789abcdef";
        std::string hex;
        for (unsigned int i = 0; i < size; ++i) {
            // High half first: the byte 0xA7 becomes "a7".
            hex += digits[digest[i] >> 4];
            hex += digits[digest[i] & 15];
        }
        return hex;
    }

private:
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context_;
};

// Adds a file's bytes, read block by block.
void AddFile(TDigest& digest, const std::string& path, const std::function<void()>& turn) {
    TFileStream file(path, fmOpenRead | fmShareDenyWrite);
    std::string block(static_cast<size_t>(kReadBlock), '\0');
    auto lastTurn = std::chrono::steady_clock::now();
    for (int64_t got; (got = file.Read(block.data(), kReadBlock)) > 0;) {
        digest.Add(block.data(), static_cast<size_t>(got));
        // The clock is looked at only between blocks and restarts after turn returns, so time
        // spent in the callback does not count towards the next wait.
        if (turn && std::chrono::steady_clock::now() - lastTurn >= kTurnEvery) {
            turn();
            lastTurn = std::chrono::steady_clock::now();
        }
    }
}

}  // namespace

std::string FileFingerprint(const std::string& path, const std::function<void()>& turn) {
    TDigest digest;
    AddFile(digest, path, turn);
    return digest.Hex();
}

std::string MessageFingerprint(const std::string& subject, const std::vector<std::string>& bodyLines,
                               const std::string& attachmentPath, const std::vector<std::string>& entries,
                               const std::function<void()>& turn) {
    TDigest digest;
    digest.AddText(subject);
    // The count fixes where the body ends, so a last body line cannot pass for what follows it.
    digest.AddText(IntToStr(static_cast<int>(bodyLines.size())));
    for (const std::string& line : bodyLines) digest.AddText(line);
    // Only the presence of an attachment is noted, not its path, so a renamed file keeps the
    // fingerprint.
    digest.AddText(attachmentPath.empty() ? "no attachment" : "attachment");
    if (!attachmentPath.empty()) AddFile(digest, attachmentPath, turn);
    digest.AddText(IntToStr(static_cast<int>(entries.size())));
    for (const std::string& entry : entries) digest.AddText(entry);
    return digest.Hex();
}
