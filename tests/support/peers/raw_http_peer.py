#!/usr/bin/python3
"""An HTTP peer on 127.0.0.1 for tests that answers every request with the same bytes, exactly as
given: replies no HTTP library would write (lines ended otherwise than by CR LF, say).

Prints its port on the first line of standard output, then serves one connection after the
other: reads the request's head and its body by Content-Length, appends the body as one JSON line
to --record, writes the bytes of --reply and closes the connection.
"""
import argparse
import json
import socket


def read_request(conn):
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = conn.recv(65536)
        if not chunk:
            return None
        data += chunk
    head, _, body = data.partition(b"\r\n\r\n")
    length = 0
    for line in head.split(b"\r\n")[1:]:
        name, _, value = line.partition(b":")
        if name.strip().lower() == b"content-length":
            length = int(value.strip())
    while len(body) < length:
        chunk = conn.recv(65536)
        if not chunk:
            return None
        body += chunk
    return body[:length]


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--reply", required=True, help="file holding the reply's bytes")
    p.add_argument("--record", required=True)
    args = p.parse_args()
    with open(args.reply, "rb") as f:
        reply = f.read()
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", 0))
    server.listen(8)
    print(server.getsockname()[1], flush=True)
    while True:
        conn, _ = server.accept()
        with conn:
            body = read_request(conn)
            if body is None:
                continue
            with open(args.record, "a", encoding="utf-8") as out:
                out.write(json.dumps({"body": body.decode("utf-8", "replace")}) + "\n")
            conn.sendall(reply)
            conn.shutdown(socket.SHUT_WR)
            # Until the client has read and gone: a close with unread bytes would reset the
            # connection under the reply.
            try:
                while conn.recv(65536):
                    pass
            except ConnectionResetError:
                pass


if __name__ == "__main__":
    main()
