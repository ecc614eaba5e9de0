/*
 * Reads a stored message and decides whether it is a delivery status report, an automatic reply or
 * neither. ReadDeliveryReport parses the message, then sorts its parts by media type: status parts
 * go through FieldBlocks into recipients, returned messages or headers yield their Message-ID, and
 * other text parts are gathered in Text. The kind is settled last, because a status part found on
 * the way also makes a report. Mentions later searches the gathered Text, so it depends on what
 * was collected here.
 */
#include "message/IdDeliveryReport.h"

#include <algorithm>
#include <memory>

#include "coders/IdCoderXText.h"
#include "message/IdGlobal.h"
#include "message/IdMessage.h"
#include "message/IdStoredMessage.h"
#include "platform/SysUtils.h"

using namespace platform;

namespace {

// The media type of a Content-Type value, lower case, without parameters.
std::string MediaType(const std::string& contentType) {
    return LowerCase(Trim(contentType.substr(0, contentType.find(';'))));
}

// "rfc822; jan@example.com" → "jan@example.com"; angle brackets dropped.
std::string AddressOfField(const std::string& value) {
    const size_t semicolon = value.find(';');
    std::string address = Trim(semicolon == std::string::npos ? value : value.substr(semicolon + 1));
    // Brackets go only as a pair, and the size test keeps a lone "<" from being treated as one.
    if (address.size() >= 2 && address.front() == '<' && address.back() == '>') {
        address = address.substr(1, address.size() - 2);
    }
    return DecodeXText(address);
}

TIdReportAction ActionOf(const std::string& value) {
    // Cuts off a comment or parameter after the word, so "Failed (bad address)" is read as
    // "failed".
    const std::string action = LowerCase(Trim(value.substr(0, value.find_first_of(" (;"))));
    if (action == "failed") return raFailed;
    if (action == "delayed") return raDelayed;
    if (action == "delivered") return raDelivered;
    if (action == "relayed") return raRelayed;
    if (action == "expanded") return raExpanded;
    return raUnknown;
}

// The first bytes of a stream, up to limit.
std::string Beginning(TStream& stream, size_t limit) {
    std::string text(limit, '\0');
    stream.Seek(0, soBeginning);
    // Read may deliver less than the limit, or a negative count on failure; the text shrinks to
    // what arrived, or to nothing.
    text.resize(static_cast<size_t>(std::max<int64_t>(0, stream.Read(text.data(), static_cast<int64_t>(limit)))));
    return text;
}

std::string Beginning(const std::string& path, size_t limit) {
    TFileStream file(path, fmOpenRead | fmShareDenyWrite);
    return Beginning(file, limit);
}

// Text split in blocks of header-like fields at its empty lines.
std::vector<std::unique_ptr<TIdHeaderList>> FieldBlocks(const std::string& text) {
    std::vector<std::unique_ptr<TIdHeaderList>> blocks;
    std::unique_ptr<TIdHeaderList> block;
    size_t start = 0;
    // The test includes the end of the text: after a final line feed one more empty line is seen,
    // which closes the last block. Setting start past the size then ends the loop.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (Trim(line).empty()) {
            // Moving the pointer out leaves block null, so several empty lines in a row add
            // nothing. Every block returned therefore holds at least one line, and callers need
            // only check that the list is not empty.
            if (block) blocks.push_back(std::move(block));
        } else {
            if (!block) block = std::make_unique<TIdHeaderList>();
            block->Add(line);
        }
        start = end + 1;
    }
    if (block) blocks.push_back(std::move(block));
    return blocks;
}

// The first enhanced status code in a diagnostic text of the same class as
// a bare "X.0.0" status; the status itself otherwise.
std::string DetailedStatusOf(const std::string& status, const std::string& diagnostic) {
    // Only a bare status such as "5.0.0" is worth refining; an empty or already specific one is
    // returned as it is.
    if (status.size() != 5 || status.compare(1, 4, ".0.0") != 0) return status;
    size_t start = 0;
    while (start < diagnostic.size()) {
        const size_t end = std::min(diagnostic.find_first_of(" ;:", start), diagnostic.size());
        const std::string code = StatusCodeOf(diagnostic.substr(start, end - start));
        // For "5.0.0" and "smtp; 550 5.1.1 User unknown" the pieces "smtp", "" and "550" are no
        // codes, and "5.1.1" is taken. A "4.2.2" would be passed over, as its class differs.
        if (!code.empty() && code[0] == status[0]) return code;
        start = end + 1;
    }
    return status;
}

void TakeStatusFields(const std::string& text, TIdDeliveryReport& report) {
    std::vector<std::unique_ptr<TIdHeaderList>> blocks = FieldBlocks(text);
    if (blocks.empty()) return;
    // The first block is about the message; each after it about one recipient.
    report.EnvelopeId = DecodeXText(Trim(blocks[0]->HeaderValue("Original-Envelope-Id")));
    report.ReportingMta = AddressOfField(blocks[0]->HeaderValue("Reporting-MTA"));
    for (size_t i = 1; i < blocks.size(); ++i) {
        const TIdHeaderList& fields = *blocks[i];
        TIdReportRecipient recipient;
        recipient.FinalRecipient = AddressOfField(fields.HeaderValue("Final-Recipient"));
        recipient.OriginalRecipient = AddressOfField(fields.HeaderValue("Original-Recipient"));
        recipient.Action = ActionOf(fields.HeaderValue("Action"));
        recipient.Status = StatusCodeOf(fields.HeaderValue("Status"));
        recipient.DiagnosticCode = Trim(fields.HeaderValue("Diagnostic-Code"));
        // Needs Status and DiagnosticCode, so both must be filled before it.
        recipient.DetailedStatus = DetailedStatusOf(recipient.Status, recipient.DiagnosticCode);
        // A block that names no recipient in either field is dropped, whatever its action or
        // status says.
        if (!recipient.FinalRecipient.empty() || !recipient.OriginalRecipient.empty()) {
            report.Recipients.push_back(recipient);
        }
    }
}

// The Message-ID of a returned message or header block.
std::string MessageIdOfHeader(const std::string& text) {
    // The cut merely spares parsing the body, since the answer comes from the first block. When
    // neither form of empty line is found, end is npos and the whole text is used.
    const size_t end = text.find("\n\n") == std::string::npos ? text.find("\r\n\r\n") : text.find("\n\n");
    const std::vector<std::unique_ptr<TIdHeaderList>> blocks = FieldBlocks(text.substr(0, end));
    return blocks.empty() ? std::string() : Trim(blocks[0]->HeaderValue("Message-ID"));
}

void AppendText(std::string& text, const std::string& more) {
    // Also protects the subtraction below, which is unsigned and would wrap if the text were
    // already over the limit.
    if (text.size() >= TIdDeliveryReport::kMaxPlainText) return;
    text += more.substr(0, TIdDeliveryReport::kMaxPlainText - text.size());
}

bool IsMailSystem(const std::string& from) {
    const std::string lower = LowerCase(from);
    return lower.find("mailer-daemon") != std::string::npos || lower.find("postmaster") != std::string::npos;
}

}  // namespace

std::string StatusCodeOf(const std::string& value) {
    const std::string trimmed = Trim(value);
    const std::string code = trimmed.substr(0, trimmed.find_first_of(" ("));
    // class "." subject "." detail: one of 2, 4, 5, then one to three digits twice.
    if (code.size() < 5 || (code[0] != '2' && code[0] != '4' && code[0] != '5') || code[1] != '.') return {};
    size_t at = 2;
    // In "5.1.10" the first pass reads the digit at 2, steps over the dot and leaves at on 4; the
    // second ends at 6, the size, so the code is accepted. An empty group, as in "5..10", or one
    // of four digits is refused.
    for (int part = 0; part < 2; ++part) {
        const size_t digits = code.find_first_not_of("0123456789", at);
        const size_t end = digits == std::string::npos ? code.size() : digits;
        if (end == at || end - at > 3) return {};
        at = end;
        if (part == 0) {
            if (at >= code.size() || code[at] != '.') return {};
            ++at;
        }
    }
    return at == code.size() ? code : std::string();
}

bool IsAutoReply(const TIdHeaderList& header) {
    const std::string autoSubmitted = LowerCase(Trim(header.HeaderValue("Auto-Submitted")));
    // Bounces carry Auto-Submitted as well, so a sender that looks like a mail system is not taken
    // for a person's auto-reply on this header. The tests below still apply to it.
    if (!autoSubmitted.empty() && autoSubmitted != "no" && !IsMailSystem(header.HeaderValue("From"))) return true;
    if (!header.HeaderValue("X-Autoreply").empty() || !header.HeaderValue("X-Autorespond").empty()) return true;
    if (SameText(Trim(header.HeaderValue("Precedence")), "auto_reply")) return true;
    const std::string subject = LowerCase(Trim(header.HeaderValue("Subject")));
    for (const char* start : {"out of office", "auto:", "automatic reply", "autoreply", "auto-reply"}) {
        if (StartsText(subject, start)) return true;
    }
    return false;
}

bool TIdDeliveryReport::Mentions(const std::string& messageId, const std::string& address) const {
    // An empty string is found in any text, so without this test a missing id or address would
    // count as mentioned.
    if (messageId.empty() || address.empty()) return false;
    // Covers the collected text parts alone, up to kMaxPlainText; an id that stands only in the
    // returned message or in a status part is not found here.
    const std::string text = LowerCase(Text);
    return text.find(LowerCase(messageId)) != std::string::npos && text.find(LowerCase(address)) != std::string::npos;
}

TIdDeliveryReport ReadDeliveryReport(TStream& stored) {
    TIdDeliveryReport report;
    TIdMessage message;
    // Attachment contents are read from their files further down, so message has to stay alive
    // until the loop is done.
    message.SetDeleteTempFiles(true);
    ReadStoredMessage(stored, message);
    const bool reportType = MediaType(message.ContentType()) == "multipart/report" &&
                            LowerCase(HeaderParameterValue(message.ContentType(), "report-type")) == "delivery-status";
    bool statusFound = false;
    for (int i = 0; i < message.Parts().Count(); ++i) {
        TIdMessagePart& part = *message.Parts().Items(i);
        const std::string type = MediaType(part.ContentType());
        const auto* text = dynamic_cast<TIdText*>(&part);
        const auto* file = dynamic_cast<TIdAttachment*>(&part);
        std::string content;
        if (text) content = text->TextLines().Text();
        if (type == "message/delivery-status" || type == "message/global-delivery-status") {
            // The part may have been stored as text or as a file; for a file only the first
            // kMaxStatusBytes are read, so recipients beyond them are not seen.
            if (file) content = Beginning(file->ContentFilePath(), TIdDeliveryReport::kMaxStatusBytes);
            TakeStatusFields(content, report);
            statusFound = true;
        } else if (type == "message/rfc822" || type == "message/global" || type == "text/rfc822-headers" ||
                   type == "message/global-headers") {
            if (file) content = Beginning(file->ContentFilePath(), TIdDeliveryReport::kMaxStatusBytes);
            // The last such part wins, even when it has no Message-ID and so empties the value
            // found before.
            report.ReturnedMessageId = MessageIdOfHeader(content);
        } else if (text) {
            AppendText(report.Text, content);
        }
    }
    // A message without parts keeps its text in the body, which the loop never visits.
    if (message.Parts().Count() == 0) AppendText(report.Text, message.Body().Text());
    // Delivery status goes first, because such a report may also carry the headers of an automatic
    // reply. The report type alone is enough, so a report of this kind can have no recipients.
    if (reportType || statusFound) report.Kind = rkDeliveryStatus;
    else if (IsAutoReply(message.HeaderLines())) report.Kind = rkAutoReply;
    return report;
}
