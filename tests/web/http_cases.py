#!/usr/bin/python3
"""Loopback HTTP server with one answer per request case of the web request tests.

    http_cases.py DIR

Listens on 127.0.0.1 only and writes its port to DIR/port once it listens. Ends when DIR/stop
appears or after a fixed lifetime, whichever is first, and then removes DIR.

Bodies are made by text_body(): the tests build the same texts.
"""
import http.server
import os
import shutil
import sys
import threading
import time

LIFETIME_SECONDS = 180


def ascii_body(size):
    """size bytes of lower-case letters."""
    return bytes(ord("a") + i % 26 for i in range(size))


def chinese_text(count):
    """count characters: ideographs, with an ASCII letter after every seventh, so that the
    double-byte characters fall across read boundaries at odd and even offsets alike."""
    chars = []
    for i in range(count):
        chars.append(chr(ord("a") + i % 26) if i % 8 == 7 else chr(0x4E00 + (i * 37) % 0x51A6))
    return "".join(chars)


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def reply(self, status, body=b"", headers=()):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        self.wfile.write(body)

    def base(self):
        return "http://127.0.0.1:%d" % self.server.server_address[1]

    def do_GET(self):
        path = self.path
        if path in ("/size/1023", "/size/1024", "/size/0"):
            self.reply(200, ascii_body(int(path.rsplit("/", 1)[1])))
        elif path == "/headers":
            text = "Accept=%s|User-Agent=%s" % (self.headers.get("Accept", ""), self.headers.get("User-Agent", ""))
            self.reply(200, text.encode("ascii", "replace"))
        elif path == "/chunked":
            body = ascii_body(3000)
            self.send_response(200)
            self.send_header("Transfer-Encoding", "chunked")
            self.send_header("Cache-Control", "no-store")
            self.end_headers()
            at = 0
            for size in (1, 700, 1023, 1024, 252):
                chunk = body[at:at + size]
                at += size
                self.wfile.write(b"%x\r\n" % len(chunk) + chunk + b"\r\n")
            self.wfile.write(b"0\r\n\r\n")
        elif path in ("/moved/301", "/moved/302", "/moved/303"):
            self.reply(int(path[-3:]), b"moved", [("Location", self.base() + "/target")])
        elif path == "/target":
            self.reply(200, b"target body")
        elif path == "/redirect/no-location":
            self.reply(302, b"nowhere")
        elif path == "/redirect/https":
            self.reply(302, b"", [("Location", "https://127.0.0.1:%d/target" % self.server.server_address[1])])
        elif path == "/redirect/missing":
            self.reply(302, b"", [("Location", self.base() + "/missing")])
        elif path == "/redirect/dead":
            self.reply(302, b"", [("Location", "http://127.0.0.1:1/target")])
        elif path == "/redirect/content-location":
            self.reply(302, b"", [("Content-Location", "http://127.0.0.1:1/wrong"), ("Location", self.base() + "/target")])
        elif path == "/denied":
            self.reply(401, b"no entry", [("WWW-Authenticate", 'Basic realm="tarvik"')])
        elif path == "/cp936":
            self.reply(200, chinese_text(3000).encode("gbk"), [("Content-Type", "text/plain; charset=gbk")])
        elif path == "/cut":
            body = ascii_body(1500)
            self.send_response(200)
            self.send_header("Content-Length", "5000")
            self.end_headers()
            self.wfile.write(body)
            self.wfile.flush()
            self.close_connection = True
        else:
            self.reply(404, b"not here")


def main():
    base = sys.argv[1]
    # A test run waits for its output pipes to close: the server does not hold them.
    devnull = os.open(os.devnull, os.O_RDWR)
    for fd in (0, 1, 2):
        os.dup2(devnull, fd)
    os.makedirs(base, exist_ok=True)
    httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    httpd.daemon_threads = True
    threading.Thread(target=httpd.serve_forever, daemon=True).start()
    tmp = os.path.join(base, "port.tmp")
    with open(tmp, "w") as f:
        f.write("%d\n" % httpd.server_address[1])
    os.replace(tmp, os.path.join(base, "port"))
    deadline = time.time() + LIFETIME_SECONDS
    stop = os.path.join(base, "stop")
    while time.time() < deadline and not os.path.exists(stop):
        time.sleep(0.1)
    httpd.shutdown()
    shutil.rmtree(base, ignore_errors=True)


if __name__ == "__main__":
    main()
