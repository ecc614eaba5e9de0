#!/usr/bin/python3
"""The reference for the send benchmark: Python's smtplib sending the same
message the way a competent script does.

The message is built once with the standard library's email package (From,
Subject, Date, a 7bit text part and, when given, one base64 attachment as
application/octet-stream) and turned into bytes once; each recipient gets
those bytes behind a To line of its own, on a new connection: EHLO, AUTH
(smtplib's own choice of mechanism and its initial response), MAIL FROM,
RCPT TO, DATA, the message, ".", QUIT. The local host name for EHLO is
looked up once, not by every connection.

Prints one line of JSON: messages sent, seconds from the start of building
the message to the last QUIT, messages per second.
"""

import argparse
import json
import os
import smtplib
import socket
import sys
import time
from email import encoders, policy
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
    return message.as_bytes(policy=policy.SMTP)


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
    local_name = socket.getfqdn()
    text = build_message(args)
    for index in range(args.count):
        recipient = "recipient%d@example.com" % index
        with smtplib.SMTP(args.host, args.port, local_hostname=local_name) as session:
            session.login(args.user, args.password)
            session.sendmail(args.sender, [recipient], b"To: " + recipient.encode() + b"\r\n" + text)
    seconds = time.perf_counter() - started
    json.dump({"messages": args.count, "seconds": seconds, "per_second": args.count / seconds}, sys.stdout)
    print()


if __name__ == "__main__":
    main()
