"""A real SMTP server on a loopback port, for Kurendo's end-to-end tests.

Started by the SmtpTestServer fixture with /usr/bin/python3, and as the
capture mailbox of the demo in scripts/run.sh. It listens on 127.0.0.1 (on a
free port unless given one), accepts AUTH LOGIN (and PLAIN) without TLS for
one user, saves every received message as message-N.eml (the bytes after
DATA, dots undone) with a message-N.json beside it (envelope sender and
recipients, whether TLS was used, and the client's port, which tells
connections apart) in the given folder, prints "PORT <n>" once it listens
(or "CANNOT <reason>" when the port cannot be bound), and ends when its
standard input closes.

With --smtputf8 it announces SMTPUTF8 and takes addresses in UTF-8.

With --tls-cert and --tls-key it offers STARTTLS with that certificate and
requires it: every command but EHLO, HELO, NOOP, QUIT and STARTTLS is
refused before TLS, and AUTH is announced and accepted only after it.
"""
import argparse
import asyncio
import json
import os
import socket
import ssl
import sys
import threading
import logging
import warnings

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


class SaveMessages:
    def __init__(self, folder):
        self.folder = folder
        self.count = 0

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        base = os.path.join(self.folder, "message-%d" % self.count)
        with open(base + ".json.tmp", "w") as meta:
            json.dump({"mail_from": envelope.mail_from,
                       "rcpt_tos": envelope.rcpt_tos,
                       "authenticated": bool(session.authenticated),
                       "tls": session.ssl is not None,
                       "peer_port": session.peer[1]}, meta)
        with open(base + ".eml.tmp", "wb") as out:
            out.write(envelope.original_content)
        # The message file appears last and whole: a reader never sees half of it.
        os.rename(base + ".json.tmp", base + ".json")
        os.rename(base + ".eml.tmp", base + ".eml")
        return "250 OK"


def main():
    # Plain-text AUTH is what the tests want; keep the test log free of its warnings.
    warnings.filterwarnings("ignore")
    logging.getLogger("mail.log").setLevel(logging.ERROR)
    parser = argparse.ArgumentParser()
    parser.add_argument("--folder", required=True)
    parser.add_argument("--user", default="tester")
    parser.add_argument("--password", default="secret")
    parser.add_argument("--no-auth", action="store_true")
    parser.add_argument("--smtputf8", action="store_true")
    parser.add_argument("--tls-cert")
    parser.add_argument("--tls-key")
    parser.add_argument("--port", type=int, default=0)
    args = parser.parse_args()

    tls_context = None
    if args.tls_cert:
        tls_context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        tls_context.load_cert_chain(args.tls_cert, args.tls_key)

    def authenticate(server, session, envelope, mechanism, auth_data):
        ok = (isinstance(auth_data, LoginPassword)
              and auth_data.login == args.user.encode()
              and auth_data.password == args.password.encode())
        return AuthResult(success=ok, handled=False)

    handler = SaveMessages(args.folder)
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    try:
        listener.bind(("127.0.0.1", args.port))
    except OSError as error:
        print("CANNOT %s" % error.strerror, flush=True)
        sys.exit(1)
    listener.listen(16)

    def make_session():
        return SMTP(handler, hostname="localhost", data_size_limit=None,
                    authenticator=authenticate, auth_required=not args.no_auth,
                    enable_SMTPUTF8=args.smtputf8,
                    tls_context=tls_context, require_starttls=tls_context is not None,
                    auth_require_tls=tls_context is not None)

    loop = asyncio.new_event_loop()
    asyncio.set_event_loop(loop)
    server = loop.run_until_complete(loop.create_server(make_session, sock=listener))

    def wait_for_parent():
        sys.stdin.buffer.read()
        loop.call_soon_threadsafe(loop.stop)

    threading.Thread(target=wait_for_parent, daemon=True).start()
    print("PORT %d" % listener.getsockname()[1], flush=True)
    try:
        loop.run_forever()
    finally:
        server.close()


if __name__ == "__main__":
    main()
