/*
 * Runs the curl transport against a real nginx and tinyproxy, started once for the whole suite.
 * The tests cover three faulty certificates, whole bodies up to kLarge bytes over http and https,
 * nginx's redirects, and proxying with Basic proxy credentials.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/http/CurlTransportDriver.h"
#include "tests/peers/NginxPeer.h"
#include "tests/peers/TinyproxyPeer.h"

namespace vintrel::testing {
namespace {

constexpr std::size_t kLarge = 8 << 20;

// One nginx and one tinyproxy for the whole suite: starting them per test would cost more than
// the tests themselves.
class CurlTransportPeersTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    nginx_ = std::make_unique<NginxPeer>(kLarge);
    proxy_ = std::make_unique<TinyproxyPeer>("alice", "secret");
  }
  static void TearDownTestSuite() {
    proxy_.reset();
    nginx_.reset();
  }
  // Fails each test before any case runs, printing why a peer did not come up.
  void SetUp() override {
    ASSERT_TRUE(nginx_->ok()) << nginx_->error();
    ASSERT_TRUE(proxy_->ok()) << proxy_->error();
  }
  static std::string https(int port, const std::string& path) {
    return "https://127.0.0.1:" + std::to_string(port) + path;
  }

  static std::unique_ptr<NginxPeer> nginx_;
  static std::unique_ptr<TinyproxyPeer> proxy_;
};
std::unique_ptr<NginxPeer> CurlTransportPeersTest::nginx_;
std::unique_ptr<TinyproxyPeer> CurlTransportPeersTest::proxy_;

TEST_F(CurlTransportPeersTest, AcceptsTheFourCertificateProblemsOnlyWhenAsked) {
  struct Case {
    const char* name;
    int port;
    std::uint32_t flags;
    bool works;
  };
  // The driver's default 0x3300 lets all three certificate faults through, while 0 accepts none.
  // With 0x1000 alone the other-name port still fails, and a failure shows as sent being false.
  const Case cases[] = {
      {"self-signed", nginx_->httpsPort(), 0x3300, true},
      {"expired", nginx_->expiredPort(), 0x3300, true},
      {"other host name", nginx_->otherNamePort(), 0x3300, true},
      {"self-signed, nothing accepted", nginx_->httpsPort(), 0, false},
      {"expired, nothing accepted", nginx_->expiredPort(), 0, false},
      {"other host name, only the name accepted", nginx_->otherNamePort(), 0x1000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TransportOutcome out =
        RunTransport({.url = https(c.port, "/utf8.html"), .securityFlags = c.flags});
    EXPECT_EQ(out.sent, c.works);
    if (c.works) {
      EXPECT_EQ(out.body, NginxPeer::Page("utf8.html"));
      EXPECT_EQ(out.rawHeaders.substr(0, 17), "HTTP/1.1 200 OK\r\n");
    }
  }
}

TEST_F(CurlTransportPeersTest, BodiesArriveWhole) {
  for (const char* page : {"zero.bin", "16k.bin", "large.bin", "big5-late.html"}) {
    SCOPED_TRACE(page);
    TransportOutcome out = RunTransport({.url = nginx_->httpUrl(std::string("/") + page)});
    ASSERT_TRUE(out.received);
    EXPECT_FALSE(out.readFailed);
    // EXPECT_TRUE prints no operands, so a mismatch reports only the body size streamed after it,
    // not megabytes of text.
    EXPECT_TRUE(out.body == NginxPeer::Page(page, kLarge)) << out.body.size();
  }
  TransportOutcome secure = RunTransport({.url = nginx_->httpsUrl("/large.bin")});
  EXPECT_TRUE(secure.body == NginxPeer::Page("large.bin", kLarge)) << secure.body.size();
  // The body is handed out in pieces, never as one copy of the whole.
  EXPECT_GT(secure.reads, 4);
}

TEST_F(CurlTransportPeersTest, FollowsNginxRedirects) {
  struct Case {
    const char* name;
    std::string url;
    bool received;
    std::string statusLine;
    std::string body;
  };
  const std::string page = NginxPeer::Page("utf8.html");
  // A redirect loop leaves no answer at all. An https page that redirects to http is not followed,
  // so its 302 is the answer.
  const Case cases[] = {
      {"relative", nginx_->httpUrl("/redirect/relative"), true, "HTTP/1.1 200 OK", page},
      {"absolute", nginx_->httpUrl("/redirect/absolute"), true, "HTTP/1.1 200 OK", page},
      {"loop", nginx_->httpUrl("/redirect/loop"), false, "", ""},
      {"https to http stays", nginx_->httpsUrl("/redirect/down"), true,
       "HTTP/1.1 302 Moved Temporarily", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TransportOutcome out = RunTransport({.url = c.url});
    EXPECT_TRUE(out.sent);
    ASSERT_EQ(out.received, c.received);
    if (!c.received) continue;
    EXPECT_EQ(out.rawHeaders.substr(0, c.statusLine.size() + 2), c.statusLine + "\r\n");
    if (!c.body.empty()) {
      EXPECT_EQ(out.body, c.body);
    }
  }
}

TEST_F(CurlTransportPeersTest, ThroughTinyproxyWithBasicCredentials) {
  const std::string page = NginxPeer::Page("gb2312.html");
  struct Case {
    const char* name;
    std::string url;
    std::string proxyName;
    std::string password;
    std::string statusLine;
  };
  // "http=" names a proxy for http only, while a bare address also carries https through CONNECT.
  // An empty password means the driver sets no proxy credentials, which gives 407; a wrong one
  // reaches tinyproxy and gives 401.
  const Case cases[] = {
      {"http", nginx_->httpUrl("/gb2312.html"), "http=" + proxy_->address(), "secret",
       "HTTP/1.1 200 OK"},
      {"https through CONNECT", nginx_->httpsUrl("/gb2312.html"), proxy_->address(), "secret",
       "HTTP/1.1 200 OK"},
      {"http, no credentials", nginx_->httpUrl("/gb2312.html"), proxy_->address(), "",
       "HTTP/1.0 407 Proxy Authentication Required"},
      {"https, no credentials", nginx_->httpsUrl("/gb2312.html"), proxy_->address(), "",
       "HTTP/1.0 407 Proxy Authentication Required"},
      {"http, wrong password", nginx_->httpUrl("/gb2312.html"), proxy_->address(), "wrong",
       "HTTP/1.0 401 Unauthorized"},
      {"https, wrong password", nginx_->httpsUrl("/gb2312.html"), proxy_->address(), "wrong",
       "HTTP/1.0 401 Unauthorized"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TransportOutcome out = RunTransport({.url = c.url,
                                         .proxyName = c.proxyName,
                                         .proxyUser = "alice",
                                         .proxyPassword = c.password});
    ASSERT_TRUE(out.received);
    EXPECT_FALSE(out.readFailed);
    EXPECT_EQ(out.rawHeaders.substr(0, c.statusLine.size() + 2), c.statusLine + "\r\n");
    // Only the 200 cases carry the page; the refusals' bodies are not compared.
    if (c.statusLine == "HTTP/1.1 200 OK") {
      EXPECT_EQ(out.body, page);
    }
  }
}

}  // namespace
}  // namespace vintrel::testing
