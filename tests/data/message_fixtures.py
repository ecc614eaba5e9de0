# Writes messages made by Python's e-mail package into the folder given as
# the first argument, for the message reader's tests, together with the
# payloads the reader should get back:
#
#   nested.eml  multipart/mixed holding multipart/alternative (quoted-printable
#               plain text, base64 HTML), a base64 file with a non-ASCII name
#               and a 7bit text file; folded headers with encoded words.
#   uu.eml      a plain message whose body carries two uuencoded files
#               (a full-line one and a short one) between text lines.
#   plain.txt, page.html, report.bin, notes.txt, big.bin, small.bin
#               the payloads, as the reader should decode them.
import binascii
import os
import sys
from email import policy
from email.message import EmailMessage, Message

folder = sys.argv[1]
SUBJECT = ("Zażółć gęślą jaźń: oferta współpracy dla Łodzi, Gdańska i Wrocławia — "
           "ceny ważne do końca października")
PLAIN = ("Dzień dobry,\n.kropka na początku\n"
         + "Długa linia, którą kodowanie quoted-printable musi złamać miękko: " + "ąę" * 40 + "\n"
         + "\nPozdrawiam\n")
HTML = "<html><body><p>Zażółć <b>gęślą</b> jaźń</p>\n</body></html>\n"
REPORT = bytes(range(256)) * 3 + b"\r\n.\r\n" + bytes(range(255, -1, -1))
NOTES = "Notatki\n.kropka\nkoniec\n"
BIG = bytes((i * 7 + 3) % 256 for i in range(1000))
SMALL = b"Kot"


def write(name, data):
    with open(os.path.join(folder, name), "wb") as out:
        out.write(data)


def crlf(text):
    return text.replace("\n", "\r\n").encode("utf-8")


nested = EmailMessage()
nested["From"] = "Łukasz Kowalski <lukasz@example.pl>"
nested["To"] = "Zoë Żak <zoe@example.pl>, plain@example.pl"
nested["Cc"] = "Ćma Ślimak <cma@example.pl>"
nested["Subject"] = SUBJECT
nested["Date"] = "Sun, 05 Jan 2003 14:07:09 +0100"
nested["Message-ID"] = "<fixture.1@example.pl>"
nested["X-Priority"] = "1 (Highest)"
nested.set_content(PLAIN, cte="quoted-printable")
nested.add_alternative(HTML, subtype="html", cte="base64")
nested.add_attachment(REPORT, maintype="application", subtype="octet-stream",
                      filename="raport roczny żółw.bin")
nested.add_attachment(NOTES, filename="notes.txt", cte="7bit")
write("nested.eml", nested.as_bytes(policy=policy.SMTP))
write("plain.txt", crlf(PLAIN))
write("page.html", HTML.encode("utf-8"))
write("report.bin", REPORT)
write("notes.txt", crlf(NOTES))


def uuencoded(name, data):
    lines = ["begin 644 " + name]
    for i in range(0, len(data), 45):
        lines.append(binascii.b2a_uu(data[i:i + 45]).decode("ascii").rstrip("\n"))
    lines += ["`", "end"]
    return "\n".join(lines) + "\n"


uu = Message()
uu["From"] = "sender@example.pl"
uu["To"] = "receiver@example.pl"
uu["Subject"] = "Pliki"
uu.set_payload("Dwa pliki:\n" + uuencoded("big.bin", BIG) + "i drugi\n" + uuencoded("small.bin", SMALL)
               + "Koniec\n")
write("uu.eml", uu.as_bytes(policy=policy.SMTP))
write("big.bin", BIG)
write("small.bin", SMALL)
