// The mailbox and the mailing of the bounce-scan comparison, made alike on
// every run (a fixed seed):
//
//   - a mailing of 5,000 entries whatever the mailbox's size (more when
//     there are more reports), journaled in a working folder as the send
//     writes it (every entry "wysłano", with the Message-ID it went out with
//     and the mailing's fingerprint);
//   - a mailbox of Messages messages: ordinary mail as it reaches a sender
//     (replies, newsletters, invoices, one in ten with an attachment of
//     20 to 200 KB, a few automatic replies), with Reports delivery reports
//     spread evenly among them. The reports are the real ones of
//     tests/data/reports, each made about one bounced entry: its address,
//     the Message-ID it went out with and, where the report carries one, its
//     envelope id, so every report matches its entry.
//
//     TBounceMailbox mailbox = MakeBounceMailbox(20000, 200, time(nullptr));
//     mailbox.WriteJournal(workingFolder);
//     DovecotTestServer server(certificates.Server(), mailbox.Messages);
//
// The sizes are counted as the server sends the messages, with CR LF line
// ends: the whole mailbox, all header blocks (a header fetch returns the
// block with its empty line), and the reports whole.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "tests/support/DovecotTestServer.h"

struct TBounceMailbox {
    struct TEntry {
        std::string Text;  // the list's entry: an address, or a name and an address
        std::string Address;
        std::string MessageId;
    };

    std::string Fingerprint;
    std::vector<TEntry> Entries;  // line i + 1 is Entries[i]
    std::vector<testsupport::DovecotTestServer::Message> Messages;
    size_t Reports = 0;
    size_t Delays = 0;  // of the reports, those that say delivery is late
    uint64_t MailboxBytes = 0;
    uint64_t HeaderBytes = 0;
    uint64_t ReportBytes = 0;

    // The mailing's journal, in the folder "wysylki" of the working folder.
    void WriteJournal(const std::string& workingFolder) const;
};

TBounceMailbox MakeBounceMailbox(size_t messages, size_t reports, std::time_t arrived);
