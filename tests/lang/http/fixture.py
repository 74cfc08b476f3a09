#!/usr/bin/env python3
"""The web server that the HTTP cases and the benchmark talk to.

    fixture.py ZEF CASE     runs one case (through run_case.py) against it
    fixture.py --serve      prints "PORT TLS-PORT" and serves until killed

Two listeners on 127.0.0.1, each on a port the system picks: plain HTTP,
and HTTPS with a certificate made for the run and signed by nobody, which
a client that verifies its peer must refuse. A case finds them in
ZEF_TEST_HTTP and ZEF_TEST_HTTPS (http://127.0.0.1:PORT, no slash).

What the server answers, by path:
  /echo           what it received: the method and the path as they
                  came, the headers but Host (one "Name: value" a line),
                  then "body" and the body's bytes in hexadecimal, or
                  "no body"
  /last           the echo of the last request before it
  /count          how many requests came (/last and /count not counted)
  /hdr            "hello", with X-Multi three times, Set-Cookie twice, and
                  the raw lines X-T:value, X-Space with spaces before its
                  value, X-Latin with the Latin-1 byte of é, and a name
                  with a space
  /status/N       status N with the body "status N"
  /crlf           the bytes a CR LF b CR LF
  /text           a byte-order mark, then line1 CR LF line2 CR line3 LF é
  /redirect/N     a chain of N redirects ending at /final ("final page")
  /to-file        a redirect to a file: url
  /big/N          N bytes of 64-byte lines of digits and letters
  /script         the Zef text "1 + 2"
  /stop           "stopped"; from then on the listener it came to takes
                  no connection, and a request on a connection still open
                  is dropped unanswered, as by a server that went away
"""
import functools
import http.server
import os
import shutil
import signal
import ssl
import subprocess
import sys
import tempfile
import threading
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
LINE = b"0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ:\n"


@functools.lru_cache(maxsize=4)
def big(n):
    whole = LINE * (n // len(LINE) + 1)
    return whole[:n]


class state:
    lock = threading.Lock()
    count = 0
    last = b""
    stopped = False


class handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    # Every method, whatever its name, is served the same way.
    def __getattr__(self, name):
        if name.startswith("do_"):
            return self.serve
        raise AttributeError(name)

    def reply(self, status, body, headers=(), raw=()):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        for line in raw:
            self._headers_buffer.append(line.encode("latin-1") + b"\r\n")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def echo(self):
        lines = [f"{self.command} {self.path}"]
        for name, value in self.headers.items():
            if name.lower() != "host":
                lines.append(f"{name}: {value}")
        length = self.headers.get("Content-Length")
        if length is None:
            lines.append("no body")
        else:
            lines.append("body " + self.rfile.read(int(length)).hex().upper())
        return ("\n".join(lines) + "\n").encode("utf-8")

    def serve(self):
        if state.stopped:
            # A connection kept open from before goes down unanswered.
            self.close_connection = True
            return
        path = self.path.split("?")[0]
        if path == "/count":
            return self.reply(200, str(state.count).encode())
        if path == "/last":
            return self.reply(200, state.last)
        text = self.echo()
        with state.lock:
            state.count += 1
            state.last = text
        parts = path.strip("/").split("/")
        if path == "/echo":
            self.reply(200, text)
        elif path == "/hdr":
            self.reply(200, b"hello",
                       [("X-Multi", "one"), ("X-Multi", "two"), ("X-Multi", "three"),
                        ("Set-Cookie", "a=1"), ("Set-Cookie", "b=2")],
                       ["X-T:value", "X-Space:   spaced", "X-Latin: caf\xe9", "Bad Name: x"])
        elif parts[0] == "status" and len(parts) == 2:
            self.reply(int(parts[1]), f"status {parts[1]}".encode())
        elif path == "/crlf":
            self.reply(200, b"a\r\nb\r\n")
        elif path == "/text":
            self.reply(200, b"\xef\xbb\xbfline1\r\nline2\rline3\n\xc3\xa9")
        elif parts[0] == "redirect" and len(parts) == 2:
            n = int(parts[1])
            target = f"/redirect/{n - 1}" if n > 1 else "/final"
            self.reply(302, b"moved", [("Location", target)])
        elif path == "/final":
            self.reply(200, b"final page")
        elif path == "/to-file":
            self.reply(302, b"moved", [("Location", "file:///etc/hostname")])
        elif parts[0] == "big" and len(parts) == 2:
            self.reply(200, big(int(parts[1])))
        elif path == "/script":
            self.reply(200, b"1 + 2")
        elif path == "/stop":
            self.close_connection = True
            self.reply(200, b"stopped", [("Connection", "close")])
            state.stopped = True
            server = self.server
            threading.Thread(target=lambda: (server.shutdown(), server.server_close()), daemon=True).start()
        else:
            self.reply(404, b"no such page")


class server(http.server.ThreadingHTTPServer):
    daemon_threads = True


def start(tls_dir=None):
    """Starts a listener in a thread of its own; answers it."""
    s = server(("127.0.0.1", 0), handler)
    if tls_dir:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(os.path.join(tls_dir, "cert.pem"), os.path.join(tls_dir, "key.pem"))
        s.socket = context.wrap_socket(s.socket, server_side=True)
    threading.Thread(target=s.serve_forever, daemon=True).start()
    return s


def self_signed(directory):
    subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2",
                    "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                    "-keyout", os.path.join(directory, "key.pem"),
                    "-out", os.path.join(directory, "cert.pem")],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def listeners(directory):
    self_signed(directory)
    plain, tls = start(), start(directory)
    # The TLS listener works for a client that trusts anything: a client
    # that refuses it refuses the certificate, not a dead port.
    trusting = ssl.create_default_context()
    trusting.check_hostname = False
    trusting.verify_mode = ssl.CERT_NONE
    opener = urllib.request.build_opener(urllib.request.ProxyHandler({}),
                                         urllib.request.HTTPSHandler(context=trusting))
    url = f"https://127.0.0.1:{tls.server_address[1]}/final"
    assert opener.open(url, timeout=30).read() == b"final page"
    return plain, tls


def main():
    directory = tempfile.mkdtemp(prefix="zef-http-")
    try:
        plain, tls = listeners(directory)
        state.count = 0
        if sys.argv[1:] == ["--serve"]:
            # Ended by a signal: the certificate's directory goes all the same.
            signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
            sys.stdout.write(f"{plain.server_address[1]} {tls.server_address[1]}\n")
            sys.stdout.flush()
            threading.Event().wait()
        env = dict(os.environ, ZEF_TEST_HTTP=f"http://127.0.0.1:{plain.server_address[1]}",
                   ZEF_TEST_HTTPS=f"https://127.0.0.1:{tls.server_address[1]}",
                   no_proxy="127.0.0.1", NO_PROXY="127.0.0.1")
        runner = os.path.join(HERE, "..", "..", "run_case.py")
        return subprocess.run([sys.executable, runner] + sys.argv[1:], env=env).returncode
    finally:
        shutil.rmtree(directory, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
