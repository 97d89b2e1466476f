#!/usr/bin/env python3
"""A local web server for the download tests, on 127.0.0.1 at free ports.

chart_server.py FOLDER [--forever]: serves the .html files of FOLDER under
these paths (NAME a file name):
  /charts/NAME    ETag, Last-Modified, If-None-Match, Range with If-Range, gzip
  /plain/NAME     the same without gzip
  /redirect/NAME  302 to /charts/NAME
  /cut/NAME       a whole request is cut after half the bytes; a Range is served
  /stall/NAME     half the bytes, then silence
  /huge/NAME      claims 3 GiB
  /missing/NAME   404        /error/NAME   500
  /login/NAME     200 with a page that is no chart
  /log            the requests so far, one line each: PATH RANGE STATUS
The same over TLS on a second port, with a certificate of a test authority
made with openssl at start, and beside CA_FILE the certificate other.pem of
an unrelated authority. Prints one line "PID HTTP_PORT HTTPS_PORT CA_FILE",
then serves until its parent ends (or for ever, with --forever).
"""
import gzip
import http.server
import os
import signal
import socketserver
import ssl
import subprocess
import sys
import tempfile
import threading
import time

folder = sys.argv[1]
forever = "--forever" in sys.argv
log = []
log_lock = threading.Lock()
LAST_MODIFIED = "Mon, 09 Sep 2024 12:00:00 GMT"
LOGIN_PAGE = b"<html><head><title>Hotel WLAN</title></head><body>Bitte anmelden</body></html>"


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def note(self, status):
        with log_lock:
            log.append("%s %s %d" % (self.path, self.headers.get("Range", "-"), status))

    def answer(self, status, body=b"", headers=()):
        self.note(status)
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        self.close_connection = True
        parts = self.path.split("/")
        if self.path == "/log":
            with log_lock:
                lines = "".join(line + "\n" for line in log)
            return self.answer(200, lines.encode())
        if len(parts) != 3:
            return self.answer(404)
        kind, name = parts[1], parts[2]
        file = os.path.join(folder, name)
        if not name.endswith(".html") or not os.path.isfile(file):
            return self.answer(404)
        with open(file, "rb") as f:
            body = f.read()
        if kind == "missing":
            return self.answer(404, b"not found")
        if kind == "error":
            return self.answer(500, b"server error")
        if kind == "login":
            return self.answer(200, LOGIN_PAGE)
        if kind == "redirect":
            return self.answer(302, b"", [("Location", "/charts/" + name)])
        if kind == "huge":
            self.note(200)
            self.send_response(200)
            self.send_header("Content-Length", str(3 << 30))
            self.end_headers()
            self.wfile.write(body[:1000])
            return
        zipped = kind == "charts" and "gzip" in self.headers.get("Accept-Encoding", "")
        etag = '"v1-gzip"' if zipped else '"v1"'
        validators = [("ETag", etag), ("Last-Modified", LAST_MODIFIED)]
        if self.headers.get("If-None-Match") == etag:
            return self.answer(304, b"", validators)
        wanted = self.headers.get("Range", "")
        if wanted.startswith("bytes=") and not zipped and self.headers.get("If-Range") in (
                etag, LAST_MODIFIED, None):
            start = int(wanted[6:].split("-")[0])
            if start >= len(body):
                return self.answer(416, b"", [("Content-Range", "bytes */%d" % len(body))])
            return self.answer(206, body[start:], validators + [
                ("Content-Range", "bytes %d-%d/%d" % (start, len(body) - 1, len(body)))])
        if zipped:
            return self.answer(200, gzip.compress(body), validators + [("Content-Encoding", "gzip")])
        if kind in ("cut", "stall"):
            self.note(200)
            self.send_response(200)
            for header, value in validators:
                self.send_header(header, value)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body[: len(body) // 2])
            self.wfile.flush()
            if kind == "stall":
                time.sleep(30)
            return
        return self.answer(200, body, validators)


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


def test_authority(where):
    def openssl(*args):
        subprocess.run(["openssl", *args], cwd=where, check=True, capture_output=True)

    for name, subject in (("ca", "Pictorel test authority"), ("other", "Unrelated authority")):
        openssl("req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                "-nodes", "-keyout", name + ".key", "-out", name + ".pem", "-days", "2",
                "-subj", "/CN=" + subject)
    openssl("req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
            "-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=127.0.0.1")
    # 127.0.0.1 also as a DNS name: Wine's certificate check compares the host
    # with DNS names only and never with IP addresses.
    with open(os.path.join(where, "server.ext"), "w") as f:
        f.write("subjectAltName=IP:127.0.0.1,DNS:127.0.0.1,DNS:localhost\n"
                "basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n")
    openssl("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
            "-CAcreateserial", "-out", "server.pem", "-days", "2", "-extfile", "server.ext")
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(os.path.join(where, "server.pem"), os.path.join(where, "server.key"))
    return context, os.path.join(where, "ca.pem")


def main():
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    where = tempfile.mkdtemp(prefix="chart-server-")
    plain = Server(("127.0.0.1", 0), Handler)
    secure = Server(("127.0.0.1", 0), Handler)
    context, authority = test_authority(where)
    secure.socket = context.wrap_socket(secure.socket, server_side=True)
    for server in (plain, secure):
        threading.Thread(target=server.serve_forever, daemon=True).start()
    print(os.getpid(), plain.server_address[1], secure.server_address[1], authority, flush=True)
    parent = os.getppid()
    try:
        while forever or os.getppid() == parent:
            time.sleep(0.5)
    finally:
        subprocess.run(["rm", "-rf", where])


if __name__ == "__main__":
    try:
        main()
    except KeyboardInterrupt:
        pass
