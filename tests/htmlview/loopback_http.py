#!/usr/bin/python3
"""Loopback HTTP server for the HTML view tests.

    loopback_http.py DIR

Listens on 127.0.0.1 on a port the system picks and writes it to DIR/port once it listens.
/slow.gif answers only once DIR/release exists. Ends when DIR/stop appears or after a fixed
lifetime, whichever is first, and then removes DIR.
"""
import http.server
import os
import shutil
import sys
import threading
import time

LIFETIME_SECONDS = 120
GIF_1X1 = (b"GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\x00\x00\x00\x00\x00!\xf9\x04\x01\x00\x00\x00\x00"
           b",\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02D\x01\x00;")
BASE = sys.argv[1] if len(sys.argv) > 1 else "."


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def reply(self, status, body=b"", content_type="text/html"):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        if self.path == "/page.htm":
            self.reply(200, b"<html><head><title>Loop  Page</title></head><body><p>hello "
                            b"<img id=slow src='/slow.gif'><a id=rel href='sub/next.htm'>next</a></body></html>")
        elif self.path == "/dir/last.htm":
            self.reply(200, b"<p>no title here")
        elif self.path == "/gb.htm":
            self.reply(200, b"<p id=t>\xd6\xd0", "text/html; charset=gb2312")
        elif self.path == "/slow.gif":
            release = os.path.join(BASE, "release")
            deadline = time.time() + 60
            while not os.path.exists(release) and time.time() < deadline:
                time.sleep(0.05)
            self.reply(200, GIF_1X1, "image/gif")
        elif self.path == "/pic.gif":
            self.reply(200, GIF_1X1, "image/gif")
        else:
            self.reply(404, b"<p>not here")


def main():
    # The test's output pipes are not held: a test run waits for them to close.
    devnull = os.open(os.devnull, os.O_RDWR)
    for fd in (0, 1, 2):
        os.dup2(devnull, fd)
    httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    httpd.daemon_threads = True
    threading.Thread(target=httpd.serve_forever, daemon=True).start()
    tmp = os.path.join(BASE, "port.tmp")
    with open(tmp, "w") as f:
        f.write("%d\n" % httpd.server_address[1])
    os.replace(tmp, os.path.join(BASE, "port"))
    deadline = time.time() + LIFETIME_SECONDS
    stop = os.path.join(BASE, "stop")
    while time.time() < deadline and not os.path.exists(stop):
        time.sleep(0.1)
    httpd.shutdown()
    shutil.rmtree(BASE, ignore_errors=True)


if __name__ == "__main__":
    main()
