/*
 * Builds an artificial mailbox for measuring the bounce scan: many ordinary messages with delivery
 * reports spread evenly among them, and the mailing those reports are about. Reports are made from
 * the test fixtures by putting an entry's address, Message-ID and envelope id in place of the
 * fixture's own; ordinary mail is put together from random words, names and headers. All chance
 * comes from one generator with a fixed seed, so repeated runs of one build get the same mailbox.
 * WriteJournal then records the same entries as sent, under the same fingerprint and numbers, so
 * that the reports can be matched with them.
 */
#include "bench/BounceMailbox.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "app/mailing/EnvelopeId.h"
#include "app/mailing/SendJournal.h"

namespace {

// Changing the seed changes all generated mail, and with it the sizes, so figures measured before
// and after would not be about the same mailbox.
constexpr unsigned kSeed = 20261218;
// The mailing is the same for every mailbox size, so that what the scan
// holds of it (the journal's entries) does not move the memory figures.
constexpr size_t kMailingEntries = 5000;
// The remainders in Ordinary decide which messages these are: attachments come with numbers 3, 13,
// 23 and so on, automatic replies with 7, 257, 507. An automatic reply's number always ends in 7,
// so it never carries an attachment.
constexpr size_t kAttachmentEvery = 10;
constexpr size_t kAutoReplyEvery = 250;
constexpr size_t kBase64Line = 76;

// The fixtures: "<mta>-<recipient>-<dsn|plain>.eml" (see tests/data/reports/README.md).
struct TFixture {
    const char* mta;
    const char* recipient;
    const char* kind;
};
// Each pairing of two mail servers, three recipients and two kinds occurs once. Every third
// fixture is "opozniony", so any run of three reports in a row holds one delay: 100 reports hold
// 33.
constexpr std::array<TFixture, 12> kFixtures = {{
    {"postfix", "nieznany", "dsn"}, {"exim", "pelny", "plain"},     {"postfix", "opozniony", "dsn"},
    {"exim", "nieznany", "dsn"},    {"postfix", "pelny", "plain"},  {"exim", "opozniony", "plain"},
    {"postfix", "nieznany", "plain"}, {"exim", "pelny", "dsn"},     {"postfix", "opozniony", "plain"},
    {"exim", "nieznany", "plain"},  {"postfix", "pelny", "dsn"},    {"exim", "opozniony", "dsn"},
}};

const std::array<const char*, 12> kNames = {"Jan Kowalski",    "Anna Nowak",     "Piotr Wiśniewski",
                                            "Katarzyna Wójcik", "Tomasz Kamiński", "Magdalena Lewandowska",
                                            "Marek Zieliński", "Agnieszka Szymańska", "Paweł Woźniak",
                                            "Ewa Dąbrowska",   "Michał Kozłowski", "Joanna Jankowska"};
const std::array<const char*, 8> kDomains = {"example.pl",  "example.com", "odbiorca.test", "firma.example",
                                             "sklep.example", "biuro.example", "poczta.example", "szkola.example"};
const std::array<const char*, 24> kWords = {
    "oferta",  "zamówienie", "termin",  "dostawa",   "faktura", "spotkanie", "projekt", "umowa",
    "cena",    "rabat",      "klient",  "płatność",  "kontakt", "produkt",   "jutro",   "dziś",
    "proszę",  "dziękuję",   "pozdrawiam", "zespół", "szkolenie", "raport",  "wysyłka", "magazyn"};

std::string FixtureText(const TFixture& fixture) {
    const std::string path = std::string(KURENDO_TEST_DATA) + "/reports/" + fixture.mta + "-" + fixture.recipient +
                             "-" + fixture.kind + ".eml";
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    // A file that could not be opened has its fail state set, so a missing fixture stops the run
    // here instead of giving reports without text.
    if (!file) throw std::runtime_error("cannot read " + path);
    return text.str();
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    // The search goes on behind the inserted text, so a replacement that contains the searched
    // text is not replaced again. The searched text must not be empty: it would be found at each
    // position and the loop would not end.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// A report of the fixture's kind, about the entry.
std::string ReportFor(const TFixture& fixture, const std::string& fixtureText, const TBounceMailbox::TEntry& entry,
                      const std::string& envelopeId) {
    std::string text = fixtureText;
    const std::string recipient = fixture.recipient;
    // The angle brackets are part of the searched text because the entry's MessageId brings its
    // own.
    ReplaceAll(text, "<" + std::string(fixture.mta) + "-" + recipient + "." + fixture.kind + "@kurendo.test>",
               entry.MessageId);
    ReplaceAll(text, "kurendo-" + recipient + "-dsn", envelopeId);
    // The fixtures may name the recipient in either of two domains; both become the entry's
    // address, so the report speaks of one recipient. A form that a fixture lacks is simply not
    // found.
    ReplaceAll(text, recipient + "@kurendo.test", entry.Address);
    ReplaceAll(text, recipient + "@odbiorca.test", entry.Address);
    return text;
}

// The text as a header field carries it: as it is in ASCII, else as one
// encoded word (quoted-printable form) as mail programs write it.
std::string EncodedWord(const std::string& text) {
    // The parameter is an unsigned char so that bytes of Polish letters count as 0x80 and more; as
    // a signed char they would be negative and pass for ASCII.
    if (std::all_of(text.begin(), text.end(), [](unsigned char c) { return c < 0x80; })) return text;
    static const char* hex = "0123456789ABCDEF";
    std::string word = "=?UTF-8?Q?";
    for (const unsigned char c : text) {
        // A blank is written as "_", so a real "_" must be coded, as must "=" and "?", which have
        // a meaning in the encoded word. "Wójcik" becomes "W=C3=B3jcik" between the opening and
        // closing marks.
        if (c == ' ') word += '_';
        else if (c < 0x80 && c != '=' && c != '?' && c != '_') word += static_cast<char>(c);
        else word += std::string("=") + hex[c >> 4] + hex[c & 15];
    }
    return word + "?=";
}

// Sizes with CR LF line ends, as the server sends a message stored with LF.
uint64_t WireSize(const std::string& text, size_t length) {
    // Each LF among the first length bytes counts twice, for the CR it gains on the wire: "a", LF,
    // LF is 3 bytes here and 5 as sent. The length must not exceed the text's size.
    return length + static_cast<uint64_t>(std::count(text.begin(), text.begin() + static_cast<long>(length), '\n'));
}
uint64_t HeaderWireSize(const std::string& text) {
    // The blank line counts as part of the header, hence the 2. "A: b", an empty line and "x" give
    // 6 bytes up to the body and 8 on the wire. A text without a blank line is all header.
    const size_t blank = text.find("\n\n");
    return WireSize(text, blank == std::string::npos ? text.size() : blank + 2);
}

std::string RfcDate(std::time_t when) {
    std::tm utc{};
    gmtime_r(&when, &utc);
    char text[64];
    // The day and month names follow the program's locale; mail needs the English ones, which the
    // default "C" locale gives. The fixed +0000 is right because gmtime_r fills in UTC.
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S +0000", &utc);
    return text;
}

class TMailMaker {
public:
    explicit TMailMaker(std::time_t arrived) : random_(kSeed), date_(RfcDate(arrived)) {
        // Base64 lines an attachment takes its text from: the content is no
        // matter, its shape is.
        const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        // Drawing 4096 lines once lets an attachment cost one draw per line instead of 76. These
        // draws come before all others, so another pool size would change everything generated
        // later.
        for (size_t i = 0; i < 4096; ++i) {
            std::string line;
            for (size_t j = 0; j < kBase64Line; ++j) line += alphabet[Below(alphabet.size())];
            base64Lines_.push_back(line);
        }
    }

    // The limit must be at least 1; with 0 the subtraction would wrap round to the largest size_t.
    size_t Below(size_t limit) { return std::uniform_int_distribution<size_t>(0, limit - 1)(random_); }

    std::string Hex(size_t digits) {
        static const char* hex = "0123456789abcdef";
        std::string text;
        for (size_t i = 0; i < digits; ++i) text += hex[Below(16)];
        return text;
    }

    std::string Base64(size_t characters) {
        std::string text;
        while (text.size() < characters) text += base64Lines_[Below(base64Lines_.size())];
        return text.substr(0, characters);
    }

    std::string Words(size_t count) {
        std::string text;
        for (size_t i = 0; i < count; ++i) {
            text += kWords[Below(kWords.size())];
            // Each twelfth word ends a line, so 100 words make eight full lines and a ninth of
            // four.
            text += (i + 1) % 12 == 0 ? ".\n" : " ";
        }
        return text + "\n";
    }

    // Ordinary mail: the trace and signature headers a provider adds, then
    // the author's; a text and an HTML version, sometimes an attachment.
    std::string Ordinary(size_t number) {
        const std::string domain = kDomains[Below(kDomains.size())];
        const std::string name = kNames[Below(kNames.size())];
        const std::string from = "nadawca" + std::to_string(Below(500)) + "@" + domain;
        const bool newsletter = number % 4 == 1;
        const bool attachment = number % kAttachmentEvery == 3;
        const bool autoReply = number % kAutoReplyEvery == 7;
        const std::string boundary = "b1_" + Hex(24);
        std::string subject;
        // The tests overlap, so their order decides: number 257 is both an automatic reply and a
        // newsletter, and it gets the reply's subject but the headers of both.
        if (autoReply) subject = "Automatic reply: " + EncodedWord("Oferta na " + std::string(kWords[Below(kWords.size())]));
        else if (newsletter) subject = "Newsletter nr " + std::to_string(number) + ": nowości w ofercie";
        else if (number % 4 == 2) subject = "=?UTF-8?Q?Zam=C3=B3wienie_nr_" + std::to_string(number) + "?=";
        else if (number % 4 == 3) subject = "Faktura FV/2026/12/" + std::to_string(number);
        else subject = "Re: " + EncodedWord("Oferta na " + std::string(kWords[Below(kWords.size())]));

        std::string text = "Return-Path: <" + from + ">\n"
                           "Delivered-To: nadawca@kurendo.test\n"
                           "Received: from mx" + std::to_string(Below(9)) + "." + domain + " (mx." + domain +
                           " [192.0.2." + std::to_string(1 + Below(250)) + "])\n"
                           "\tby mx.kurendo.test (Postfix) with ESMTPS id " + Hex(11) + "\n"
                           "\tfor <nadawca@kurendo.test>; " + date_ + "\n"
                           "Received: by smtp." + domain + " with SMTP id " + Hex(16) + "\n"
                           "\tfor <nadawca@kurendo.test>; " + date_ + "\n"
                           "DKIM-Signature: v=1; a=rsa-sha256; c=relaxed/relaxed; d=" + domain + "; s=sel1;\n"
                           "\th=from:to:subject:date:message-id:mime-version:content-type;\n"
                           "\tbh=" + Base64(43) + "=;\n"
                           "\tb=" + Base64(70) + "\n\t " + Base64(70) + "\n\t " + Base64(70) + "\n\t " +
                           Base64(70) + "\n\t " + Base64(64) + "\n"
                           "From: " + EncodedWord(name) + " <" + from + ">\n"
                           "To: nadawca@kurendo.test\n"
                           "Subject: " + subject + "\n"
                           "Date: " + date_ + "\n"
                           "Message-ID: <" + Hex(20) + "@" + domain + ">\n"
                           "MIME-Version: 1.0\n";
        if (autoReply) text += "Auto-Submitted: auto-replied\n";
        if (newsletter) {
            text += "List-Unsubscribe: <mailto:wypisz@" + domain + "?subject=" + Hex(12) + ">\n"
                    "List-Id: <nowosci." + domain + ">\n"
                    "Precedence: bulk\n";
        }
        text += "Content-Type: multipart/" + std::string(attachment ? "mixed" : "alternative") + "; boundary=\"" +
                boundary + "\"\n\n";

        // Drawn once and used for both the text and the HTML part, so the two versions say the
        // same.
        const std::string plain = Words(100 + Below(600));
        std::string alternative = "Content-Type: text/plain; charset=utf-8\nContent-Transfer-Encoding: 8bit\n\n" +
                                  plain + "\n--" + boundary + "\nContent-Type: text/html; charset=utf-8\n"
                                  "Content-Transfer-Encoding: 8bit\n\n<html><body><p>" + plain +
                                  "</p></body></html>\n";
        text += "--" + boundary + "\n" + alternative;
        if (attachment) {
            // Between 20480 and 204799 bytes before coding. Base64 makes four characters of three
            // bytes, so the smallest needs 27306 characters, which the loop rounds up to 360 lines
            // of 76.
            const size_t bytes = 20 * 1024 + Below(180 * 1024);
            text += "--" + boundary + "\nContent-Type: application/pdf; name=\"dokument" + std::to_string(number) +
                    ".pdf\"\nContent-Disposition: attachment; filename=\"dokument" + std::to_string(number) +
                    ".pdf\"\nContent-Transfer-Encoding: base64\n\n";
            for (size_t done = 0; done < bytes * 4 / 3; done += kBase64Line)
                text += base64Lines_[Below(base64Lines_.size())] + "\n";
        }
        text += "--" + boundary + "--\n";
        return text;
    }

private:
    // Each random choice advances this one state, so an added or removed draw changes all mail
    // made after it.
    std::mt19937_64 random_;
    std::string date_;
    std::vector<std::string> base64Lines_;
};

}  // namespace

TBounceMailbox MakeBounceMailbox(size_t messages, size_t reports, std::time_t arrived) {
    // Both conditions protect the divisions below: no reports would divide by zero, and more
    // reports than messages would make messagesPerReport zero, which is then used with %.
    if (reports == 0 || reports > messages) throw std::invalid_argument("between 1 and all messages are reports");
    TMailMaker maker(arrived);
    TBounceMailbox mailbox;
    mailbox.Fingerprint = maker.Hex(64);
    // At least as many entries as reports, so entriesPerReport is 1 or more and each report gets
    // an entry of its own.
    const size_t entries = std::max(reports, kMailingEntries);
    for (size_t line = 1; line <= entries; ++line) {
        TBounceMailbox::TEntry entry;
        entry.Address = "odbiorca" + std::to_string(line) + "@" + kDomains[line % kDomains.size()];
        entry.Text = line % 3 == 0 ? std::string(kNames[line % kNames.size()]) + " <" + entry.Address + ">"
                                   : entry.Address;
        // The line number keeps the ids distinct even if two random parts were equal.
        entry.MessageId = "<" + maker.Hex(16) + "." + std::to_string(line) + "@kurendo.test>";
        mailbox.Entries.push_back(entry);
    }

    std::vector<std::string> fixtureTexts;
    for (const TFixture& fixture : kFixtures) fixtureTexts.push_back(FixtureText(fixture));
    const size_t messagesPerReport = messages / reports;
    const size_t entriesPerReport = entries / reports;
    size_t ordinary = 0;
    for (size_t i = 0; i < messages; ++i) {
        std::string text;
        // One report stands in the middle of each block of messagesPerReport. With 1000 messages
        // and 30 reports a block has 33, so they fall at 16, 49, 82 and so on. The second
        // condition stops extra ones from leftover messages: 10 messages and 4 reports give blocks
        // of 2 and five middles, but only four reports.
        if (i % messagesPerReport == messagesPerReport / 2 && mailbox.Reports < reports) {
            // Entries are counted from 1, and the reports take the middle of equal stretches: with
            // 5000 entries and 30 reports a stretch is 166, so the lines are 84, 250 and so on up
            // to 4898.
            const size_t line = 1 + mailbox.Reports * entriesPerReport + entriesPerReport / 2;
            const TFixture& fixture = kFixtures[mailbox.Reports % kFixtures.size()];
            text = ReportFor(fixture, fixtureTexts[mailbox.Reports % kFixtures.size()], mailbox.Entries[line - 1],
                             EnvelopeId(mailbox.Fingerprint, static_cast<int>(line)));
            if (std::string(fixture.recipient) == "opozniony") ++mailbox.Delays;
            ++mailbox.Reports;
            mailbox.ReportBytes += WireSize(text, text.size());
        } else {
            // Ordinary mail has its own count, so the reports in between do not disturb the
            // pattern of newsletters, attachments and replies.
            text = maker.Ordinary(ordinary++);
        }
        // The sizes have to be taken before the text is moved into the mailbox below.
        mailbox.MailboxBytes += WireSize(text, text.size());
        mailbox.HeaderBytes += HeaderWireSize(text);
        mailbox.Messages.push_back({std::move(text), arrived});
    }
    return mailbox;
}

void TBounceMailbox::WriteJournal(const std::string& workingFolder) const {
    TSendJournal journal(workingFolder, Fingerprint);
    for (size_t i = 0; i < Entries.size(); ++i) {
        // The number is the line that MakeBounceMailbox gave to EnvelopeId, so i + 1 must stay in
        // step with Entries[line - 1] there; otherwise a report's envelope id would point to
        // another entry.
        journal.Record(static_cast<int>(i + 1), Entries[i].Text, TSendOutcome::Sent, "250 2.0.0 Ok: queued",
                       Entries[i].MessageId);
    }
}
