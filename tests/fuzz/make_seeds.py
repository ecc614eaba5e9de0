#!/usr/bin/python3
# Writes the seed corpora of the fuzzing harnesses (corpus/<name>/) and the
# inputs of the reader's known faults (findings/<name>/). The messages are
# made with Python's e-mail package. Run it again after changing it; the
# files it writes are kept in the repository.
#
# Harnesses that take a setting read it from the first byte of the input
# (see each fuzz_<name>.cpp); the seeds here start with that byte.
import base64
import binascii
import os
import shutil
from email import policy
from email.message import EmailMessage, Message

HERE = os.path.dirname(os.path.abspath(__file__))


def write(folder, name, data):
    path = os.path.join(HERE, folder)
    os.makedirs(path, exist_ok=True)
    with open(os.path.join(path, name), "wb") as out:
        out.write(data if isinstance(data, bytes) else data.encode("utf-8"))


def as_wire(message_bytes):
    """A stored message as a server sends it: dots doubled, then "."."""
    lines = message_bytes.replace(b"\r\n", b"\n").split(b"\n")
    if lines and lines[-1] == b"":
        lines.pop()
    out = b"".join((b"." + line if line.startswith(b".") else line) + b"\r\n" for line in lines)
    return out + b".\r\n"


def uuencoded(name, data):
    lines = ["begin 644 " + name]
    lines += [binascii.b2a_uu(data[i:i + 45]).decode("ascii").rstrip("\n") for i in range(0, len(data), 45)]
    return "\n".join(lines + ["`", "end"]) + "\n"


XXE_TABLE = "+-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"


def xxencoded_line(data):
    """One xxencoded line: the length character, then groups of four."""
    padded = data + bytes(-len(data) % 3)
    out = XXE_TABLE[len(data)]
    for i in range(0, len(padded), 3):
        v = padded[i] << 16 | padded[i + 1] << 8 | padded[i + 2]
        out += "".join(XXE_TABLE[(v >> shift) & 63] for shift in (18, 12, 6, 0))
    return out


def messages():
    plain = EmailMessage()
    plain["From"] = "Łukasz Kowalski <lukasz@example.pl>"
    plain["To"] = "Zoë Żak <zoe@example.pl>, plain@example.pl"
    plain["Subject"] = "Zażółć gęślą jaźń — oferta"
    plain["Date"] = "Sun, 05 Jan 2003 14:07:09 +0100"
    plain["X-Priority"] = "1 (Highest)"
    plain.set_content("Dzień dobry,\n.kropka\n\nPozdrawiam\n", cte="quoted-printable")
    yield "plain-qp", plain

    nested = EmailMessage()
    nested["From"] = "sender@example.pl"
    nested["To"] = "a@example.pl"
    nested["Subject"] = "Pliki"
    nested.set_content("Tekst\n", cte="quoted-printable")
    nested.add_alternative("<p>Tekst</p>\n", subtype="html", cte="base64")
    nested.add_attachment(bytes(range(64)), maintype="application", subtype="octet-stream",
                          filename="raport żółw.bin")
    nested.add_attachment("Notatki\n.kropka\n", filename="notes.txt", cte="7bit")
    yield "nested", nested

    uu = Message()
    uu["From"] = "sender@example.pl"
    uu["Subject"] = "=?utf-8?q?Pliki_=C5=BC?="
    uu.set_payload("Dwa pliki:\n" + uuencoded("a.bin", bytes(range(100))) + "koniec\n")
    yield "uuencoded", uu

    single = EmailMessage()
    single["Subject"] = "Base64"
    single.set_content("Zażółć gęślą jaźń\n", cte="base64")
    yield "single-base64", single


def imap_literal(data):
    """A literal as an IMAP server sends it: the announcement, CR LF, the bytes."""
    return "{%d}\r\n" % len(data.encode("utf-8")) + data


def imap_client_seeds():
    """Server sides of the mailbox scan's dialogue: the first byte is the size
    of the pieces they arrive in, the second the harness's settings (1: a
    password outside ASCII, sent by LOGIN as a literal)."""
    def server(settings, *lines):
        return bytes([0, settings]) + "".join(line + "\r\n" for line in lines).encode("utf-8")

    report = EmailMessage()
    report["From"] = "Mail Delivery System <MAILER-DAEMON@example.pl>"
    report["To"] = "nadawca@example.pl"
    report["Subject"] = "Undelivered Mail Returned to Sender"
    report.set_content("Nie dostarczono.\n")
    report.add_attachment("Reporting-MTA: dns; mx.example.pl\n\nFinal-Recipient: rfc822; jan@example.pl\n"
                          "Action: failed\nStatus: 5.1.1\n", subtype="delivery-status", cte="7bit")
    report.set_boundary("=-=raport=-=")  # fixed, so that the seeds stay the same
    whole = report.as_bytes(policy=policy.SMTP).decode("utf-8")
    header = whole.split("\r\n\r\n")[0] + "\r\n\r\n"
    other = "Subject: Re: oferta\r\nFrom: jan@example.pl\r\n\r\n"
    examined = ["* FLAGS (\\Answered \\Seen)", "* 3 EXISTS", "* OK [UIDVALIDITY 1234] UIDs valid", "* 0 RECENT",
                "A2 OK [READ-ONLY] EXAMINE completed"]
    write("corpus/imap_client", "session", server(
        0, "* OK [CAPABILITY IMAP4rev1 AUTH=PLAIN SASL-IR] ready", "A1 OK [CAPABILITY IMAP4rev1 UIDPLUS] in",
        *examined, "* SEARCH 9 7 12", "A3 OK done",
        "* 1 FETCH (BODY[HEADER] " + imap_literal(other) + " UID 7)", "* 3 EXISTS",
        "* 2 FETCH (UID 9 FLAGS (\\Seen) BODY[HEADER] " + imap_literal(header) + ")",
        "* 3 FETCH (UID 12 BODY[HEADER] \"Subject: x\\r\\n\")", "A4 OK done",
        "* 2 FETCH (UID 9 BODY[] " + imap_literal(whole) + ")", "A5 OK done",
        "* BYE logging out", "A6 OK bye"))
    # No capabilities in the greeting, no PLAIN: CAPABILITY is asked, LOGIN
    # sends the password as a literal after the server's continuation.
    write("corpus/imap_client", "login-literal", server(
        1, "* OK ready", "* CAPABILITY IMAP4rev1 ID", "A1 OK done", "+ go ahead", "A2 OK in",
        "* 1 EXISTS", "A3 OK [READ-ONLY] done", "* SEARCH 4", "A4 OK", "* 1 FETCH (UID 4 BODY[HEADER] NIL)",
        "A5 OK", "* 1 FETCH (BODY[] " + imap_literal(whole) + " UID 4)", "A6 OK", "A7 OK"))
    # PLAIN without SASL-IR: the response follows a "+"; untagged data of
    # other kinds before each answer, a literal in an item the client skips.
    write("corpus/imap_client", "plain-continuation", server(
        0, "* PREAUTH [CAPABILITY IMAP4rev1] welcome", "* OK [ALERT] hello",
        "A1 OK [READ-ONLY] ok", "* SEARCH", "A2 OK nothing",
        "* 1 FETCH (UID 1 ENVELOPE (\"date\" " + imap_literal("subject") + " NIL ((NIL NIL \"a\" \"b\"))) "
        "BODY[] \"short\")", "A3 OK", "A4 OK"))
    write("corpus/imap_client", "plain-no-sasl-ir", server(
        2, "* OK [CAPABILITY IMAP4rev1 AUTH=PLAIN] ready", "+ ", "A1 OK in", *examined[1:],
        "* SEARCH 1", "A3 OK", "* 1 FETCH (UID 1 BODY[HEADER] {5}", "abcde)", "A4 OK"))
    write("corpus/imap_client", "no-mid-fetch", server(
        0, "* OK [CAPABILITY IMAP4rev1 AUTH=PLAIN SASL-IR] ready", "A1 OK in", *examined, "* SEARCH 5 6",
        "A3 OK", "* 1 FETCH (UID 5 BODY[HEADER] " + imap_literal(other) + ")", "A4 NO [UNAVAILABLE] try later"))
    write("corpus/imap_client", "bad-examine", server(
        0, "* OK [CAPABILITY IMAP4rev1 AUTH=PLAIN SASL-IR] ready", "A1 OK in", "A2 BAD no such mailbox"))
    write("corpus/imap_client", "bye-mid-fetch", server(
        0, "* OK [CAPABILITY IMAP4rev1 AUTH=PLAIN SASL-IR] ready", "A1 OK in", *examined, "* SEARCH 5", "A3 OK",
        "* 1 FETCH (UID 5 BODY[HEADER] {10}", "Subject: x)", "* BYE shutting down"))
    write("corpus/imap_client", "literal-over-limit", server(
        0, "* OK [CAPABILITY IMAP4rev1 AUTH=PLAIN SASL-IR] ready", "A1 OK in", *examined, "* SEARCH 5", "A3 OK",
        "A4 OK", "* 1 FETCH (UID 5 BODY[] " + imap_literal("x" * 5000) + ")", "A5 OK"))
    write("corpus/imap_client", "starttls", server(
        0, "* OK [CAPABILITY IMAP4rev1 STARTTLS LOGINDISABLED] ready", "A1 OK begin TLS now"))
    # A SEARCH answer longer than a line (the harness sets 1 KiB) arrives in pieces.
    write("corpus/imap_client", "long-search", server(
        0, "* OK [CAPABILITY IMAP4rev1 AUTH=PLAIN SASL-IR] ready", "A1 OK in", *examined,
        "* SEARCH " + " ".join(str(uid) for uid in range(100000, 100300)), "A3 OK"))


def delivery_report_seeds():
    """Real reports of Postfix and Exim (tests/data/reports), and an automatic reply."""
    reports = os.path.join(HERE, "..", "data", "reports")
    for name in sorted(os.listdir(reports)):
        if name.endswith(".eml"):
            with open(os.path.join(reports, name), "rb") as source:
                write("corpus/delivery_report", name[:-4], source.read())
    reply = EmailMessage()
    reply["From"] = "jan@example.pl"
    reply["Subject"] = "Automatic reply: oferta"
    reply["Auto-Submitted"] = "auto-replied"
    reply.set_content("Jestem na urlopie do 5 stycznia.\n")
    write("corpus/delivery_report", "auto-reply", reply.as_bytes(policy=policy.SMTP))


def main():
    for folder in ("corpus", "findings"):
        shutil.rmtree(os.path.join(HERE, folder), ignore_errors=True)

    for name, message in messages():
        write("corpus/message_reader", name, b"\x00" + as_wire(message.as_bytes(policy=policy.SMTP)))
        write("corpus/message_reader", name + "-chunked", b"\x01" + as_wire(message.as_bytes(policy=policy.SMTP)))
        subject = message["Subject"]
        raw = message.as_bytes(policy=policy.SMTP).split(b"\r\n\r\n")[0]
        for line in raw.split(b"\r\n"):
            if line.lower().startswith(b"subject:"):
                write("corpus/header_words", name, b"\x00" + line[8:].strip())
        write("corpus/date", name, message["Date"] or "Sun, 05 Jan 2003 14:07:09 +0100")
        write("corpus/header_folding", name, b"\x3a" + str(subject).encode("utf-8") * 3)

    for name, text in [("plain", "Ala ma kota"), ("utf8", "Zażółć gęślą jaźń"), ("specials", "a=?b?=c _x_")]:
        write("corpus/header_words", "text-" + name, b"\x01" + text.encode("utf-8"))

    payload = bytes(range(256))
    write("corpus/base64", "bytes", b"\x4c" + payload)
    write("corpus/base64", "text", b"\x10" + base64.b64encode(payload))
    write("corpus/quoted_printable", "text", "Dzień dobry =C5=BC\r\n.kropka \r\n" + "x" * 80 + "=\r\n")
    write("corpus/quoted_printable", "bytes", payload)
    for harness in ("uuencode", "xxencode"):
        write("corpus/" + harness, "file", uuencoded("a.bin", payload).replace("begin 644 a.bin\n", ""))
        write("corpus/" + harness, "bytes", payload)
    write("corpus/xxencode", "short", xxencoded_line(b"Cat") + "\n+\nend\n")

    write("corpus/address_list", "list", 'Zoë Żak <zoe@example.pl>, "Kowalski, Jan" <jan@example.pl>, plain@example.pl')
    write("corpus/address_list", "group", "Zespół: a@b.c, d@e.f; (comment) <g@h.i>")
    write("corpus/date", "forms", "05-Jan-03 14:07:09 -0500")
    write("corpus/date", "month-first", "Jan 5 14:07:09 2003")

    write("corpus/smtp_reply", "multiline", b"\x00250-mail.example.pl\r\n250-AUTH LOGIN PLAIN\r\n250 8BITMIME\r\n")
    write("corpus/smtp_reply", "refusal", b"\x02550 5.1.1 <x@y.z>: no such user\r\n421 bye\r\n")
    write("corpus/smtp_client", "session", b"\x00" + b"".join(line + b"\r\n" for line in [
        b"220 mail.example.pl ESMTP", b"250-mail.example.pl", b"250-AUTH LOGIN", b"250 8BITMIME",
        b"250 reset", b"334 VXNlcm5hbWU6", b"334 UGFzc3dvcmQ6", b"235 ok", b"250 sender", b"250 recipient",
        b"354 go ahead", b"250 queued", b"221 bye"]))
    write("corpus/smtp_client", "starttls", b"\x03220 hi\r\n250-x\r\n250 STARTTLS\r\n220 go\r\n")
    write("corpus/smtp_client", "helo", b"\x00220 hi\r\n502 no\r\n250 helo\r\n250 ok\r\n")
    imap_client_seeds()
    delivery_report_seeds()
    write("corpus/socks_reply", "socks4", b"\x00\x00\x5a\x00\x00\x00\x00\x00\x00")
    write("corpus/socks_reply", "socks4a-refused", b"\x01\x00\x5b\x00\x00\x00\x00\x00\x00")
    write("corpus/socks_reply", "socks5", b"\x02\x05\x00\x05\x00\x00\x01\x7f\x00\x00\x01\x02\x4b")
    write("corpus/socks_reply", "socks5-login", b"\x03\x05\x02\x01\x00\x05\x00\x00\x03\x04host\x02\x4b")
    write("corpus/header_folding", "words", b"\x3a" + b"slowo " * 40)

    # The reader's known faults, each as the input that shows it.
    write("findings/header_words", "bad-q-escape", b"\x00=?UTF-8?Q?a=ZZb?=")
    write("findings/header_words", "decoded-twice", b"\x00=?UTF-8?Q?=3D=3FUTF-8=3FQ=3Fx=3F=3D?=")
    write("findings/header_words", "nul-kept", b"\x00a\x00b =?UTF-8?B?AEEA?=")
    write("findings/date", "short-zone", "5 Jan +1")
    write("findings/date", "short-zone-blanks", "5 Jan 2003 14:07:09 +1   ")
    write("findings/date", "year-1900-time", "1 Jan 1900 12:34:56")
    write("findings/header_folding", "comma-taken-as-fold-point", b"\x01\x00\x00\x00,\x00\x00\x00\x0fikiPliki")
    write("findings/base64", "blank-and-odd-length", b"\x05QUJD \r\nQUJ")

    def wire(*lines):
        return b"\x00" + "".join(line + "\r\n" for line in lines).encode("utf-8") + b".\r\n"

    write("findings/imap_client", "header-named-twice", bytes([0, 0]) + b"".join(line + b"\r\n" for line in [
        b"* OK [CAPABILITY IMAP4rev1 AUTH=PLAIN SASL-IR] ready", b"A1 OK in", b"A2 OK done", b"* SEARCH 5",
        b"A3 OK", b"* 1 FETCH (UID 5 BODY[HEADER] {200}\r\n" + b"h" * 200 + b" BODY[HEADER] {200}\r\n" +
        b"h" * 200 + b")", b"A4 OK"]))
    write("findings/message_reader", "bad-q-escape-subject", wire("Subject: =?UTF-8?Q?a=ZZb?=", "", "body"))
    write("findings/message_reader", "unquoted-boundary", wire(
        "Content-Type: multipart/mixed; boundary=abc; foo=bar", "", "--abc", "Content-Type: text/plain", "",
        "part", "--abc--"))
    write("findings/message_reader", "begin-100-metres", wire(
        "Subject: x", "", "begin 100 metres after the bridge, turn left.", "Then right.", "bye"))
    write("findings/message_reader", "xxencoded-24-bytes", wire(
        "Subject: x", "", "begin 644 a.xxe", xxencoded_line(b"twenty-four bytes of xxe"), "+", "end"))
    write("findings/message_reader", "base64-blank-and-odd-length", wire(
        "Content-Type: multipart/mixed; boundary=B", "", "--B", "Content-Transfer-Encoding: base64",
        "Content-Disposition: attachment; filename=a", "", "QUJD ", "QUJ", "--B--"))
    write("findings/message_reader", "uuencode-bad-length-character", wire(
        "Subject: x", "", "begin 644 a.bin", "#0V%T", "~" + "0V%T" * 15, "`", "end"))
    write("findings/message_reader", "date-short-zone", wire("Date: 5 Jan +1", "", "x"))


main()
