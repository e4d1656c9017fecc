#!/usr/bin/python3
"""Stand-in of the maker's web site, for the program and its tests.

    site_server.py DIR [--forever] [--lifetime SECONDS] [--remove]

Listens on 127.0.0.1 only, on a port the system picks, and writes the port to DIR/port once it
listens. Its base address, http://127.0.0.1:PORT/tarvik, is what TARVIK_SITE gives the program.

- /tarvik/NAME: the file NAME of the site/ folder beside this script (a file of that name in
  DIR/site/ is served in its place, so a test can offer other contents); names match whatever
  the case of their letters; in text files every "{site}" becomes the base address, so the
  online settings name this server.
- /tarvik/Service.asp?function=AddFeedBack&...: appends the decoded query, one JSON list of
  [key, value] pairs a line, to DIR/requests.log and answers DIR/reply.xml when present, else
  <ResultDescription><Result value="1"/></ResultDescription>.

Ends when DIR/stop appears or after its lifetime (300 seconds unless told), never with
--forever; then removes DIR/port and DIR/stop, or all of DIR with --remove.
"""
import argparse
import http.server
import json
import mimetypes
import os
import shutil
import threading
import time
import urllib.parse

SITE_ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "site")
PREFIX = "/tarvik/"
DEFAULT_REPLY = b'<ResultDescription><Result value="1"/></ResultDescription>'
TEXT_TYPES = (".asp", ".htm", ".html", ".txt", ".xml", ".css", ".js")


def inside(root, name):
    """The file NAME below root, its letters' case ignored as the maker's server does, or None
    when there is none or the name would leave root."""
    if not name or "\\" in name or "\0" in name:
        return None
    path = os.path.abspath(root)
    for part in name.split("/"):
        if part in ("", ".", ".."):
            return None
        try:
            entries = os.listdir(path)
        except OSError:
            return None
        match = part if part in entries else next((e for e in entries if e.lower() == part.lower()), None)
        if match is None:
            return None
        path = os.path.join(path, match)
    return path if os.path.isfile(path) else None


class Handler(http.server.BaseHTTPRequestHandler):
    server_version = "TarvikSite/1.0"

    def log_message(self, *args):
        pass

    def reply(self, status, body=b"", content_type="text/plain"):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        # Every answer may change between two requests (tests swap files and replies).
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def do_HEAD(self):
        self.do_GET()

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        if not url.path.startswith(PREFIX):
            return self.reply(404, b"not here")
        name = urllib.parse.unquote(url.path[len(PREFIX):])
        if name.lower() == "service.asp":
            return self.service(url.query)
        path = inside(os.path.join(self.server.state_dir, "site"), name) or inside(SITE_ROOT, name)
        if not path:
            return self.reply(404, b"not here")
        with open(path, "rb") as f:
            body = f.read()
        if path.lower().endswith(TEXT_TYPES):
            body = body.replace(b"{site}", self.server.base.encode("ascii"))
        content_type = mimetypes.guess_type(path)[0] or "application/octet-stream"
        if path.lower().endswith(".asp"):
            content_type = "text/plain"
        self.reply(200, body, content_type)

    def service(self, query):
        pairs = urllib.parse.parse_qsl(query, keep_blank_values=True, encoding="utf-8", errors="replace")
        if next((value for key, value in pairs if key == "function"), None) != "AddFeedBack":
            return self.reply(404, b"unknown function")
        with self.server.log_lock:
            with open(os.path.join(self.server.state_dir, "requests.log"), "a", encoding="utf-8") as log:
                log.write(json.dumps([list(p) for p in pairs], ensure_ascii=False) + "\n")
        try:
            with open(os.path.join(self.server.state_dir, "reply.xml"), "rb") as f:
                body = f.read()
        except OSError:
            body = DEFAULT_REPLY
        self.reply(200, body, "text/xml")


def main():
    parser = argparse.ArgumentParser(description="Stand-in of the maker's web site (loopback only).")
    parser.add_argument("dir", help="folder for the port file, the request log, replies and stop")
    parser.add_argument("--forever", action="store_true", help="no lifetime: end only on DIR/stop")
    parser.add_argument("--lifetime", type=float, default=300.0, help="seconds before it ends by itself")
    parser.add_argument("--remove", action="store_true", help="remove DIR when ending")
    args = parser.parse_args()

    state_dir = os.path.abspath(args.dir)
    # A test run waits for its output pipes to close: the server does not hold them.
    devnull = os.open(os.devnull, os.O_RDWR)
    for fd in (0, 1, 2):
        os.dup2(devnull, fd)
    os.makedirs(state_dir, exist_ok=True)
    httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    httpd.daemon_threads = True
    httpd.state_dir = state_dir
    httpd.base = "http://127.0.0.1:%d/tarvik" % httpd.server_address[1]
    httpd.log_lock = threading.Lock()
    threading.Thread(target=httpd.serve_forever, daemon=True).start()

    port_file = os.path.join(state_dir, "port")
    with open(port_file + ".tmp", "w") as f:
        f.write("%d\n" % httpd.server_address[1])
    os.replace(port_file + ".tmp", port_file)

    stop = os.path.join(state_dir, "stop")
    deadline = None if args.forever else time.time() + args.lifetime
    while not os.path.exists(stop) and (deadline is None or time.time() < deadline):
        time.sleep(0.1)
    httpd.shutdown()
    if args.remove:
        shutil.rmtree(state_dir, ignore_errors=True)
    else:
        for name in (port_file, stop):
            try:
                os.remove(name)
            except OSError:
                pass


if __name__ == "__main__":
    main()
