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

Faults, as a provider's server shows them: --refuse ADDRESS answers RCPT TO
of that address "550 5.1.1 User unknown" (may be given several times);
--busy-after N answers the MAIL FROM of the next --busy-times transactions
after N accepted messages "451 4.7.1 Rate limit exceeded, try again later";
--drop-at-rcpt N drops the connection without an answer at the N-th RCPT TO
the server sees (counted over all connections); --slow-after N with
--slow-ms M answers MAIL FROM only after M milliseconds once N messages were
accepted (a busy server: the client's window gets its turns meanwhile).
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
    def __init__(self, folder, refuse=(), busy_after=None, busy_times=0, drop_at_rcpt=0,
                 slow_after=None, slow_ms=0, pipelining=False):
        self.folder = folder
        self.pipelining = pipelining
        self.count = 0
        self.refuse = set(refuse)
        self.busy_after = busy_after
        self.busy_left = busy_times
        self.drop_at_rcpt = drop_at_rcpt
        self.rcpts = 0
        self.slow_after = slow_after
        self.slow_ms = slow_ms

    async def handle_EHLO(self, server, session, envelope, hostname, responses):
        # The server reads one command at a time, so commands sent together
        # are answered in order: it may announce PIPELINING.
        session.host_name = hostname
        if self.pipelining:
            responses.insert(len(responses) - 1, "250-PIPELINING")
        return responses

    async def handle_MAIL(self, server, session, envelope, address, mail_options):
        if self.slow_after is not None and self.count >= self.slow_after:
            await asyncio.sleep(self.slow_ms / 1000)
        if self.busy_after is not None and self.count >= self.busy_after and self.busy_left > 0:
            self.busy_left -= 1
            return "451 4.7.1 Rate limit exceeded, try again later"
        envelope.mail_from = address
        envelope.mail_options.extend(mail_options)
        return "250 OK"

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        self.rcpts += 1
        if self.rcpts == self.drop_at_rcpt:
            server.transport.abort()
            return "421 4.4.2 Connection dropped"
        if address in self.refuse:
            return "550 5.1.1 User unknown"
        envelope.rcpt_tos.append(address)
        envelope.rcpt_options.extend(rcpt_options)
        return "250 OK"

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
    parser.add_argument("--refuse", action="append", default=[])
    parser.add_argument("--busy-after", type=int)
    parser.add_argument("--busy-times", type=int, default=0)
    parser.add_argument("--drop-at-rcpt", type=int, default=0)
    parser.add_argument("--slow-after", type=int)
    parser.add_argument("--slow-ms", type=int, default=0)
    parser.add_argument("--pipelining", action="store_true")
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

    handler = SaveMessages(args.folder, args.refuse, args.busy_after, args.busy_times, args.drop_at_rcpt,
                           args.slow_after, args.slow_ms, args.pipelining)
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
