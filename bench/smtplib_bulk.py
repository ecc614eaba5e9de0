#!/usr/bin/python3
"""The reference for the send benchmark: Python's smtplib sending the same
message the same way as Kurendo's send command does.

The message is built once with the standard library's email package (From,
Subject, To, Date, a 7bit text part and, when given, one base64 attachment
as application/octet-stream); for each recipient the To header is replaced
and the message goes out on a new connection: EHLO, AUTH LOGIN (user name
and password each in answer to a 334, as Kurendo sends them), RSET, MAIL
FROM, RCPT TO, DATA, the message, ".", QUIT.

Prints one line of JSON: messages sent, seconds from the start of building
the message to the last QUIT, messages per second.
"""

import argparse
import json
import os
import smtplib
import sys
import time
from email import encoders
from email.mime.base import MIMEBase
from email.mime.multipart import MIMEMultipart
from email.mime.text import MIMEText
from email.utils import formataddr, formatdate


def build_message(args):
    with open(args.body_file, encoding="utf-8", newline="") as body_file:
        body = body_file.read()
    message = MIMEMultipart() if args.attachment else MIMEText(body, "plain", "us-ascii")
    message["From"] = formataddr((args.sender_name, args.sender))
    message["Subject"] = args.subject
    message["To"] = ""
    message["Date"] = formatdate(localtime=True)
    if args.attachment:
        message.preamble = "This is a multi-part message in MIME format"
        message.attach(MIMEText(body, "plain", "us-ascii"))
        part = MIMEBase("application", "octet-stream", name=os.path.basename(args.attachment))
        with open(args.attachment, "rb") as attachment:
            part.set_payload(attachment.read())
        encoders.encode_base64(part)
        part.add_header("Content-Disposition", "attachment", filename=os.path.basename(args.attachment))
        message.attach(part)
    return message


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--count", type=int, required=True, help="number of recipients, one message each")
    parser.add_argument("--body-file", required=True)
    parser.add_argument("--attachment", default="")
    parser.add_argument("--subject", default="Benchmark")
    parser.add_argument("--sender", default="sender@example.com")
    parser.add_argument("--sender-name", default="Sender")
    parser.add_argument("--user", default="user")
    parser.add_argument("--password", default="password")
    args = parser.parse_args()

    started = time.perf_counter()
    message = build_message(args)
    for index in range(args.count):
        recipient = "recipient%d@example.com" % index
        message.replace_header("To", recipient)
        session = smtplib.SMTP(args.host, args.port)
        session.ehlo()
        session.login(args.user, args.password, initial_response_ok=False)
        session.rset()
        session.send_message(message, args.sender, [recipient])
        session.quit()
    seconds = time.perf_counter() - started
    json.dump({"messages": args.count, "seconds": seconds, "per_second": args.count / seconds}, sys.stdout)
    print()


if __name__ == "__main__":
    main()
