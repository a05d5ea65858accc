/*
 * Checks the test peers with a real HTTP client, libcurl. nginx must serve each page byte for byte
 * on all four servers. Each of its certificates must fail verification, and its redirects must
 * carry the expected status and Location. tinyproxy must forward only with the right credentials.
 * Fetch makes one request, without following redirects, and returns curl's result code, the
 * status, the raw header lines and the body.
 */
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <string>

#include "tests/peers/NginxPeer.h"
#include "tests/peers/TinyproxyPeer.h"

namespace vintrel::testing {
namespace {

// Used as both header and body callback. Returning the full size * n tells curl every byte was
// taken; any other value would abort the transfer.
size_t Collect(char* data, size_t size, size_t n, void* out) {
  static_cast<std::string*>(out)->append(data, size * n);
  return size * n;
}

struct Fetched {
  CURLcode code;
  long status;
  std::string headers;
  std::string body;
};

// `verify` is off by default, so the self-signed, expired and wrongly named certificates are all
// accepted. An empty `proxy` means a direct connection.
Fetched Fetch(const std::string& url, bool verify = false, const std::string& proxy = "",
              const std::string& proxyAuth = "") {
  Fetched f{};
  CURL* curl = curl_easy_init();
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, verify ? 1L : 0L);
  // 2 also requires the certificate's name to match the host.
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, verify ? 2L : 0L);
  curl_easy_setopt(curl, CURLOPT_PROXY, proxy.c_str());
  if (!proxyAuth.empty()) curl_easy_setopt(curl, CURLOPT_PROXYUSERPWD, proxyAuth.c_str());
  // Ten seconds bound each request, so a stuck peer fails the test rather than hanging it.
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 10000L);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, Collect);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &f.headers);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &f.body);
  f.code = curl_easy_perform(curl);
  // The status stays 0 when no response arrived.
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &f.status);
  curl_easy_cleanup(curl);
  return f;
}

TEST(PeersTest, NginxServesThePagesOnEveryServer) {
  // The same size has to be passed to Page() when comparing large.bin.
  NginxPeer nginx(1 << 20);
  ASSERT_TRUE(nginx.ok()) << nginx.error();
  for (int port :
       {nginx.httpPort(), nginx.httpsPort(), nginx.expiredPort(), nginx.otherNamePort()}) {
    // Only the plain port speaks http; the other three are TLS.
    const std::string base = std::string(port == nginx.httpPort() ? "http" : "https") +
                             "://127.0.0.1:" + std::to_string(port) + "/";
    for (const char* page :
         {"utf8.html", "big5-late.html", "gb2312.html", "zero.bin", "16k.bin", "large.bin"}) {
      SCOPED_TRACE(base + page);
      Fetched f = Fetch(base + page);
      ASSERT_EQ(f.code, CURLE_OK);
      EXPECT_EQ(f.status, 200);
      EXPECT_EQ(f.body, NginxPeer::Page(page, 1 << 20));
    }
  }
  // The late pages put the charset beyond the first 1024 bytes, while the plain pages keep it
  // within them.
  EXPECT_GT(NginxPeer::Page("gb2312-late.html").find("charset=gb2312"), 1024u);
  EXPECT_LT(NginxPeer::Page("gb2312.html").find("charset=gb2312"), 1024u);
}

TEST(PeersTest, NginxCertificatesHaveTheirProblems) {
  NginxPeer nginx(1024);
  ASSERT_TRUE(nginx.ok()) << nginx.error();
  auto url = [](int port) { return "https://127.0.0.1:" + std::to_string(port) + "/utf8.html"; };
  // None is trusted by a verifying client; each for its own reason.
  EXPECT_EQ(Fetch(url(nginx.httpsPort()), true).code, CURLE_PEER_FAILED_VERIFICATION);
  EXPECT_EQ(Fetch(url(nginx.expiredPort()), true).code, CURLE_PEER_FAILED_VERIFICATION);
  EXPECT_EQ(Fetch(url(nginx.otherNamePort()), true).code, CURLE_PEER_FAILED_VERIFICATION);
}

TEST(PeersTest, NginxRedirects) {
  NginxPeer nginx(1024);
  ASSERT_TRUE(nginx.ok()) << nginx.error();
  const std::string plain = "http://127.0.0.1:" + std::to_string(nginx.httpPort()) + "/utf8.html";
  struct Case {
    std::string url;
    long status;
    std::string location;
  };
  const Case cases[] = {
      {nginx.httpUrl("/redirect/relative"), 302, "../utf8.html"},
      {nginx.httpUrl("/redirect/absolute"), 301, plain},
      {nginx.httpUrl("/redirect/loop"), 302, nginx.httpUrl("/redirect/loop")},
      {nginx.httpsUrl("/redirect/down"), 302, plain},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    // Fetch does not follow redirects, so the status is the redirect's own and /redirect/loop ends
    // after one answer.
    Fetched f = Fetch(c.url);
    EXPECT_EQ(f.status, c.status);
    // Matching the whole header line up to CRLF ensures the Location value is exactly the expected
    // one.
    EXPECT_NE(f.headers.find("Location: " + c.location + "\r\n"), std::string::npos) << f.headers;
  }
}

TEST(PeersTest, TinyproxyForwardsOnlyWithTheRightPassword) {
  NginxPeer nginx(1024);
  ASSERT_TRUE(nginx.ok()) << nginx.error();
  TinyproxyPeer proxy("alice", "secret");
  ASSERT_TRUE(proxy.ok()) << proxy.error();
  const std::string proxyUrl = "http://" + proxy.address();
  // The https URL goes through the proxy as a tunnel, the plain one as a forwarded request; both
  // must reach nginx.
  for (const std::string& url : {nginx.httpUrl("/utf8.html"), nginx.httpsUrl("/utf8.html")}) {
    SCOPED_TRACE(url);
    Fetched good = Fetch(url, false, proxyUrl, "alice:secret");
    EXPECT_EQ(good.code, CURLE_OK);
    EXPECT_EQ(good.body, NginxPeer::Page("utf8.html"));
    // tinyproxy 1.11 asks for credentials with 407 but turns wrong ones away with 401.
    Fetched none = Fetch(url, false, proxyUrl);
    // rfind with position 0 checks that the headers start with this status line.
    EXPECT_EQ(none.headers.rfind("HTTP/1.0 407 Proxy Authentication Required\r\n", 0), 0u)
        << none.headers;
    Fetched bad = Fetch(url, false, proxyUrl, "alice:wrong");
    EXPECT_EQ(bad.headers.rfind("HTTP/1.0 401 Unauthorized\r\n", 0), 0u) << bad.headers;
  }
}

}  // namespace
}  // namespace vintrel::testing
