#!/usr/bin/python3
"""The bundled demo catalogue: a small HTTPS search service on 127.0.0.1.

GET /soft/search?keyword=WORD answers with the hits whose name contains WORD
(letter case ignored) in the catalogue service's JSON format. "/" and "/forum"
serve two tiny pages, the defaults of the window's two picture links.

The first line on stdout is the port it listens on (useful with --port 0).
A self-signed certificate is made with the openssl command at the first start
and kept in the state folder.
"""

import argparse
import http.server
import json
import os
import signal
import socketserver
import ssl
import subprocess
import sys
import tempfile
import threading
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_DATA = os.path.join(HERE, "catalogue.json")
DEFAULT_PORT = 8443
HOST = "127.0.0.1"
MEMBERS = ("softname", "soft_download", "size", "version")
# A client that neither finishes its TLS handshake nor its request must not
# hold a thread for ever.
CLIENT_TIMEOUT_SECONDS = 20
# The query of a search is the keyword, so it is read as text up to this size.
MAX_KEYWORD_BYTES = 4096
BLANKS = " \t\r\n\u3000"

EMPTY_ANSWER = b'{"errno":0,"errmsg":"","data":{"list":[],"total":0}}'


class StartError(Exception):
    """A reason not to start, told to the user in one line."""


def default_state_dir():
    base = os.environ.get("XDG_STATE_HOME") or os.path.join(os.path.expanduser("~"), ".local", "state")
    return os.path.join(base, "vintrel-demo")


def load_catalogue(path):
    try:
        with open(path, encoding="utf-8") as f:
            entries = json.load(f)
    except (OSError, ValueError) as e:
        raise StartError(f"cannot read the catalogue {path}: {e}") from e
    if not isinstance(entries, list):
        raise StartError(f"the catalogue {path} is not a JSON array")
    hits = []
    for number, entry in enumerate(entries, 1):
        if not isinstance(entry, dict) or not isinstance(entry.get("softname"), str):
            raise StartError(f"the catalogue {path}: entry {number} has no name")
        hit = {"softid": number}
        hit.update({m: entry.get(m, "") for m in MEMBERS})
        hits.append(hit)
    return hits


# ---------------------------------------------------------------- certificate


def _certificate_usable(pem_path):
    try:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        # load_cert_chain opens its file twice, once for the certificate and once for the key;
        # through the descriptor both reads see the same file even if another start replaces it
        # in between.
        with open(pem_path, "rb") as pem:
            context.load_cert_chain(f"/proc/self/fd/{pem.fileno()}")
        return context
    except (OSError, ssl.SSLError):
        return None


def server_context(state_dir):
    """The TLS context, making the key and certificate first when none is usable.

    Key and certificate live in one file that is replaced atomically, so two
    services started at once in the same folder never pair a key with the
    other's certificate.
    """
    os.makedirs(state_dir, mode=0o700, exist_ok=True)
    pem_path = os.path.join(state_dir, "demo-catalogue.pem")
    context = _certificate_usable(pem_path) if os.path.exists(pem_path) else None
    if context is not None:
        return context
    try:
        _make_certificate(state_dir, pem_path)
    except (StartError, OSError):
        # A service started at the same moment may have made it meanwhile.
        if not os.path.exists(pem_path):
            raise
    context = _certificate_usable(pem_path)
    if context is None:
        raise StartError(f"the certificate {pem_path} cannot be used")
    return context


def _make_certificate(state_dir, pem_path):
    with tempfile.TemporaryDirectory(dir=state_dir) as work:
        key, cert = os.path.join(work, "key.pem"), os.path.join(work, "cert.pem")
        command = [
            "openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
            "-nodes", "-days", "3650", "-subj", "/CN=127.0.0.1",
            "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost",
            "-keyout", key, "-out", cert,
        ]
        try:
            subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=60)
        except FileNotFoundError as e:
            raise StartError("the openssl command is missing (Debian package openssl)") from e
        except (subprocess.CalledProcessError, subprocess.TimeoutExpired) as e:
            detail = getattr(e, "stderr", b"") or b""
            raise StartError("openssl could not make a certificate: " + detail.decode(errors="replace").strip()) from e
        combined = os.path.join(work, "combined.pem")
        fd = os.open(combined, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600)
        with os.fdopen(fd, "wb") as out:
            for part in (key, cert):
                with open(part, "rb") as f:
                    out.write(f.read())
        os.replace(combined, pem_path)


# ---------------------------------------------------------------- answers


def keyword_of(raw_target):
    """The keyword of a request target, as text; None when there is none.

    The window appends the keyword unencoded, so everything after "keyword="
    belongs to it, "&" and "+" included ("Notepad++"). %XX sequences are
    decoded; the bytes are read as UTF-8, else as GBK, which is what a client
    that sends its own code page raw would give.
    """
    _, _, query = raw_target.partition(b"?")
    query = query.partition(b"#")[0]
    if query.startswith(b"keyword="):
        value = query[len(b"keyword="):]
    else:
        at = query.find(b"&keyword=")
        if at < 0:
            return None
        value = query[at + len(b"&keyword="):]
    value = urllib.parse.unquote_to_bytes(value[:MAX_KEYWORD_BYTES * 3])[:MAX_KEYWORD_BYTES]
    for encoding in ("utf-8", "gbk"):
        try:
            return value.decode(encoding)
        except UnicodeDecodeError:
            pass
    return value.decode("utf-8", errors="replace")


def search(hits, keyword):
    wanted = keyword.strip(BLANKS).casefold()
    return [h for h in hits if wanted in h["softname"].casefold()]


def answer_bytes(found):
    if not found:
        return EMPTY_ANSWER
    answer = {"errno": 0, "errmsg": "", "data": {"list": found, "total": len(found)}}
    text = json.dumps(answer, ensure_ascii=True, separators=(",", ":"))
    # The service writes every "/" as "\/"; outside strings JSON has no "/".
    return text.replace("/", "\\/").encode("ascii")


def page(title, lines):
    body = "".join(f"<p>{line}</p>\n" for line in lines)
    return (
        "<!DOCTYPE html>\n<html lang=\"zh-CN\"><head><meta charset=\"utf-8\">"
        f"<title>{title}</title></head>\n<body>\n<h1>{title}</h1>\n{body}</body></html>\n"
    ).encode("utf-8")


HOME_PAGE = page(
    "Vintrel 演示软件库",
    [
        "这是 Vintrel 自带的演示软件库，只在本机 127.0.0.1 上运行。",
        "搜索接口：<code>/soft/search?keyword=关键字</code>",
        "The demo catalogue bundled with Vintrel. Search it from the program's window.",
    ],
)
FORUM_PAGE = page(
    "Vintrel 论坛",
    [
        "Vintrel 的程序与源代码只在此论坛发布。",
        "The forum page of the demo set-up; a real installation points this link elsewhere.",
    ],
)


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "VintrelDemoCatalogue/1.0"
    timeout = CLIENT_TIMEOUT_SECONDS

    def setup(self):
        # The handshake runs here, on the request's own thread, so a slow or
        # silent client cannot stall the accepting thread.
        self.request.settimeout(CLIENT_TIMEOUT_SECONDS)
        self.request = self.server.tls.wrap_socket(self.request, server_side=True)
        super().setup()

    def parse_request(self):
        # The window sends the keyword as typed, so blanks and non-ASCII bytes
        # may arrive raw in the request line. The base class splits the line
        # at Unicode blanks (0x85 and 0xA0 among them), so such bytes are
        # escaped first and the target is everything between method and version.
        parts = self.raw_requestline.rstrip(b"\r\n").split(b" ")
        if len(parts) >= 3 and parts[-1].startswith(b"HTTP/"):
            target = b" ".join(parts[1:-1])
            target = b"".join(b"%%%02X" % b if b >= 0x80 or b == 0x20 else bytes([b]) for b in target)
            self.raw_requestline = parts[0] + b" " + target + b" " + parts[-1] + b"\r\n"
        return super().parse_request()

    def _raw_target(self):
        # The request line is read as Latin-1, so this gives back its bytes.
        return self.path.encode("latin-1", errors="replace")

    def _send(self, status, content_type, body, head_only=False):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if not head_only:
            self.wfile.write(body)

    def _answer(self, head_only):
        target = self._raw_target()
        path = target.partition(b"?")[0].partition(b"#")[0]
        if path == b"/soft/search":
            keyword = keyword_of(target)
            if keyword is None:
                body = json.dumps({"errno": 1, "errmsg": "keyword missing", "data": {"list": [], "total": 0}},
                                  separators=(",", ":")).encode("ascii")
                self._send(400, "application/json; charset=utf-8", body, head_only)
                return
            body = answer_bytes(search(self.server.hits, keyword))
            self._send(200, "application/json; charset=utf-8", body, head_only)
        elif path in (b"/", b"/index.html"):
            self._send(200, "text/html; charset=utf-8", HOME_PAGE, head_only)
        elif path in (b"/forum", b"/forum/"):
            self._send(200, "text/html; charset=utf-8", FORUM_PAGE, head_only)
        else:
            self._send(404, "text/plain; charset=utf-8", b"not found\n", head_only)

    def do_GET(self):
        self._answer(head_only=False)

    def do_HEAD(self):
        self._answer(head_only=True)

    def log_message(self, format, *args):
        if not self.server.quiet:
            sys.stderr.write(f"{self.address_string()} - {format % args}\n")


class CatalogueServer(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, port, hits, tls, quiet):
        self.hits, self.tls, self.quiet = hits, tls, quiet
        super().__init__((HOST, port), Handler)

    def server_bind(self):
        # HTTPServer.server_bind asks the resolver for a name; not needed here.
        socketserver.TCPServer.server_bind(self)
        self.server_name, self.server_port = self.server_address[:2]

    def handle_error(self, request, client_address):
        # A client that drops the connection or speaks no TLS is its own
        # problem; one line is enough.
        if not self.quiet:
            error = sys.exc_info()[1]
            sys.stderr.write(f"{client_address[0]} - connection ended: {type(error).__name__}: {error}\n")


def main(argv=None):
    parser = argparse.ArgumentParser(description="The bundled demo catalogue service (HTTPS on 127.0.0.1).")
    parser.add_argument("--port", type=int, default=DEFAULT_PORT,
                        help=f"port to listen on (default {DEFAULT_PORT}; 0 picks a free one)")
    parser.add_argument("--state-dir", default=None,
                        help="folder for the generated certificate (default $XDG_STATE_HOME/vintrel-demo "
                             "or ~/.local/state/vintrel-demo)")
    parser.add_argument("--data", default=DEFAULT_DATA, help="catalogue file, a JSON array of programs")
    parser.add_argument("--quiet", action="store_true", help="log no requests")
    options = parser.parse_args(argv)
    if not 0 <= options.port <= 65535:
        parser.error("--port must be between 0 and 65535")

    try:
        hits = load_catalogue(options.data)
        tls = server_context(options.state_dir or default_state_dir())
        try:
            server = CatalogueServer(options.port, hits, tls, options.quiet)
        except OSError as e:
            raise StartError(f"cannot listen on {HOST}:{options.port}: {e.strerror or e}") from e
    except StartError as e:
        print(f"catalogue_service: {e}", file=sys.stderr)
        return 1

    stop = threading.Event()

    def on_signal(signum, frame):
        if not stop.is_set():
            stop.set()
            threading.Thread(target=server.shutdown, daemon=True).start()

    signal.signal(signal.SIGTERM, on_signal)
    signal.signal(signal.SIGINT, on_signal)

    port = server.server_address[1]
    print(port, flush=True)
    print(f"demo catalogue: https://{HOST}:{port}/soft/search?keyword=  ({len(hits)} programs)",
          file=sys.stderr, flush=True)
    try:
        server.serve_forever(poll_interval=0.2)
    finally:
        server.server_close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
