#!/usr/bin/python3
"""A WCTP gateway on 127.0.0.1 for tests: takes POSTed documents over HTTP (or HTTPS with
--cert/--key), checks each with xmllint for well-formedness, records it and answers as scripted.

Prints its port on the first line of standard output. --answers is a comma-separated list used in
turn (the last one repeats): success, client-success, 211, 604, 402, invalid, empty, silent (no
answer at all; the gateway serves nothing else meanwhile), huge (a success document with --huge-mb
megabytes of blanks inside it, 20 unless given), huge-chunked (the same sent in chunks, its length
never declared), long-failure (a 604 failure whose error text is
60,000 characters long), http-NNN (the success document under the HTTP status NNN, with a Location
for a 3xx), cut (the success document declared 100 bytes longer than it is, then the connection
closed). --script
ID=ANSWERS (repeatable) gives the requests for the recipient ID their own such list, so that one
gateway serves many messages of one run. Each request is appended to --record as one JSON line:
path, host, user agent, content type, recipient, body, well-formed.
"""
import argparse
import json
import re
import ssl
import subprocess
import time
from http.server import BaseHTTPRequestHandler, HTTPServer

HEAD = '<?xml version="1.0"?>\n<!DOCTYPE wctp-Operation SYSTEM "http://dtd.wctp.org/wctp-dtd-v1r1.dtd">\n'
ANSWERS = {
    "success": HEAD + '<wctp-Operation wctpVersion="wctp-dtd-v1r1">\n<wctp-Confirmation>\n'
               '<wctp-Success successCode="200" successText="Accepted"></wctp-Success>\n'
               '</wctp-Confirmation>\n</wctp-Operation>\n',
    "client-success": HEAD + '<wctp-Operation wctpVersion="wctp-dtd-v1r1"><wctp-SubmitClientResponse>'
                      '<wctp-ClientSuccess successCode="200" successText="Accepted" trackingNumber="7"/>'
                      '</wctp-SubmitClientResponse></wctp-Operation>',
    "211": HEAD + '<wctp-Operation wctpVersion="wctp-dtd-v1r1">\n<wctp-Confirmation>\n'
           '<wctp-Success successCode="211" successText="Truncated"></wctp-Success>\n'
           '</wctp-Confirmation>\n</wctp-Operation>\n',
    "604": HEAD + '<wctp-Operation wctpVersion="wctp-dtd-v1r1">\n<wctp-Confirmation>\n'
           '<wctp-Failure errorCode="604" errorText="Internal error, try later"></wctp-Failure>\n'
           '</wctp-Confirmation>\n</wctp-Operation>\n',
    "402": HEAD + '<wctp-Operation wctpVersion="wctp-dtd-v1r1">\n<wctp-Confirmation>\n'
           '<wctp-Failure errorCode="402" errorText="Unknown recipient"></wctp-Failure>\n'
           '</wctp-Confirmation>\n</wctp-Operation>\n',
    "long-failure": HEAD + '<wctp-Operation wctpVersion="wctp-dtd-v1r1">\n<wctp-Confirmation>\n'
                    '<wctp-Failure errorCode="604" errorText="' + "busy " * 12000 + '"></wctp-Failure>\n'
                    '</wctp-Confirmation>\n</wctp-Operation>\n',
    "invalid": '<html><body>Service temporarily unavailable</body></html>',
    "empty": '',
}


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--answers", default="success")
    p.add_argument("--script", action="append", default=[])
    p.add_argument("--record", required=True)
    p.add_argument("--cert")
    p.add_argument("--key")
    p.add_argument("--huge-mb", type=int, default=20)
    args = p.parse_args()
    scripts = {"": args.answers.split(",")}
    for item in args.script:
        recipient, answers = item.split("=", 1)
        scripts[recipient] = answers.split(",")
    served = {}

    class Handler(BaseHTTPRequestHandler):
        # Keeps the connection after a reply, as gateways do: a server that closes at once races
        # the client's reading of its reply.
        protocol_version = "HTTP/1.1"

        def do_POST(self):
            length = int(self.headers.get("Content-Length", "0"))
            body = self.rfile.read(length)
            # Checked from standard input: a file of its own would stay behind whenever the test
            # ends the gateway while xmllint reads it.
            check = subprocess.run(["xmllint", "--noout", "--nonet", "-"], input=body, capture_output=True)
            text = body.decode("utf-8", "replace")
            found = re.search(r'recipientID="([^"]*)"', text)
            recipient = found.group(1) if found else ""
            entry = {"path": self.path, "host": self.headers.get("Host"), "agent": self.headers.get("User-Agent"),
                     "type": self.headers.get("Content-Type"), "recipient": recipient, "body": text,
                     "wellformed": check.returncode == 0, "xmllint": check.stderr.decode("utf-8", "replace")}
            with open(args.record, "a", encoding="utf-8") as out:
                out.write(json.dumps(entry) + "\n")
            key = recipient if recipient in scripts else ""
            answers = scripts[key]
            name = answers[min(served.get(key, 0), len(answers) - 1)]
            served[key] = served.get(key, 0) + 1
            if name == "silent":
                time.sleep(3600)
                return
            status = 200
            if name.startswith("http-"):
                status = int(name[5:])
                name = "success"
            if name in ("huge", "huge-chunked"):
                success = ANSWERS["success"]
                cut = success.index("<wctp-Confirmation>")
                reply = (success[:cut] + " " * (args.huge_mb << 20) + success[cut:]).encode("utf-8")
            else:
                reply = ANSWERS["success" if name == "cut" else name].encode("utf-8")
            self.send_response(status)
            self.send_header("Content-Type", "text/xml")
            if 300 <= status < 400:
                self.send_header("Location", "http://%s:%d/moved" % self.server.server_address)
            chunked = name == "huge-chunked"
            if chunked:
                self.send_header("Transfer-Encoding", "chunked")
            else:
                self.send_header("Content-Length", str(len(reply) + (100 if name == "cut" else 0)))
            self.end_headers()
            if name == "cut":
                self.close_connection = True
            try:
                if chunked:
                    # Made whole first, so that it goes as fast as the client reads.
                    step = 1 << 16
                    reply = b"".join(b"%x\r\n" % len(reply[k:k + step]) + reply[k:k + step] + b"\r\n"
                                     for k in range(0, len(reply), step)) + b"0\r\n\r\n"
                self.wfile.write(reply)
            except (BrokenPipeError, ConnectionResetError):
                self.close_connection = True

        def log_message(self, *a):
            pass

    server = HTTPServer(("127.0.0.1", 0), Handler)
    if args.cert:
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(args.cert, args.key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
