// HttpRequest over libcurl against Debian's nginx (charsets, redirects, TLS) and tinyproxy
// (basic proxy authentication), both on loopback.

#include <gtest/gtest.h>

#include <memory>

#include "http/ErrorTexts.h"
#include "http/HttpRequest.h"
#include "tests/common/Gbk.h"
#include "tests/peers/NginxPeer.h"
#include "tests/peers/TinyproxyPeer.h"

namespace vintrel {
namespace {

using testing::Gbk;
using testing::NginxPeer;
using testing::TinyproxyPeer;

// One nginx for the whole program: starting it (and making its certificates) is the slow part.
class NginxEnvironment {
 public:
  // A function-local static, built on the first call and shared by every test; when it fails to
  // start, ok() stays false and each fixture skips with its error.
  static NginxPeer& Get() {
    static NginxPeer peer;
    return peer;
  }
};

struct Fetched {
  Text text;
  HttpResponse response;
  int pumps = 0;
};

// redirectLocation starts as "unchanged" so a test can tell whether HttpRequest wrote it; no
// factory is passed, so the default transport is used, with a 5 s timeout and every message turn
// counted.
Fetched Fetch(const Text& url, void (*change)(HttpRequestOptions&) = nullptr) {
  Fetched fetched;
  fetched.response.redirectLocation = "unchanged";
  HttpRequestOptions options;
  options.url = url;
  options.timeoutSeconds = 5;
  options.processPendingMessages = [&fetched] { ++fetched.pumps; };
  if (change) change(options);
  fetched.text = HttpRequest(options, fetched.response);
  return fetched;
}

// Counts CRLF pairs: "HTTP/1.1 200 OK\r\nA: b\r\n\r\n" gives 3 (the status line, one header and
// the empty line), matching one message turn per header line.
int HeaderLines(const Text& headers) {
  int lines = 0;
  for (std::size_t pos = headers.find("\r\n"); pos != Text::npos;
       pos = headers.find("\r\n", pos + 2)) {
    ++lines;
  }
  return lines;
}

// Replaces only the first match and returns the page unchanged when there is none.
Text Replaced(Text page, const Text& from, const Text& to) {
  const std::size_t at = page.find(from);
  if (at != Text::npos) page.replace(at, from.size(), to);
  return page;
}

struct PageCase {
  const char* name;
  const char* page;
  Text (*expected)();  // the body text
};

// The utf8 and big5 pages come back converted, their -late variants and both gb2312 pages come
// back as raw bytes, and zero.bin's text stops at its first zero byte while responseBody still
// holds all of it.
const PageCase kPageCases[] = {
    {"Utf8Decoded", "utf8.html", [] { return Gbk(NginxPeer::Page("utf8.html")); }},
    {"Utf8LateRaw", "utf8-late.html", [] { return Text(NginxPeer::Page("utf8-late.html")); }},
    {"Big5Decoded", "big5.html",
     [] {
       // Only the first run of these bytes is swapped for the Gbk text; every other byte of the
       // page is expected as served.
       return Replaced(NginxPeer::Page("big5.html"), "\xA4\xA4\xA4\xE5\xBA\xF4\xAD\xB6",
                       Gbk("中文網頁"));
     }},
    {"Big5LateRaw", "big5-late.html", [] { return Text(NginxPeer::Page("big5-late.html")); }},
    {"Gb2312AsItCame", "gb2312.html", [] { return Text(NginxPeer::Page("gb2312.html")); }},
    {"Gb2312LateAsItCame", "gb2312-late.html",
     [] { return Text(NginxPeer::Page("gb2312-late.html")); }},
    {"ZeroByteEndsTheText", "zero.bin", [] { return Text("before"); }},
};

// The page test expects the same 200 OK and body from all four endpoints, including the two whose
// names say their certificate is expired or for another host.
enum class Server { kHttp, kHttps, kExpired, kOtherName };

Text UrlOn(Server server, const std::string& path) {
  NginxPeer& nginx = NginxEnvironment::Get();
  switch (server) {
    case Server::kHttp:
      return nginx.httpUrl(path);
    case Server::kHttps:
      return nginx.httpsUrl(path);
    case Server::kExpired:
      return "https://127.0.0.1:" + std::to_string(nginx.expiredPort()) + path;
    case Server::kOtherName:
      return "https://127.0.0.1:" + std::to_string(nginx.otherNamePort()) + path;
  }
  // Reached only for a value outside the four enumerators.
  return Text();
}

class HttpRequestNginxPageTest : public ::testing::TestWithParam<std::tuple<PageCase, Server>> {
 protected:
  void SetUp() override {
    if (!NginxEnvironment::Get().ok()) GTEST_SKIP() << NginxEnvironment::Get().error();
  }
};

TEST_P(HttpRequestNginxPageTest, ReturnsTheBodyAsText) {
  const auto& [c, server] = GetParam();
  const Fetched f = Fetch(UrlOn(server, std::string("/") + c.page));
  const std::string bytes = NginxPeer::Page(c.page);
  EXPECT_EQ(f.response.statusText, "200 OK");
  EXPECT_EQ(f.response.responseHeaders.rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
  EXPECT_EQ(f.response.responseBody, ByteData(bytes.begin(), bytes.end()));
  EXPECT_EQ(f.text, c.expected()) << testing::Utf8(f.text);
  EXPECT_EQ(f.response.redirectLocation, "unchanged");
  // This is the same count as in the fault tests: one turn per header line, one more, then nine.
  EXPECT_EQ(f.pumps, HeaderLines(f.response.responseHeaders) + 1 + 9);
}

// kServers is indexed by the enum value, so its order must match Server's declaration order.
std::string PageTestName(const ::testing::TestParamInfo<std::tuple<PageCase, Server>>& info) {
  static const char* const kServers[] = {"Http", "Https", "ExpiredCertificate",
                                         "OtherHostCertificate"};
  return std::string(std::get<0>(info.param).name) +
         kServers[static_cast<int>(std::get<1>(info.param))];
}

// Seven pages on four servers give 28 tests.
INSTANTIATE_TEST_SUITE_P(Pages, HttpRequestNginxPageTest,
                         ::testing::Combine(::testing::ValuesIn(kPageCases),
                                            ::testing::Values(Server::kHttp, Server::kHttps,
                                                              Server::kExpired,
                                                              Server::kOtherName)),
                         PageTestName);

class HttpRequestNginxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!NginxEnvironment::Get().ok()) GTEST_SKIP() << NginxEnvironment::Get().error();
  }
  NginxPeer& nginx() { return NginxEnvironment::Get(); }
};

// Relative, absolute and HTTPS redirects all end on utf8.html, and following them leaves
// redirectLocation untouched.
TEST_F(HttpRequestNginxTest, FollowsRedirectsToTheFinalPage) {
  for (const Text& url :
       {nginx().httpUrl("/redirect/relative"), nginx().httpUrl("/redirect/absolute"),
        nginx().httpsUrl("/redirect/relative")}) {
    const Fetched f = Fetch(url);
    EXPECT_EQ(f.response.statusText, "200 OK") << url;
    EXPECT_EQ(f.text, Gbk(NginxPeer::Page("utf8.html"))) << url;
    EXPECT_EQ(f.response.redirectLocation, "unchanged") << url;
  }
}

// The Location value comes back as the server sent it, not resolved against the request URL.
TEST_F(HttpRequestNginxTest, NoRedirectGivesTheFirstAnswer) {
  const Fetched f = Fetch(nginx().httpUrl("/redirect/relative"),
                          [](HttpRequestOptions& o) { o.noRedirect = true; });
  EXPECT_EQ(f.response.statusText.substr(0, 4), "302 ");
  EXPECT_EQ(f.response.redirectLocation, "../utf8.html");
}

// A redirect from HTTPS to plain HTTP is not followed: the 302 is returned with its Location.
TEST_F(HttpRequestNginxTest, HttpsNeverFallsBackToHttp) {
  const Fetched f = Fetch(nginx().httpsUrl("/redirect/down"));
  EXPECT_EQ(f.response.statusText.substr(0, 4), "302 ");
  EXPECT_EQ(f.response.redirectLocation, nginx().httpUrl("/utf8.html"));
}

// A loop ends like a receive failure: kError712 with the eight turns the Receive712 fault case
// expects.
TEST_F(HttpRequestNginxTest, RedirectLoopFailsLikeAMissingAnswer) {
  const Fetched f = Fetch(nginx().httpUrl("/redirect/loop"));
  EXPECT_EQ(f.text, "");
  EXPECT_EQ(f.response.statusText, kError712);
  EXPECT_EQ(f.response.redirectLocation, "unchanged");
  EXPECT_EQ(f.pumps, 8);
}

// An error status still sets statusText and returns the body as text.
TEST_F(HttpRequestNginxTest, NotFoundIsAnAnswerNotAFailure) {
  const Fetched f = Fetch(nginx().httpUrl("/no-such-page"));
  EXPECT_EQ(f.response.statusText, "404 Not Found");
  EXPECT_NE(f.text.find("404"), Text::npos);
}

// EXPECT_TRUE on == keeps GoogleTest from printing both large vectors when they differ.
TEST_F(HttpRequestNginxTest, LargeBodyWhole) {
  const Fetched f = Fetch(nginx().httpUrl("/large.bin"));
  const std::string bytes = NginxPeer::Page("large.bin");
  EXPECT_EQ(f.response.responseBody.size(), bytes.size());
  EXPECT_TRUE(f.response.responseBody == ByteData(bytes.begin(), bytes.end()));
}

// Each test starts its own tinyproxy requiring these credentials, and skips unless both it and
// nginx are up.
class HttpRequestProxyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!NginxEnvironment::Get().ok()) GTEST_SKIP() << NginxEnvironment::Get().error();
    if (!proxy_.ok()) GTEST_SKIP() << proxy_.error();
  }
  TinyproxyPeer proxy_{"proxyuser", "proxypass"};
};

// The same credentials carry both an HTTP and an HTTPS fetch through the proxy.
TEST_F(HttpRequestProxyTest, AuthenticatedHttpAndHttps) {
  for (const Text& url : {NginxEnvironment::Get().httpUrl("/utf8.html"),
                          NginxEnvironment::Get().httpsUrl("/utf8.html")}) {
    HttpRequestOptions options;
    options.url = url;
    options.proxy = proxy_.address();
    options.proxyUserName = "proxyuser";
    options.proxyPassword = "proxypass";
    options.timeoutSeconds = 5;
    HttpResponse response;
    EXPECT_EQ(HttpRequest(options, response), Gbk(NginxPeer::Page("utf8.html"))) << url;
    EXPECT_EQ(response.statusText, "200 OK") << url;
  }
}

TEST_F(HttpRequestProxyTest, RefusedCredentialsGiveTheProxysStatusText) {
  // tinyproxy answers missing credentials with 407 and wrong ones with 401.
  const struct {
    Text password;
    Text status;
  } cases[] = {{"", "407 Proxy Authentication Required"}, {"wrong", "401 Unauthorized"}};
  // An empty password sets no proxy credentials at all, as the single-field call cases show, so
  // the proxy sees none.
  for (const auto& c : cases) {
    HttpRequestOptions options;
    options.url = NginxEnvironment::Get().httpUrl("/utf8.html");
    options.proxy = proxy_.address();
    options.proxyUserName = "proxyuser";
    options.proxyPassword = c.password;
    options.timeoutSeconds = 5;
    HttpResponse response;
    HttpRequest(options, response);
    EXPECT_EQ(response.statusText, c.status) << c.password;
  }
}

}  // namespace
}  // namespace vintrel
