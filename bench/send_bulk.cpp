// The bulk send as the send command runs it, for the side-by-side comparison
// in compare_send.py: one TIdSMTP and one TIdMessage for the whole run, an
// anti-freeze present, the component settings of the main window, and per
// recipient the message filled anew, OpenConnection with TimeoutDefault,
// DeliverMessage and CloseConnection (also after a failure).
//
// Use:
//   send_bulk --port N --count N --body-file PATH [--attachment PATH]
//             [--host H] [--subject S] [--sender A] [--sender-name N]
//             [--user U] [--password P] [--full-tls-handshakes 1]
//   send_bulk --encode-only PATH      (the attachment's base64 encoding alone)
// A server that offers STARTTLS gets TLS (its certificate must be trusted:
// SSL_CERT_FILE names a file of trusted certificates); the session is
// resumed from one recipient to the next unless --full-tls-handshakes 1
// forgets it before every connect.
// Prints one line of JSON: messages, seconds from the first connect to the
// last close, messages per second, and the peak resident memory of this
// process in KiB; with --encode-only the seconds of the encoding.
//
// Recipient number i is "recipient<i>@example.com"; the body file's lines
// are the body editor's lines.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "coders/IdCoderMIME.h"
#include "coders/IdCoderUUE.h"
#include "coders/IdCoderXXE.h"
#include "message/IdGlobal.h"
#include "message/IdMessage.h"
#include "message/IdMessageCoder.h"
#include "message/IdMessageCoderMIME.h"
#include "platform/MessageProcessor.h"
#include "platform/SysUtils.h"
#include "platform/TStream.h"
#include "platform/TStrings.h"
#include "smtp/IdSMTP.h"
#include "transport/IdAntiFreeze.h"
#include "transport/IdTLSSession.h"

using namespace platform;

namespace {

constexpr int SubmissionPort = 587;

struct TSettings {
    std::string host = "127.0.0.1";
    int port = SubmissionPort;
    int count = 1;
    std::string bodyFile;
    std::string attachment;
    std::string subject = "Benchmark";
    std::string sender = "sender@example.com";
    std::string senderName = "Sender";
    std::string user = "user";
    std::string password = "password";
    std::string encodeOnly;
    bool fullTlsHandshakes = false;
};

[[noreturn]] void Usage(const std::string& problem) {
    std::fprintf(stderr, "send_bulk: %s\n", problem.c_str());
    std::exit(2);
}

TSettings ReadSettings(int argc, char** argv) {
    TSettings settings;
    std::map<std::string, std::string*> texts = {
        {"--host", &settings.host},         {"--body-file", &settings.bodyFile},
        {"--attachment", &settings.attachment}, {"--subject", &settings.subject},
        {"--sender", &settings.sender},     {"--sender-name", &settings.senderName},
        {"--user", &settings.user},         {"--password", &settings.password},
        {"--encode-only", &settings.encodeOnly},
    };
    for (int i = 1; i < argc; i += 2) {
        const std::string name = argv[i];
        if (i + 1 >= argc) Usage(name + " needs a value");
        const std::string value = argv[i + 1];
        if (name == "--port")
            settings.port = std::atoi(value.c_str());
        else if (name == "--count")
            settings.count = std::atoi(value.c_str());
        else if (name == "--full-tls-handshakes")
            settings.fullTlsHandshakes = value == "1";
        else if (texts.count(name))
            *texts[name] = value;
        else
            Usage("unknown option " + name);
    }
    if (settings.encodeOnly.empty() && settings.bodyFile.empty()) Usage("--body-file is required");
    return settings;
}

// The start-up of the program: its fixed tables, before any component.
void InitializeLibraryTables() {
    InitializeIdCoderMIME();
    InitializeIdCoderUUE();
    InitializeIdCoderXXE();
    InitializeIdGlobal();
}

// The highest resident memory of this process (not of its parent before the
// program started, which the resource usage counts in).
long PeakResidentKiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A destination that takes every byte and keeps none.
class TNullStream : public TStream {
public:
    int64_t Read(void*, int64_t) override { return 0; }
    int64_t Write(const void*, int64_t count) override { return count; }
    int64_t Seek(int64_t, TSeekOrigin) override { return 0; }
};

int EncodeOnly(const std::string& path) {
    TNullStream nowhere;
    TIdMessageEncoderMIME encoder;
    const auto started = std::chrono::steady_clock::now();
    encoder.EncodePartFromFile(path, nowhere);
    std::printf("{\"seconds\": %.6f}\n", SecondsSince(started));
    return 0;
}

int SendAll(const TSettings& settings) {
    TStringList body;
    std::ifstream file(settings.bodyFile, std::ios::binary);
    if (!file) Usage("cannot read " + settings.bodyFile);
    std::stringstream text;
    text << file.rdbuf();
    body.SetText(text.str());

    // The main window's components and their settings.
    TIdAntiFreeze antiFreeze;
    TIdMessage message;
    message.SetEncoding(meMIME);
    message.SetAttachmentEncoding("MIME");
    message.SetDeleteTempFiles(false);
    TIdSMTP smtp;
    smtp.SetMaxLineAction(maException);

    const auto started = std::chrono::steady_clock::now();
    int sent = 0;
    for (int i = 0; i < settings.count; ++i) {
        message.SetBody(body);
        message.Recipients().SetAddressesText("recipient" + IntToStr(i) + "@example.com");
        message.SetSubject(settings.subject);
        message.From().SetName(settings.senderName);
        message.From().SetAddress(settings.sender);
        smtp.SetPort(settings.port);
        smtp.SetPassword(settings.password);
        smtp.SetUsername(settings.user);
        smtp.SetHost(settings.host);
        for (int part = message.Parts().Count() - 1; part >= 0; --part)
            if (dynamic_cast<TIdAttachment*>(message.Parts().Items(part))) message.Parts().Delete(part);
        if (!settings.attachment.empty()) {
            auto* attachment = new TIdAttachment(&message.Parts(), settings.attachment);
            attachment->SetAttachmentName(ExtractFileName(settings.attachment));
            attachment->SetDeleteContentFile(false);
        }
        smtp.SetAuthenticationType(atLogin);
        if (settings.fullTlsHandshakes) TIdTLSSession::ForgetSessions();
        smtp.OpenConnection(IdTimeoutDefault);
        try {
            smtp.DeliverMessage(message);
        } catch (...) {
            smtp.CloseConnection();
            throw;
        }
        smtp.CloseConnection();
        ++sent;
        message.Body().Clear();
    }
    const double seconds = SecondsSince(started);
    std::printf("{\"messages\": %d, \"seconds\": %.6f, \"per_second\": %.3f, \"peak_rss_kib\": %ld}\n", sent, seconds,
                sent / seconds, PeakResidentKiB());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const TSettings settings = ReadSettings(argc, argv);
    MarkMainThread();
    InitializeLibraryTables();
    try {
        return settings.encodeOnly.empty() ? SendAll(settings) : EncodeOnly(settings.encodeOnly);
    } catch (const Exception& error) {
        std::fprintf(stderr, "send_bulk: %s\n", error.Message().c_str());
        return 1;
    }
}
