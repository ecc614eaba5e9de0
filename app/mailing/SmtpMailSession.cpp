#include "app/mailing/SmtpMailSession.h"

#include "app/mailing/EnvelopeId.h"
#include "app/mailing/ListUnsubscribe.h"
#include "platform/MediaTypes.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>

using namespace platform;

namespace {

// The server's answer as the journal keeps it: "250 OK queued as 12345".
std::string ReplyLine(const TIdRFCReply& reply) {
    std::string line = reply.TextCode();
    for (int i = 0; i < reply.Text().Count(); ++i) line += " " + reply.Text()[i];
    return line;
}

// A Message-ID of its own for each message, kept so that the journal can
// name it and a report that returns it can be matched: the time in
// microseconds and 64 random bits, at the sender's domain.
std::string NewMessageId(const std::string& senderAddress) {
    static std::mt19937_64 random{std::random_device{}()};
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    const size_t at = senderAddress.rfind('@');
    const std::string domain = at == std::string::npos ? std::string("localhost") : senderAddress.substr(at + 1);
    char left[48];
    std::snprintf(left, sizeof left, "%llx.%016llx", static_cast<unsigned long long>(micros),
                  static_cast<unsigned long long>(random()));
    return "<" + std::string(left) + "@" + domain + ">";
}

constexpr auto kBytesShownEvery = std::chrono::milliseconds(250);
// A message's size as written: its text, every 57 bytes of the attachment
// as a line of 76 base64 characters, and room for the header lines.
constexpr int64_t kHeaderRoom = 2048;

int64_t EstimatedSize(const TOutgoingMessage& message) {
    int64_t size = static_cast<int64_t>(message.Subject.size() + message.Body.size()) + kHeaderRoom;
    std::vector<std::string> files = message.OwnAttachments;
    if (!message.Attachment.empty()) files.push_back(message.Attachment);
    for (const std::string& file : files) {
        std::error_code error;
        const auto bytes = static_cast<int64_t>(std::filesystem::file_size(file, error));
        if (!error) size += (bytes + 56) / 57 * 78;
    }
    return size;
}

// Reports the bytes of one message the server has taken while it is
// written, at most a few times a second: those handed to the connection
// less those the server's system has not acknowledged yet (collected, or in
// the socket's send queue), so the count never runs ahead of the server.
// The client's work events are restored when it ends.
class TByteReport {
public:
    TByteReport(TIdSMTP& smtp, const std::function<void(int64_t, int64_t)>& report, int64_t total) : smtp_(smtp) {
        if (!report) return;
        smtp_.OnWork = [this, report, total, last = std::chrono::steady_clock::time_point()](
                           TComponent*, TWorkMode mode, int count) mutable {
            const auto now = std::chrono::steady_clock::now();
            if (mode != wmWrite || now - last < kBytesShownEvery) return;
            last = now;
            report(Taken(static_cast<int64_t>(static_cast<unsigned>(count))), total);
        };
    }
    ~TByteReport() { smtp_.OnWork = nullptr; }
    TByteReport(const TByteReport&) = delete;
    TByteReport& operator=(const TByteReport&) = delete;

private:
    int64_t Taken(int64_t handed) const {
        const int64_t waiting = smtp_.UnacknowledgedBytes().value_or(smtp_.PendingOutput());
        return std::max<int64_t>(0, handed - waiting);
    }

    TIdSMTP& smtp_;
};

// Holds the question before a login without TLS for one delivery.
class TLoginInClearQuestion {
public:
    TLoginInClearQuestion(TIdSMTP& smtp, TSmtpMailSession& session) : smtp_(smtp) {
        smtp_.OnLoginInClear = [&session](TIdSMTP& client) { return session.MayLogInInClear(client); };
    }
    ~TLoginInClearQuestion() { smtp_.OnLoginInClear = nullptr; }
    TLoginInClearQuestion(const TLoginInClearQuestion&) = delete;
    TLoginInClearQuestion& operator=(const TLoginInClearQuestion&) = delete;

private:
    TIdSMTP& smtp_;
};

// Holds the hook before the final "." for one delivery.
class TEndOfDataHook {
public:
    TEndOfDataHook(TIdSMTP& smtp, const std::function<void()>& hook) : smtp_(smtp) { smtp_.OnBeforeEndOfData = hook; }
    ~TEndOfDataHook() { smtp_.OnBeforeEndOfData = nullptr; }
    TEndOfDataHook(const TEndOfDataHook&) = delete;
    TEndOfDataHook& operator=(const TEndOfDataHook&) = delete;

private:
    TIdSMTP& smtp_;
};

}  // namespace

TSmtpMailSession::TSmtpMailSession(TIdSMTP& smtp, TIdMessage& message, const TAccount& account,
                                   const TIdSMTPTimeouts& timeouts)
    : smtp_(smtp), message_(message), account_(account), server_(ParseServerLine(account.Server)),
      timeouts_(timeouts) {}

TSmtpMailSession::~TSmtpMailSession() = default;

std::string TSmtpMailSession::Deliver(const TOutgoingMessage& message, const TRecipientEntry& entry,
                                      const std::function<void()>& beforeEnd) {
    failure_ = {};
    try {
        PrepareMessage(message, entry);
        PrepareConnection();
        smtp_.SetEnvelopeId(EnvelopeId(MailingId, entry.Line));
    } catch (const std::exception& error) {
        failure_ = ReadSMTPFailure(error, ssNone);
        throw;
    }
    const TEndOfDataHook hook(smtp_, beforeEnd);
    const TLoginInClearQuestion question(smtp_, *this);
    const TByteReport bytes(smtp_, OnMessageBytes, EstimatedSize(message));
    try {
        smtp_.OpenConnection(IdTimeoutDefault);
        smtp_.DeliverMessage(message_);
    } catch (const std::exception& error) {
        // The client notes what failed in it; a refusal before its first
        // step is read here alike.
        failure_ = smtp_.LastFailure().Kind != fkNone
                       ? smtp_.LastFailure()
                       : ReadSMTPFailure(error, smtp_.Step(), smtp_.EndOfDataSent());
        // The delivery's error is the one to show; a failure of the QUIT
        // that follows it would only hide it.
        CloseQuietly();
        throw;
    }
    const std::string reply = ReplyLine(smtp_.LastReply());
    CloseQuietly();
    return reply;
}

std::string TSmtpMailSession::EnvelopeId(const std::string& mailingId, int line) {
    if (mailingId.empty()) return {};
    return ::EnvelopeId(mailingId, line);
}

// A server on this machine (the demo, tests) is not asked about; any other
// is asked once, and the answer holds for the whole session.
bool TSmtpMailSession::MayLogInInClear(TIdSMTP& client) {
    if (!OnLoginInClear || (TrustLoopback && client.PeerIsLoopback())) return true;
    if (!loginInClearAnswer_) loginInClearAnswer_ = OnLoginInClear(server_.Host);
    return *loginInClearAnswer_;
}

TSendErrorContext TSmtpMailSession::ErrorContext(const TRecipientEntry& entry) const {
    TSendErrorContext context;
    context.Host = server_.Host;
    context.Port = server_.Port;
    context.User = account_.User;
    context.Recipients = entry.AddressesText();
    context.Sender = account_.SenderAddress;
    return context;
}

// Fills the message for one entry. Whatever an earlier message left in it is
// replaced: the body, the recipients, and every attachment (removing one never
// deletes its file).
void TSmtpMailSession::PrepareMessage(const TOutgoingMessage& message, const TRecipientEntry& entry) {
    // The body as typed: a paragraph is one line of the message, however the
    // editor wraps it; a line break at the very end starts no empty line.
    message_.Body().SetText(message.Body);
    entry.AssignTo(message_.Recipients());
    message_.SetSubject(message.Subject);
    message_.SetMessageIdText(NewMessageId(account_.SenderAddress));
    message_.From().SetName(account_.SenderName);
    message_.From().SetAddress(account_.SenderAddress);
    // Every message of a mailing tells how to leave the list.
    message_.ExtraHeaders().SetHeader(kListUnsubscribeHeader, ListUnsubscribeValue(account_.SenderAddress));

    TIdMessageParts& parts = message_.Parts();
    for (int i = parts.Count() - 1; i >= 0; --i)
        if (dynamic_cast<TIdAttachment*>(parts.Items(i))) parts.Delete(i);
    std::vector<std::string> files;
    if (!message.Attachment.empty()) files.push_back(message.Attachment);
    files.insert(files.end(), message.OwnAttachments.begin(), message.OwnAttachments.end());
    for (const std::string& file : files) {
        auto* attachment = new TIdAttachment(&parts, file);
        attachment->SetContentType(MediaTypeOfFileName(file));
    }
}

void TSmtpMailSession::PrepareConnection() {
    smtp_.SetPort(server_.Port);
    smtp_.SetImplicitTLS(server_.ImplicitTLS);
    smtp_.SetPassword(account_.Password);
    smtp_.SetUsername(account_.User);
    smtp_.SetHost(server_.Host);
    smtp_.SetAuthenticationType(atLogin);
    smtp_.SetTimeouts(timeouts_);
}

// Closes the connection; a failure of the closing QUIT (a server that reset
// the connection after it accepted the message) is no failure of the message.
void TSmtpMailSession::CloseQuietly() {
    try {
        smtp_.CloseConnection();
    } catch (const Exception&) {
        // The connection is dropped either way; nothing is left to do with it.
    }
}
