/*
 * Builds a private nginx setup in a temporary directory and starts nginx on it. It writes the
 * served pages and three certificate and key pairs, then generates a configuration with one plain
 * server and three TLS servers on freshly picked loopback ports. It starts nginx as a ChildProcess
 * and waits until every port answers. Page() is the one source of the page bytes: it writes the
 * files and also gives tests the expected bodies. The constructor stores start()'s result in ok_.
 * On failure error_ holds the reason, including nginx's error log when the ports never came up.
 */
#include "tests/peers/NginxPeer.h"

#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "tests/peers/TestCertificate.h"

namespace vintrel::testing {
namespace {

constexpr const char* kNginx = "/usr/sbin/nginx";

// "中文网页" in each charset.
const std::string kUtf8Text = "\xE4\xB8\xAD\xE6\x96\x87\xE7\xBD\x91\xE9\xA1\xB5";
const std::string kBig5Text = "\xA4\xA4\xA4\xE5\xBA\xF4\xAD\xB6";
const std::string kGbText = "\xD6\xD0\xCE\xC4\xCD\xF8\xD2\xB3";

// With `late`, a comment goes in before the meta tag: 12 bytes of "<html><head>", plus 4 + 1100 +
// 3 for the comment, make 1119 bytes before "<meta", so "charset=" lies beyond byte 1024.
std::string HtmlPage(const std::string& charset, const std::string& text, bool late) {
  std::string page = "<html><head>";
  if (late) page += "<!--" + std::string(1100, '-') + "-->";
  page += "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=" + charset +
          "\"></head><body>" + text + "</body></html>\n";
  return page;
}

// Every server block gets these same redirects. The absolute and down targets always name the
// plain http port, so on the https servers /redirect/down leaves TLS. The relative target is sent
// as a literal relative string.
std::string Locations(int httpPort) {
  const std::string plain = "http://127.0.0.1:" + std::to_string(httpPort) + "/utf8.html";
  return "    location = /redirect/relative { return 302 \"../utf8.html\"; }\n"
         "    location = /redirect/absolute { return 301 " +
         plain +
         "; }\n"
         "    location = /redirect/loop { return 302 /redirect/loop; }\n"
         "    location = /redirect/down { return 302 " +
         plain + "; }\n";
}

}  // namespace

std::string NginxPeer::Page(const std::string& name, std::size_t largeFileSize) {
  if (name == "utf8.html") return HtmlPage("utf-8", kUtf8Text, false);
  if (name == "utf8-late.html") return HtmlPage("utf-8", kUtf8Text, true);
  if (name == "big5.html") return HtmlPage("big5", kBig5Text, false);
  if (name == "big5-late.html") return HtmlPage("big5", kBig5Text, true);
  if (name == "gb2312.html") return HtmlPage("gb2312", kGbText, false);
  if (name == "gb2312-late.html") return HtmlPage("gb2312", kGbText, true);
  // The explicit length of 12 keeps the zero byte and "after"; building from the bare literal
  // would stop at the zero.
  if (name == "zero.bin") return std::string("before\0after", 12);
  if (name == "16k.bin") {
    std::string s(16 * 1024, '\0');
    // Byte i is 'a' + i % 26, so byte 0 is 'a', byte 25 is 'z' and byte 26 is 'a' again.
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<char>('a' + i % 26);
    return s;
  }
  if (name == "large.bin") {
    std::string s(largeFileSize, '\0');
    // i * 7 alone would repeat every 256 bytes; adding i >> 12 shifts the pattern every 4096
    // bytes. For example, byte 0 is 0 and byte 4096 is (28672 + 1) mod 256 = 1.
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<char>(i * 7 + (i >> 12));
    return s;
  }
  // An unknown name yields an empty body.
  return {};
}

// All members, including dir_, are constructed before the body runs, so start() can use the
// temporary directory.
NginxPeer::NginxPeer(std::size_t largeFileSize) : largeFileSize_(largeFileSize) { ok_ = start(); }

// Stops and reaps nginx before the other members, among them the directory nginx works in, are
// destroyed.
NginxPeer::~NginxPeer() { process_.reset(); }

std::string NginxPeer::httpUrl(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(httpPort_) + path;
}

std::string NginxPeer::httpsUrl(const std::string& path) const {
  return "https://127.0.0.1:" + std::to_string(httpsPort_) + path;
}

bool NginxPeer::start() {
  if (!dir_.ok()) {
    error_ = "no temp dir";
    return false;
  }
  ::mkdir(dir_.file("www").c_str(), 0700);
  ::mkdir(dir_.file("www/redirect").c_str(), 0700);
  ::mkdir(dir_.file("tmp").c_str(), 0700);
  // Each name Page() knows is written under www, which the configuration makes the nginx root; the
  // mkdir results are not checked, so a missing directory shows up as a failed write.
  for (const char* name : {"utf8.html", "utf8-late.html", "big5.html", "big5-late.html",
                           "gb2312.html", "gb2312-late.html", "zero.bin", "16k.bin", "large.bin"}) {
    if (!WriteFile(dir_.file("www/") + name, Page(name, largeFileSize_))) {
      error_ = "cannot write pages";
      return false;
    }
  }
  struct Cert {
    const char* name;
    TestCertificate cert;
  };
  // All three are generated on every start. The second gets offsets of minus three days and minus
  // one day, in seconds.
  const Cert certs[] = {
      {"good", MakeTestCertificate("127.0.0.1")},
      {"expired", MakeTestCertificate("127.0.0.1", -3 * 86400L, -86400L)},
      {"other", MakeTestCertificate("other.example")},
  };
  for (const Cert& c : certs) {
    // An empty certificate PEM is taken as a failed generation.
    if (c.cert.certificatePem.empty() ||
        !WriteFile(dir_.file(std::string(c.name) + ".crt"), c.cert.certificatePem) ||
        !WriteFile(dir_.file(std::string(c.name) + ".key"), c.cert.keyPem)) {
      error_ = "cannot make certificates";
      return false;
    }
  }

  // Another process may take a port between our pick and nginx's bind: try a few times.
  for (int attempt = 0; attempt < 5; ++attempt) {
    // The four ports are picked one after another and are not reserved. If one is taken before
    // nginx binds it, that port never answers and the attempt is retried with new ports.
    httpPort_ = FreeLoopbackPort();
    httpsPort_ = FreeLoopbackPort();
    expiredPort_ = FreeLoopbackPort();
    otherNamePort_ = FreeLoopbackPort();
    const std::string d = dir_.path();
    std::ostringstream conf;
    // One process, no user switching: it runs as whoever runs the tests, root or not.
    conf << "daemon off;\nmaster_process off;\nworker_processes 1;\n"
         << "error_log " << d << "/error.log warn;\npid " << d << "/nginx.pid;\n"
         << "events { worker_connections 512; }\n"
         << "http {\n  access_log off;\n"
         << "  client_body_temp_path " << d << "/tmp/body;\n"
         << "  proxy_temp_path " << d << "/tmp/proxy;\n"
         << "  fastcgi_temp_path " << d << "/tmp/fastcgi;\n"
         << "  uwsgi_temp_path " << d << "/tmp/uwsgi;\n"
         << "  scgi_temp_path " << d << "/tmp/scgi;\n"
         << "  types { text/html html; application/octet-stream bin; }\n"
         << "  default_type application/octet-stream;\n"
         << "  keepalive_requests 100000;\n"
         << "  root " << d << "/www;\n";
    // A null `cert` makes a plain listener; otherwise the listener uses TLS with the named pair.
    // Every block redirects to the plain server's port.
    auto server = [&](int port, const char* cert) {
      conf << "  server {\n    listen 127.0.0.1:" << port << (cert ? " ssl" : "") << ";\n";
      if (cert) {
        conf << "    ssl_certificate " << d << "/" << cert << ".crt;\n"
             << "    ssl_certificate_key " << d << "/" << cert << ".key;\n";
      }
      conf << Locations(httpPort_) << "  }\n";
    };
    server(httpPort_, nullptr);
    server(httpsPort_, "good");
    server(expiredPort_, "expired");
    server(otherNamePort_, "other");
    conf << "}\n";
    if (!WriteFile(dir_.file("nginx.conf"), conf.str())) {
      error_ = "cannot write the configuration";
      return false;
    }
    // -p sets nginx's prefix, -e its early error log and -c the configuration, so nothing outside
    // the temporary directory is used.
    process_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{kNginx, "-p", d, "-e", d + "/error.log", "-c", d + "/nginx.conf"},
        dir_.file("stdout.log"));
    if (!process_->started()) {
      error_ = "cannot start nginx";
      return false;
    }
    bool up = true;
    // Each port gets its own ten seconds, and the wait ends early when nginx exits. Because of `up
    // &&`, the ports after the first failure are not waited for.
    for (int port : {httpPort_, httpsPort_, expiredPort_, otherNamePort_}) {
      up = up && WaitForPort(
                     port, [&] { return process_->running(); }, std::chrono::seconds(10));
    }
    if (up) return true;
    // Stops this nginx before the next attempt picks new ports.
    process_.reset();
  }
  // After five failed attempts, the error log's text becomes part of the reason.
  std::ifstream log(dir_.file("error.log"));
  std::stringstream text;
  text << log.rdbuf();
  error_ = "nginx did not come up: " + text.str();
  return false;
}

}  // namespace vintrel::testing
