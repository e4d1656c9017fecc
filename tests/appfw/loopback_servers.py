#!/usr/bin/python3
"""Loopback HTTP and FTP servers for the internet session tests.

    loopback_servers.py DIR

Listens on 127.0.0.1 only, on ports the system picks, and writes "HTTP_PORT FTP_PORT" to
DIR/ports once both listen. FTP account "tarvik"/"secret" with home DIR/ftp (it holds a folder
"reports"). Ends when DIR/stop appears or after a fixed lifetime, whichever is first,
and then removes DIR.
"""
import http.server
import os
import shutil
import sys
import threading
import time

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer

LIFETIME_SECONDS = 120


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def reply(self, status, body=b"", headers=()):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def do_GET(self):
        if self.path == "/hello":
            agent = self.headers.get("User-Agent", "")
            accept = self.headers.get("Accept", "")
            self.reply(200, b"hello body\r\nsecond line", [("X-Tarvik-Test", "yes"), ("X-Agent-Seen", agent),
                                                         ("X-Accept-Seen", accept)])
        elif self.path == "/redirect":
            self.reply(302, b"", [("Location", "/hello")])
        elif self.path == "/empty":
            self.reply(200)
        elif self.path.startswith("/big"):
            self.reply(200, bytes(range(256)) * 64)
        else:
            self.reply(404, b"not here")


def main():
    base = sys.argv[1]
    ftp_home = os.path.join(base, "ftp")
    os.makedirs(os.path.join(ftp_home, "reports"), exist_ok=True)

    httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    threading.Thread(target=httpd.serve_forever, daemon=True).start()

    authorizer = DummyAuthorizer()
    authorizer.add_user("tarvik", "secret", ftp_home, perm="elradfmw")
    handler = FTPHandler
    handler.authorizer = authorizer
    handler.auth_failed_timeout = 0.1  # a refused login answers at once
    ftpd = FTPServer(("127.0.0.1", 0), handler)

    tmp = os.path.join(base, "ports.tmp")
    with open(tmp, "w") as f:
        f.write("%d %d\n" % (httpd.server_address[1], ftpd.address[1]))
    os.replace(tmp, os.path.join(base, "ports"))

    deadline = time.time() + LIFETIME_SECONDS
    stop = os.path.join(base, "stop")
    while time.time() < deadline and not os.path.exists(stop):
        ftpd.serve_forever(timeout=0.2, blocking=False)
    ftpd.close_all()
    httpd.shutdown()
    shutil.rmtree(base, ignore_errors=True)


if __name__ == "__main__":
    main()
