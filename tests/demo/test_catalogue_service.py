"""Tests of the bundled demo catalogue: the real service on an ephemeral port, over HTTPS."""

import importlib.util
import itertools
import json
import os
import selectors
import shutil
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import unittest

SOURCE_DIR = os.environ.get("VINTREL_SOURCE_DIR") or os.path.abspath(
    os.path.join(os.path.dirname(__file__), "..", ".."))
SERVICE = os.path.join(SOURCE_DIR, "demo", "catalogue_service.py")
DATA = os.path.join(SOURCE_DIR, "demo", "catalogue.json")
EMPTY_ANSWER = b'{"errno":0,"errmsg":"","data":{"list":[],"total":0}}'
MEMBERS = ("softname", "soft_download", "size", "version")
DEADLINE = 15.0


class Service:
    """One running service process; start() waits for the port on its first stdout line."""

    def __init__(self, state_dir, *extra):
        self.state_dir = state_dir
        self.process = subprocess.Popen(
            [sys.executable, SERVICE, "--port", "0", "--state-dir", state_dir, "--quiet", *extra],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.port = int(self._first_line())

    def _first_line(self):
        selector = selectors.DefaultSelector()
        selector.register(self.process.stdout, selectors.EVENT_READ)
        line = b""
        end = time.monotonic() + DEADLINE
        while not line.endswith(b"\n"):
            if not selector.select(max(0.0, end - time.monotonic())):
                self.stop()
                raise AssertionError("the service printed no port")
            chunk = os.read(self.process.stdout.fileno(), 1)
            if not chunk:
                self.process.wait(timeout=DEADLINE)
                complaint = self.process.stderr.read().decode(errors="replace")
                self.stop()
                raise AssertionError("the service ended: " + complaint)
            line += chunk
        return line.strip()

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=DEADLINE)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.process.stdout.close()
        self.process.stderr.close()
        return self.process.returncode

    def pem(self):
        return os.path.join(self.state_dir, "demo-catalogue.pem")

    def connect(self, verify=True):
        context = ssl.create_default_context()
        if verify:
            context.load_verify_locations(self.pem())
        else:
            context.check_hostname = False
            context.verify_mode = ssl.CERT_NONE
        raw = socket.create_connection(("127.0.0.1", self.port), timeout=DEADLINE)
        return context.wrap_socket(raw, server_hostname="127.0.0.1")

    def request(self, target, method=b"GET"):
        """Sends target byte for byte; gives (status, headers, body)."""
        with self.connect() as tls:
            tls.sendall(method + b" " + target + b" HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n")
            data = b""
            while chunk := tls.recv(65536):
                data += chunk
        head, _, body = data.partition(b"\r\n\r\n")
        lines = head.split(b"\r\n")
        status = int(lines[0].split(b" ")[1])
        headers = {}
        for line in lines[1:]:
            name, _, value = line.partition(b":")
            headers[name.strip().lower().decode()] = value.strip().decode()
        if method != b"HEAD":
            assert int(headers["content-length"]) == len(body), "Content-Length does not match the body"
        return status, headers, body

    def search(self, keyword_bytes):
        return self.request(b"/soft/search?keyword=" + keyword_bytes)


def catalogue():
    with open(DATA, encoding="utf-8") as f:
        return json.load(f)


def names_containing(word):
    return [e["softname"] for e in catalogue() if word.casefold() in e["softname"].casefold()]


class RunningService(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.state = tempfile.mkdtemp(prefix="vintrel-demo-test-")
        cls.service = Service(cls.state)

    @classmethod
    def tearDownClass(cls):
        cls.service.stop()
        shutil.rmtree(cls.state, ignore_errors=True)


class AnswerFormatTest(RunningService):
    def test_hits_use_the_service_format(self):
        status, headers, body = self.service.search(b"%E6%B5%8F%E8%A7%88%E5%99%A8")  # 浏览器
        self.assertEqual(status, 200)
        self.assertEqual(headers["content-type"], "application/json; charset=utf-8")
        self.assertTrue(body.startswith(b'{"errno":0,"errmsg":"","data":{"list":[{'), body[:80])
        self.assertTrue(all(b < 0x80 for b in body), "every non-ASCII character is a \\u escape")
        self.assertNotRegex(body.decode(), r"(?<!\\)/", "every / is written as \\/")
        self.assertIn(b"\\u6d4f\\u89c8\\u5668", body)  # 浏览器, lower-case hex like the service
        self.assertIn(b'"soft_download":"https:\\/\\/', body)
        answer = json.loads(body)
        hits = answer["data"]["list"]
        self.assertEqual(answer["data"]["total"], len(hits))
        self.assertEqual([h["softname"] for h in hits], names_containing("浏览器"))
        for hit in hits:
            for member in MEMBERS:
                self.assertIn(member, hit)
            self.assertTrue(hit["soft_download"].startswith("https://"))

    def test_sizes_keep_their_json_type(self):
        hits = json.loads(self.service.search(b"")[2])["data"]["list"]
        kinds = {type(h["size"]) for h in hits}
        self.assertEqual(kinds, {str, int})

    def test_answer_survives_the_windows_decoding(self):
        # The window turns every backslash into "%", decodes %uXXXX and %XX, then
        # drops every "%" left. The answer must still be the same JSON after that.
        body = self.service.search(b"")[2].decode("ascii")
        decoded = []
        i, text = 0, body.replace("\\", "%")
        while i < len(text):
            if text.startswith("%u", i) and all(c in "0123456789abcdefABCDEF" for c in text[i + 2:i + 6]) \
                    and len(text[i + 2:i + 6]) == 4:
                decoded.append(chr(int(text[i + 2:i + 6], 16)))
                i += 6
            elif text[i] == "%" and len(text[i + 1:i + 3]) == 2 \
                    and all(c in "0123456789abcdefABCDEF" for c in text[i + 1:i + 3]):
                decoded.append(chr(int(text[i + 1:i + 3], 16)))
                i += 3
            else:
                decoded.append(text[i])
                i += 1
        window_text = "".join(decoded).replace("%", "")
        self.assertEqual(json.loads(window_text), json.loads(body))


class MatchingTest(RunningService):
    def test_keywords(self):
        gbk_qq = "腾讯QQ".encode("gbk")
        cases = [
            # (what, keyword bytes as sent, names expected)
            ("letter case ignored", b"FIREFOX", names_containing("firefox")),
            ("lower case", b"zip", names_containing("zip")),
            ("percent-encoded UTF-8", b"%E8%85%BE%E8%AE%AF", names_containing("腾讯")),
            ("raw UTF-8 bytes", "截图".encode("utf-8"), names_containing("截图")),
            ("raw GBK bytes", gbk_qq, ["腾讯QQ"]),
            ("plus signs are literal", b"Notepad++", ["Notepad++"]),
            ("encoded blank inside", b"Visual%20Studio", ["Visual Studio Code"]),
            ("raw blank inside", b"Visual Studio", ["Visual Studio Code"]),
            ("outer blanks ignored", b"%20%20vlc%20", ["VLC media player"]),
            ("& belongs to the keyword", b"Fire&fox", []),
            ("fragment is not sent", b"Firefox#x", names_containing("firefox")),
            ("no such program", b"nothing-like-this", []),
            ("the window's hint text", "---请输入搜索内容---".encode("utf-8"), []),
            ("lone percent", b"%", []),
            ("broken escape", b"%zz%e", []),
            ("invalid UTF-8 and GBK", b"%FF%FF%FF", []),
        ]
        for what, keyword, expected in cases:
            with self.subTest(what):
                status, _, body = self.service.search(keyword)
                self.assertEqual(status, 200)
                if expected:
                    self.assertEqual([h["softname"] for h in json.loads(body)["data"]["list"]], expected)
                else:
                    self.assertEqual(body, EMPTY_ANSWER)

    def test_empty_keyword_lists_everything(self):
        answer = json.loads(self.service.search(b"")[2])
        self.assertEqual(answer["data"]["total"], len(catalogue()))

    def test_other_targets(self):
        cases = [
            (b"/", 200, "text/html; charset=utf-8"),
            (b"/forum", 200, "text/html; charset=utf-8"),
            (b"/nothing-here", 404, "text/plain; charset=utf-8"),
            (b"/soft/search", 400, "application/json; charset=utf-8"),
            (b"/soft/search?other=1", 400, "application/json; charset=utf-8"),
            (b"/soft/search?other=1&keyword=QQ", 200, "application/json; charset=utf-8"),
        ]
        for target, status, content_type in cases:
            with self.subTest(target=target):
                got_status, headers, body = self.service.request(target)
                self.assertEqual((got_status, headers["content-type"]), (status, content_type))
                if status == 400:
                    self.assertNotEqual(json.loads(body)["errno"], 0)
        status, headers, body = self.service.request(b"/soft/search?keyword=zip", method=b"HEAD")
        self.assertEqual((status, body), (200, b""))
        self.assertGreater(int(headers["content-length"]), len(EMPTY_ANSWER))


class RobustnessTest(RunningService):
    def test_silent_and_non_tls_clients_do_not_block_others(self):
        silent = socket.create_connection(("127.0.0.1", self.service.port), timeout=DEADLINE)
        plain = socket.create_connection(("127.0.0.1", self.service.port), timeout=DEADLINE)
        try:
            plain.sendall(b"GET /soft/search?keyword=zip HTTP/1.1\r\nHost: x\r\n\r\n")
            begin = time.monotonic()
            status, _, _ = self.service.search(b"zip")
            self.assertEqual(status, 200)
            self.assertLess(time.monotonic() - begin, 5.0)
        finally:
            silent.close()
            plain.close()

    def test_client_that_rejects_the_certificate(self):
        context = ssl.create_default_context()  # does not know the self-signed certificate
        with socket.create_connection(("127.0.0.1", self.service.port), timeout=DEADLINE) as raw:
            with self.assertRaises(ssl.SSLCertVerificationError):
                context.wrap_socket(raw, server_hostname="127.0.0.1")
        self.assertEqual(self.service.search(b"QQ")[0], 200)

    def test_overlong_and_parallel_requests(self):
        status, _, body = self.service.search(b"a" * 20000)
        self.assertEqual((status, body), (200, EMPTY_ANSWER))
        connections = [self.service.connect() for _ in range(8)]
        try:
            for c in connections:
                c.sendall(b"GET /soft/search?keyword=qq HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")
            for c in connections:
                data = b""
                while chunk := c.recv(65536):
                    data += chunk
                self.assertTrue(data.startswith(b"HTTP/1.1 200"))
        finally:
            for c in connections:
                c.close()


class StartTest(unittest.TestCase):
    def setUp(self):
        self.state = tempfile.mkdtemp(prefix="vintrel-demo-test-")
        self.addCleanup(shutil.rmtree, self.state, True)

    def test_certificate_is_made_once_and_kept(self):
        state = os.path.join(self.state, "nested", "state")
        first = Service(state)
        try:
            with open(first.pem(), "rb") as f:
                made = f.read()
            self.assertEqual(os.stat(first.pem()).st_mode & 0o777, 0o600)
            with first.connect() as tls:  # valid for 127.0.0.1
                self.assertIn(("IP Address", "127.0.0.1"), tls.getpeercert()["subjectAltName"])
        finally:
            self.assertEqual(first.stop(), 0)
        second = Service(state)
        try:
            with open(second.pem(), "rb") as f:
                self.assertEqual(f.read(), made)
            self.assertEqual(second.search(b"QQ")[0], 200)
        finally:
            second.stop()

    def test_certificate_replaced_while_loading_is_read_whole(self):
        # A start that loads the certificate while another start replaces it must read key and
        # certificate from one file, never the key of one and the certificate of the other.
        found = importlib.util.spec_from_file_location("catalogue_service", SERVICE)
        service = importlib.util.module_from_spec(found)
        found.loader.exec_module(service)
        pems = []
        for name in ("a", "b"):
            folder = os.path.join(self.state, name)
            os.makedirs(folder)
            pems.append(os.path.join(folder, "demo-catalogue.pem"))
            service._make_certificate(folder, pems[-1])
        target = os.path.join(self.state, "demo-catalogue.pem")
        shutil.copy(pems[0], target)
        stop = threading.Event()

        def flip():
            for i in itertools.count():
                if stop.is_set():
                    return
                shutil.copy(pems[i % 2], target + ".new")
                os.replace(target + ".new", target)

        flipper = threading.Thread(target=flip)
        flipper.start()
        try:
            failures = sum(service._certificate_usable(target) is None for _ in range(1500))
        finally:
            stop.set()
            flipper.join()
        self.assertEqual(failures, 0)

    def test_two_first_starts_at_once_both_serve(self):
        state = os.path.join(self.state, "shared")
        commands = [[sys.executable, SERVICE, "--port", "0", "--state-dir", state, "--quiet"]] * 2
        processes = [subprocess.Popen(c, stdout=subprocess.PIPE, stderr=subprocess.PIPE) for c in commands]
        services = []
        for process in processes:
            service = Service.__new__(Service)
            service.state_dir, service.process = state, process
            service.port = int(service._first_line())
            services.append(service)
        try:
            for service in services:
                with service.connect(verify=False) as tls:
                    tls.sendall(b"GET /soft/search?keyword=QQ HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")
                    self.assertTrue(tls.recv(65536).startswith(b"HTTP/1.1 200"))
            self.assertEqual(os.listdir(state), ["demo-catalogue.pem"], "no work files are left behind")
        finally:
            for service in services:
                service.stop()

    def test_unusable_certificate_is_made_again(self):
        with open(os.path.join(self.state, "demo-catalogue.pem"), "wb") as f:
            f.write(b"-----BEGIN CERTIFICATE-----\ncut short")
        service = Service(self.state)
        try:
            self.assertEqual(service.search(b"QQ")[0], 200)
        finally:
            service.stop()

    def test_refusals_are_one_line_without_traceback(self):
        busy = Service(self.state)
        try:
            broken = os.path.join(self.state, "broken.json")
            with open(broken, "w") as f:
                f.write("[{")
            cases = [
                ("port in use", ["--port", str(busy.port)], "cannot listen"),
                ("broken data", ["--data", broken], "cannot read the catalogue"),
                ("missing data", ["--data", os.path.join(self.state, "none.json")], "cannot read the catalogue"),
            ]
            for what, extra, message in cases:
                with self.subTest(what):
                    args = [sys.executable, SERVICE, "--state-dir", self.state, "--port", "0", *extra]
                    done = subprocess.run(args, capture_output=True, timeout=DEADLINE)
                    self.assertEqual(done.returncode, 1)
                    self.assertIn(message, done.stderr.decode())
                    self.assertNotIn("Traceback", done.stderr.decode())
                    self.assertEqual(done.stdout, b"")
        finally:
            busy.stop()


def port_open(port):
    try:
        socket.create_connection(("127.0.0.1", port), timeout=2).close()
        return True
    except OSError:
        return False


@unittest.skipUnless(os.environ.get("VINTREL_PROGRAM"), "VINTREL_PROGRAM names the built program")
class RunCommandTest(unittest.TestCase):
    def test_headless_run_searches_and_saves_a_screenshot(self):
        out = tempfile.mkdtemp(prefix="vintrel-run-test-")
        self.addCleanup(shutil.rmtree, out, True)
        shot = os.path.join(out, "shot.png")
        env = dict(os.environ)
        env.pop("DISPLAY", None)
        catalogue_was_running = port_open(8443)
        done = subprocess.run(
            [os.path.join(SOURCE_DIR, "scripts", "run"), "--program", os.environ["VINTREL_PROGRAM"],
             "--keyword", "QQ", "--screenshot", shot],
            capture_output=True, timeout=150, env=env)
        self.assertEqual(done.returncode, 0, done.stderr.decode(errors="replace"))
        self.assertEqual(done.stdout.decode().splitlines()[-1], shot)
        with open(shot, "rb") as f:
            header = f.read(24)
        self.assertEqual(header[:8], b"\x89PNG\r\n\x1a\n")
        width, height = int.from_bytes(header[16:20], "big"), int.from_bytes(header[20:24], "big")
        self.assertEqual((width, height), (772, 621))
        if not catalogue_was_running:
            self.assertFalse(port_open(8443), "the catalogue that the run started is stopped")


class CatalogueDataTest(unittest.TestCase):
    def test_entries(self):
        entries = catalogue()
        self.assertGreaterEqual(len(entries), 80)
        names = [e["softname"] for e in entries]
        self.assertEqual(len(names), len(set(names)), "names are unique")
        self.assertTrue(any(all(ord(c) < 128 for c in n) for n in names), "English names")
        self.assertTrue(any(any("\u4e00" <= c <= "\u9fff" for c in n) for n in names), "Chinese names")
        for entry in entries:
            with self.subTest(entry["softname"]):
                self.assertEqual(set(entry), set(MEMBERS))
                self.assertRegex(entry["soft_download"], r"^https?://[a-z0-9.-]+\.[a-z]+(/|$)")
                self.assertIsInstance(entry["version"], str)
                self.assertTrue(isinstance(entry["size"], int) or entry["size"].endswith(("KB", "MB", "GB")))
                for value in (entry["softname"], entry["soft_download"], str(entry["size"]), entry["version"]):
                    # The window's decoding turns \" and \\ into damage and drops "%".
                    self.assertFalse(set(value) & set('"\\%\r\n'), value)
                    self.assertEqual(value, value.strip())


if __name__ == "__main__":
    unittest.main()
