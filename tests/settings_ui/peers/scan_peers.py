#!/usr/bin/python3
"""Servers on 127.0.0.1 for the port scan's tests, each on a port of the system's choosing.

Greeters (plain TCP): "multi" greets with a multi-line 220, "refuse" with 554, "pop" with +OK,
"late" greets only after 16 seconds, "close" greets with 220 and hangs up at once, "mute" never
speaks. "tls" is an SMTP server speaking TLS from the first byte and "starttls" one offering
STARTTLS (both aiosmtpd, with the certificate and key given as arguments). "http" answers any
GET with a page, "http_empty" with an empty body.

Prints one JSON line of {name: port} and serves until standard input closes.
"""
import asyncio
import json
import ssl
import sys
from http.server import BaseHTTPRequestHandler

from aiosmtpd.smtp import SMTP


GREETINGS = {
    "multi": [(0, b"220-scan.test first line\r\n220-second line\r\n220 scan.test ready\r\n")],
    "refuse": [(0, b"554 no service here\r\n")],
    "pop": [(0, b"+OK POP3 ready\r\n")],
    "late": [(16, b"220 too late\r\n")],
    "close": [(0, b"220 bye at once\r\n")],
    "mute": [],
}


def greeter(name):
    async def serve(reader, writer):
        try:
            for delay, text in GREETINGS[name]:
                if delay:
                    await asyncio.sleep(delay)
                writer.write(text)
                await writer.drain()
            if name == "close":
                writer.close()
                return
            await reader.read()  # until the client hangs up
        except (ConnectionError, asyncio.CancelledError):
            pass
        finally:
            writer.close()
    return serve


class Handler:
    async def handle_DATA(self, server, session, envelope):
        return "250 OK"


def http_server(body):
    async def serve(reader, writer):
        try:
            request = await reader.readuntil(b"\r\n\r\n")
            if request.startswith(b"GET "):
                writer.write(b"HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: %d\r\n"
                             b"Connection: close\r\n\r\n" % len(body) + body)
                await writer.drain()
        except (ConnectionError, asyncio.IncompleteReadError, asyncio.LimitOverrunError):
            pass
        finally:
            writer.close()
    return serve


async def main(cert, key):
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(cert, key)
    servers = {}
    for name in GREETINGS:
        servers[name] = await asyncio.start_server(greeter(name), "127.0.0.1", 0)
    loop = asyncio.get_running_loop()
    servers["tls"] = await loop.create_server(
        lambda: SMTP(Handler(), hostname="scan.test"), "127.0.0.1", 0, ssl=context)
    servers["starttls"] = await loop.create_server(
        lambda: SMTP(Handler(), hostname="scan.test", tls_context=context, require_starttls=False),
        "127.0.0.1", 0)
    servers["http"] = await asyncio.start_server(http_server(b"<html><body>WCTP here</body></html>"),
                                                 "127.0.0.1", 0)
    servers["http_empty"] = await asyncio.start_server(http_server(b""), "127.0.0.1", 0)
    ports = {name: s.sockets[0].getsockname()[1] for name, s in servers.items()}
    print(json.dumps(ports), flush=True)
    await loop.run_in_executor(None, sys.stdin.read)
    for s in servers.values():
        s.close()


if __name__ == "__main__":
    asyncio.run(main(sys.argv[1], sys.argv[2]))
