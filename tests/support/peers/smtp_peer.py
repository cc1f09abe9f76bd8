#!/usr/bin/python3
"""An SMTP server on 127.0.0.1 for tests, over Debian's aiosmtpd.

Prints its port on the first line of standard output. Modes: plain, starttls (STARTTLS offered
and required before MAIL), tls (TLS from the first byte), no-starttls (never offers it),
greeting-421 (answers every connection with 421 and hangs up), silent (accepts and says nothing),
sink (as plain, but each mail is taken unread and recorded as its envelope alone: a server that
costs a client no more than the conversation, for the benches).
--stall-quit never answers QUIT (it records {"quit": true} when QUIT arrives), as a server that is
slow to say goodbye.
Log-on: --user/--password make AUTH required, offering PLAIN and LOGIN plus CRAM-MD5 (RFC 2195)
unless --mechanisms names fewer. --refuse ADDRESS=CODE answers RCPT TO for that address with the
code, or with "CODE/N" for its first N tries only; --refuse-data TEXT=CODE answers the end of a
mail's data with the code when the data holds TEXT. Every mail taken is appended to --record as one
JSON line: envelope, raw data, log-on and TLS, the greeting's name, and the message as a mail reader
parses it (subject, Date, Message-ID, content type, charset and the decoded body), with what a
strict reader makes of it ("strict": Python's parser with policy=strict, its decoded subject and
content and every defect it or a header found, or the error it raised) and whether the header block
is ASCII alone ("head_ascii"). Every refusal is appended too, as {"refused": code, "rcpt": address}.
--log FILE adds to each mail's line what FILE held when the end of the mail's data arrived ("log").
"""
import argparse
import asyncio
import base64
import email
import email.parser
import email.policy
import email.utils
import hmac
import json
import os
import ssl
import sys
import time

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword

REPLIES = {"421": "421 Service not available", "450": "450 Mailbox busy", "451": "451 Try again later",
           "550": "550 No such user here", "552": "552 Too much mail", "554": "554 Transaction failed"}


def strict_reading(raw):
    """The mail as a strict reader sees it: decoded subject and body, and every defect."""
    try:
        mail = email.parser.BytesParser(policy=email.policy.strict).parsebytes(raw)
        defects = [repr(d) for d in mail.defects]
        for name, value in mail.items():
            defects += ["%s: %r" % (name, d) for d in getattr(value, "defects", ())]
        return {"subject": str(mail["Subject"]), "content": mail.get_content(), "defects": defects}
    except Exception as e:  # the strict policy raises on a defect
        return {"error": repr(e)}


def head_ascii(raw):
    head = raw.split(b"\r\n\r\n", 1)[0]
    return all(32 <= b < 127 or b in (9, 10, 13) for b in head)


class Handler:
    def __init__(self, args):
        self.args = args
        self.refuse = {}
        for item in args.refuse:
            address, code = item.split("=", 1)
            code, _, times = code.partition("/")
            self.refuse[address] = [code, int(times) if times else None]

    def record(self, entry):
        if self.args.record:
            with open(self.args.record, "a", encoding="utf-8") as f:
                f.write(json.dumps(entry) + "\n")

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        rule = self.refuse.get(address)
        if rule and rule[1] != 0:
            if rule[1] is not None:
                rule[1] -= 1
            self.record({"refused": rule[0], "rcpt": address})
            return REPLIES.get(rule[0], rule[0] + " Refused")
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        log = None
        if self.args.log:
            try:
                with open(self.args.log, "rb") as f:
                    log = f.read().decode("latin-1")
            except OSError as e:
                log = repr(e)
        raw = envelope.original_content
        if self.args.mode == "sink":
            self.record({"from": envelope.mail_from, "to": envelope.rcpt_tos})
            return "250 Message accepted for delivery"
        for item in self.args.refuse_data:
            text, code = item.rsplit("=", 1)
            if text.encode() in raw:
                self.record({"refused": code, "rcpt": ",".join(envelope.rcpt_tos), "data": text})
                return REPLIES.get(code, code + " Refused")
        mail = email.message_from_bytes(raw)
        body = mail.get_payload(decode=True) or b""
        charset = mail.get_content_charset()
        entry = {"from": envelope.mail_from, "to": envelope.rcpt_tos,
                 "data": raw.decode("utf-8", "replace"),
                 "authenticated": bool(session.authenticated),
                 "mechanism": getattr(session, "mechanism", None),
                 "tls": session.ssl is not None,
                 "helo": session.host_name,
                 "headers": list(mail.keys()),
                 "subject": mail.get("Subject"),
                 "date": mail.get("Date"),
                 "date_parses": email.utils.parsedate_tz(mail.get("Date", "")) is not None,
                 "message_id": mail.get("Message-ID"),
                 "mime_version": mail.get("MIME-Version"),
                 "content_type": mail.get_content_type(),
                 "charset": charset,
                 "encoding": mail.get("Content-Transfer-Encoding"),
                 "body": body.decode(charset or "ascii", "replace"),
                 "strict": strict_reading(raw),
                 "head_ascii": head_ascii(raw)}
        if log is not None:
            entry["log"] = log
        self.record(entry)
        return "250 Message accepted for delivery"

    async def auth_CRAM__MD5(self, server, args):
        challenge = "<%d.%d@mx.test>" % (os.getpid(), time.time_ns())
        answer = await server.challenge_auth(challenge)
        if answer is None or not isinstance(answer, bytes):
            return AuthResult(success=False, handled=False)
        try:
            user, digest = answer.decode("utf-8").rsplit(" ", 1)
        except ValueError:
            return AuthResult(success=False, handled=False)
        expected = hmac.new(self.args.password.encode(), challenge.encode(), "md5").hexdigest()
        ok = user == self.args.user and hmac.compare_digest(digest, expected)
        server.session.mechanism = "CRAM-MD5"
        return AuthResult(success=ok, handled=False, auth_data=LoginPassword(user.encode(), b"(cram-md5)"))


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--mode", default="plain")
    p.add_argument("--cert")
    p.add_argument("--key")
    p.add_argument("--user")
    p.add_argument("--password")
    p.add_argument("--mechanisms", default="PLAIN,LOGIN,CRAM-MD5")
    p.add_argument("--refuse", action="append", default=[])
    p.add_argument("--refuse-data", action="append", default=[])
    p.add_argument("--record")
    p.add_argument("--log")
    p.add_argument("--stall-quit", action="store_true")
    args = p.parse_args()

    context = None
    if args.cert:
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(args.cert, args.key)

    handler = Handler(args)

    def authenticate(server, session, envelope, mechanism, data):
        session.mechanism = mechanism
        if isinstance(data, LoginPassword):
            ok = data.login.decode() == args.user and data.password.decode() == args.password
            return AuthResult(success=ok, auth_data=data)
        return AuthResult(success=False)

    wanted = set(m.strip().upper() for m in args.mechanisms.split(",") if m.strip())
    excluded = [m for m in ("PLAIN", "LOGIN", "CRAM-MD5") if m not in wanted]

    class StallingSMTP(SMTP):
        async def smtp_QUIT(self, arg):
            handler.record({"quit": True})
            await asyncio.sleep(3600)

    def factory():
        kw = dict(hostname="mx.test", ident="test peer", timeout=30, auth_require_tls=False,
                  auth_exclude_mechanism=excluded)
        if args.user:
            kw.update(auth_required=True, authenticator=authenticate)
        if args.mode == "starttls":
            kw.update(tls_context=context, require_starttls=True)
        return (StallingSMTP if args.stall_quit else SMTP)(handler, **kw)

    async def refuse(reader, writer):
        writer.write(b"421 mx.test Service not available, closing channel\r\n")
        await writer.drain()
        writer.close()

    async def silent(reader, writer):
        await asyncio.sleep(3600)

    async def serve():
        loop = asyncio.get_running_loop()
        if args.mode == "greeting-421":
            server = await asyncio.start_server(refuse, "127.0.0.1", 0)
        elif args.mode == "silent":
            server = await asyncio.start_server(silent, "127.0.0.1", 0)
        else:
            server = await loop.create_server(factory, "127.0.0.1", 0,
                                              ssl=context if args.mode == "tls" else None)
        print(server.sockets[0].getsockname()[1], flush=True)
        async with server:
            await server.serve_forever()

    try:
        asyncio.run(serve())
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
