#!/usr/bin/python3
"""The bounce scan as a competent user of Python's imaplib writes it, for
compare_bounce_scan: the peer the library's scan is put beside.

Use: imaplib_scan.py --home DIR --server HOST:PORT --user U --password P [--days N]

The same work as the program's scan, standard library only: read the
journals of the mailings of the last days (wysylki/*.tsv) for what went out;
one TLS connection (the certificate checked against SSL_CERT_FILE, as the
library does), LOGIN, EXAMINE INBOX, UID SEARCH SINCE the first mailing's
day; UID FETCH (BODY.PEEK[HEADER]) in batches of 500 UIDs as ranges; the
header parsed with the email package and held to the same test of looking
like a report; the reports fetched whole with BODY.PEEK[] in batches of 50,
parsed with the email package and matched to the journal's entries (by
envelope id, else by the returned Message-ID, and the recipient must be one
of the entry's addresses; an older plain report by a Message-ID and address
it quotes); a row zwrócono or opóźniono appended to the mailing's journal
and the permanent ones to zwroty.txt; LOGOUT.

Prints one line of JSON, as bounce_scan does: messages looked at, reports
fetched whole, rows written, addresses listed, the seconds from the connect
to the last file written, and the peak resident memory in KiB (VmHWM: the
system's rusage figure would also count the parent's memory at the fork).
"""

import argparse
import csv
import datetime
import email
import email.parser
import email.policy
import email.utils
import glob
import imaplib
import json
import os
import re
import ssl
import time

HEADER_BATCH = 500
REPORT_BATCH = 50
MAIL_SYSTEMS = ("mailer-daemon", "postmaster", "mail delivery")
REPORT_SUBJECTS = ("undeliver", "delivery status", "delivery failure", "failure notice", "returned mail",
                   "delivery notification", "niedostarcz", "niedoręcz")
AUTO_REPLY_SUBJECTS = ("out of office", "auto:", "automatic reply", "autoreply", "auto-reply")
STATUS = re.compile(r"(?<![\d.])([245]\.\d{1,3}\.\d{1,3})")
QUOTED_ID = re.compile(r"<[^<>\s]+@[^<>\s]+>")
SENT = ("wysłano", "niepewne", "w toku")


def read_journals(home, first_day):
    """Entries that went out, by (fingerprint, line) and by Message-ID."""
    entries, by_id = {}, {}
    for path in sorted(glob.glob(os.path.join(home, "wysylki", "*.tsv"))):
        if os.path.basename(path)[:10] < first_day:
            continue
        with open(path, encoding="utf-8", newline="") as file:
            rows = csv.reader(file, delimiter="\t", quoting=csv.QUOTE_NONE)
            next(rows, None)
            for row in rows:
                if len(row) < 6 or row[3] not in SENT:
                    continue
                key = (row[5], int(row[1]))
                addresses = [address.lower() for _, address in email.utils.getaddresses([row[2]]) if address]
                entry = {"journal": path, "line": int(row[1]), "entry": row[2], "fingerprint": row[5],
                         "addresses": addresses, "message_id": row[6] if len(row) > 6 else ""}
                entries[key] = entry
                if entry["message_id"]:
                    by_id[entry["message_id"].lower()] = entry
    return entries, by_id


def uid_ranges(uids):
    """"3:5,9": the short form of a sorted list of UIDs."""
    parts, start = [], 0
    for i in range(1, len(uids) + 1):
        if i == len(uids) or uids[i] != uids[i - 1] + 1:
            parts.append(str(uids[start]) if start == i - 1 else f"{uids[start]}:{uids[i - 1]}")
            start = i
    return ",".join(parts)


def field(header, name):
    """A header field as text ("" when absent; an 8-bit one comes as a Header object)."""
    value = header.get(name)
    return "" if value is None else str(value)


def looks_like_report(header):
    autosubmitted = field(header, "Auto-Submitted").strip().lower()
    sender = field(header, "From").lower()
    subject = field(header, "Subject").strip().lower()
    mail_system = "mailer-daemon" in sender or "postmaster" in sender
    if (autosubmitted and autosubmitted != "no" and not mail_system) or field(header, "X-Autoreply") \
            or field(header, "X-Autorespond") or field(header, "Precedence").strip().lower() == "auto_reply" \
            or subject.startswith(AUTO_REPLY_SUBJECTS):
        return False
    return ("multipart/report" in field(header, "Content-Type").lower()
            or any(name in sender for name in MAIL_SYSTEMS)
            or autosubmitted.startswith("auto-generated")
            or any(words in subject for words in REPORT_SUBJECTS))


def fetched_literals(data):
    """(uid, bytes) of each message of a UID FETCH answer."""
    for item in data:
        if isinstance(item, tuple):
            uid = re.search(rb"UID (\d+)", item[0])
            yield int(uid.group(1)), item[1]


def detailed_status(status, diagnostic):
    if re.fullmatch(r"[45]\.0\.0", status):
        for code in STATUS.findall(diagnostic):
            if code[0] == status[0]:
                return code
    return status


def address_of(field):
    value = (field or "").split(";", 1)[-1].strip().strip("<>").lower()
    return value


def read_report(message):
    """Envelope id, returned Message-ID, recipients and the plain text of a report."""
    envid, returned, recipients, text = "", "", [], []
    for part in message.walk():
        kind = part.get_content_type()
        if kind == "message/delivery-status":
            blocks = part.get_payload()
            if blocks:
                envid = (blocks[0].get("Original-Envelope-Id") or "").strip()
            for block in blocks[1:]:
                final, original = address_of(block.get("Final-Recipient")), address_of(block.get("Original-Recipient"))
                if final or original:
                    status = (block.get("Status") or "").strip().split(" ")[0]
                    diagnostic = " ".join((block.get("Diagnostic-Code") or "").split())
                    recipients.append({"addresses": [a for a in (original, final) if a],
                                       "action": (block.get("Action") or "").strip().lower(),
                                       "status": detailed_status(status, diagnostic), "diagnostic": diagnostic})
        elif kind == "message/rfc822":
            returned = (part.get_payload()[0].get("Message-ID") or "").strip()
        elif kind == "text/rfc822-headers":
            returned = (email.message_from_string(part.get_payload()).get("Message-ID") or "").strip()
        elif part.get_content_maintype() == "text" and not part.is_multipart():
            text.append(part.get_payload(decode=True).decode("utf-8", "replace"))
    return envid, returned, recipients, "\n".join(text)


def match(message, entries, by_id):
    """(entry, address, permanent, status, diagnostic) of each bounce the report tells of."""
    envid, returned, recipients, text = read_report(message)
    found = []
    if recipients or message.get_content_type() == "multipart/report":
        fingerprint, _, line = envid.rpartition(".")
        entry = entries.get((fingerprint, int(line))) if line.isdigit() else None
        entry = entry or by_id.get(returned.lower())
        for recipient in recipients if entry else []:
            action, status = recipient["action"], recipient["status"]
            if action in ("failed", "delayed", "delivered", "relayed", "expanded"):
                permanent, delay = action == "failed", action == "delayed"
            else:
                permanent, delay = status.startswith("5"), status.startswith("4")
            address = next((a for a in recipient["addresses"] if a in entry["addresses"]), None)
            if address and (permanent or delay):
                found.append((entry, address, permanent, status, recipient["diagnostic"]))
        return found
    lower = text.lower()
    codes = STATUS.findall(text)
    status = codes[0] if codes else ""
    for quoted in QUOTED_ID.findall(text):
        entry = by_id.get(quoted.lower())
        for address in entry["addresses"] if entry else []:
            if address in lower:
                found.append((entry, address, not status.startswith("4"), status, ""))
    return found


def record(home, bounces):
    """The rows in each mailing's journal, the permanent addresses in zwroty.txt."""
    now = datetime.datetime.now()
    stamp, today = now.strftime("%Y-%m-%d %H:%M:%S"), now.strftime("%Y-%m-%d")
    seen, listed = set(), []
    for entry, address, permanent, status, diagnostic in bounces:
        key = (entry["journal"], entry["line"], address, permanent)
        if key in seen:
            continue
        seen.add(key)
        outcome = "zwrócono" if permanent else "opóźniono"
        reason = f"{address}: {status} {diagnostic}".strip()
        with open(entry["journal"], "a", encoding="utf-8") as journal:
            journal.write("\t".join([stamp, str(entry["line"]), entry["entry"], outcome, reason,
                                     entry["fingerprint"], ""]) + "\n")
        if permanent:
            listed.append(f"{address}\t{today}\t{status}\n")
    if listed:
        with open(os.path.join(home, "zwroty.txt"), "a", encoding="utf-8") as bounced:
            bounced.writelines(listed)
    bounced = sum(1 for key in seen if key[3])
    return bounced, len(seen) - bounced, len(listed)


def peak_resident_kib():
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return -1


def main():
    arguments = argparse.ArgumentParser()
    for name in ("--home", "--server", "--user", "--password"):
        arguments.add_argument(name, required=True)
    arguments.add_argument("--days", type=int, default=14)
    settings = arguments.parse_args()
    host, port = settings.server.rsplit(":", 1)

    start = time.perf_counter()
    first_day = (datetime.date.today() - datetime.timedelta(days=settings.days)).isoformat()
    entries, by_id = read_journals(settings.home, first_day)
    since = min(os.path.basename(entry["journal"])[:10] for entry in entries.values())
    since_date = datetime.date.fromisoformat(since).strftime("%d-%b-%Y")

    headers = email.parser.BytesHeaderParser(policy=email.policy.compat32)
    messages = email.parser.BytesParser(policy=email.policy.compat32)
    imap = imaplib.IMAP4_SSL(host, int(port), ssl_context=ssl.create_default_context())
    imap.login(settings.user, settings.password)
    imap.select("INBOX", readonly=True)
    _, found = imap.uid("SEARCH", "SINCE", since_date)
    uids = [int(uid) for uid in found[0].split()]

    candidates, read = [], 0
    for first in range(0, len(uids), HEADER_BATCH):
        _, data = imap.uid("FETCH", uid_ranges(uids[first:first + HEADER_BATCH]), "(UID BODY.PEEK[HEADER])")
        for uid, header in fetched_literals(data):
            read += 1
            if looks_like_report(headers.parsebytes(header)):
                candidates.append(uid)

    bounces, reports = [], 0
    for first in range(0, len(candidates), REPORT_BATCH):
        _, data = imap.uid("FETCH", uid_ranges(candidates[first:first + REPORT_BATCH]), "(UID BODY.PEEK[])")
        for _, text in fetched_literals(data):
            reports += 1
            bounces.extend(match(messages.parsebytes(text), entries, by_id))
    imap.logout()
    bounced, delayed, listed = record(settings.home, bounces)
    seconds = time.perf_counter() - start

    print(json.dumps({"messages": read, "reports": reports, "bounced": bounced, "delayed": delayed,
                      "listed": listed, "seconds": round(seconds, 4),
                      "peak_kib": peak_resident_kib()}))


if __name__ == "__main__":
    main()
