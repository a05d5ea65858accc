/*
 * Tests the curl transport against ScriptedServer, which plays fixed scripts and keeps what it
 * received, so each test can compare the exact bytes on the wire and the stage where an exchange
 * breaks. Covered are request shape, raw header text, failure stages, timeouts, the body size
 * limit, cookies, TLS flags, credentials, redirects, proxies and calls made in the wrong order.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/common/Gbk.h"
#include "tests/http/CurlTransportDriver.h"
#include "tests/peers/ScriptedServer.h"

namespace vintrel::testing {
namespace {

using namespace std::chrono_literals;

// The Host line curl sends to a ScriptedServer, which includes its port.
std::string HostLine(const ScriptedServer& s) {
  return "Host: 127.0.0.1:" + std::to_string(s.port()) + "\r\n";
}

// Its header section is kOk less the last two characters, which are the body.
const std::string kOk = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";

TEST(CurlTransportTest, SendsExactlyTheRequestLineHostAndTheCallersLines) {
  struct Case {
    const char* name;
    std::string path;
    std::string verb;
    std::string headers;
    std::string body;
    std::string expectedLine;
    std::string expectedTail;  // after the Host line
  };
  // "?a=1" has no path, so the driver sends "/" and the query is lost. In the second row, the
  // blank line inside the caller's block is dropped and the last line gets CR LF. Content-Length
  // goes with POST even without a body, but with GET or PUT only when there is one. In the PUT row
  // the tail is 21 header bytes plus 4 body bytes, 25 in all.
  const Case cases[] = {
      {"no path, query dropped", "?a=1", "GET", "", "", "GET / HTTP/1.1\r\n", "\r\n"},
      {"fragment goes too", "/p?a=1#x", "GET", "X-A: 1\r\n\r\nCookie: a=b", "",
       "GET /p?a=1#x HTTP/1.1\r\n", "X-A: 1\r\nCookie: a=b\r\n\r\n"},
      {"escaped target", "/a b/\xCB\xD1?x=<%>", "GET", "", "",  // 搜
       "GET /a%20b/%E6%90%9C?x=%3C%%3E HTTP/1.1\r\n", "\r\n"},
      {"empty value kept, lower-case name", "/", "GET", "x-empty:\r\naccept: */*", "",
       "GET / HTTP/1.1\r\n", "x-empty:\r\naccept: */*\r\n\r\n"},
      {"post form", "/f", "POST", "Content-Type: application/x-www-form-urlencoded", "a=1&b=2",
       "POST /f HTTP/1.1\r\n",
       "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 7\r\n\r\na=1&b=2"},
      {"post without body", "/", "POST", "", "", "POST / HTTP/1.1\r\n",
       "Content-Length: 0\r\n\r\n"},
      {"put with raw bytes", "/", "PUT", "", std::string("\x00\xFF\r\n", 4), "PUT / HTTP/1.1\r\n",
       std::string("Content-Length: 4\r\n\r\n\x00\xFF\r\n", 25)},
      {"get with a body", "/", "GET", "", "xyz", "GET / HTTP/1.1\r\n",
       "Content-Length: 3\r\n\r\nxyz"},
      {"delete", "/d", "DELETE", "", "", "DELETE /d HTTP/1.1\r\n", "\r\n"},
      {"options", "/", "OPTIONS", "", "", "OPTIONS / HTTP/1.1\r\n", "\r\n"},
      {"gbk header value", "/", "GET", Gbk("Cookie: 名=值"), "", "GET / HTTP/1.1\r\n",
       Gbk("Cookie: 名=值") + "\r\n\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh server for each case, so received() holds only that case's request.
    ScriptedServer server({Answer(kOk)});
    TransportCall call{
        .url = server.url(c.path), .verb = c.verb, .headers = c.headers, .body = c.body};
    TransportOutcome out = RunTransport(call);
    ASSERT_TRUE(out.received);
    EXPECT_EQ(out.body, "ok");
    // Comparing the whole request shows that nothing is added beyond the Host line and the lengths
    // listed.
    EXPECT_EQ(server.received(), c.expectedLine + HostLine(server) + c.expectedTail);
  }
}

TEST(CurlTransportTest, LargeBodyGoesWithoutExpectContinue) {
  ScriptedServer server({Answer(kOk)});
  // 3 << 20 is 3145728 bytes. The expected request has no Expect line, so the body follows the
  // headers at once.
  const std::string body(3 << 20, 'b');
  TransportOutcome out = RunTransport({.url = server.url("/up"), .verb = "POST", .body = body});
  ASSERT_TRUE(out.received);
  EXPECT_EQ(server.received(),
            "POST /up HTTP/1.1\r\n" + HostLine(server) + "Content-Length: 3145728\r\n\r\n" + body);
}

TEST(CurlTransportTest, HeadReadsNoBody) {
  // Content-Length 99 with no body bytes: after HEAD the transport must not wait for them, so the
  // read ends clean and empty.
  ScriptedServer server({Answer("HTTP/1.1 200 OK\r\nContent-Length: 99\r\n\r\n")});
  TransportOutcome out = RunTransport({.url = server.url("/"), .verb = "HEAD"});
  ASSERT_TRUE(out.received);
  EXPECT_FALSE(out.readFailed);
  EXPECT_EQ(out.body, "");
  EXPECT_EQ(server.received(), "HEAD / HTTP/1.1\r\n" + HostLine(server) + "\r\n");
}

TEST(CurlTransportTest, RawHeadersAreTheFinalAnswersSectionAsSent) {
  struct Case {
    const char* name;
    std::string answer;
    std::string headers;
    std::string body;
  };
  const std::string gbkValue = Gbk("值");
  // Only the last answer's header section comes back, with bare LF lines turned into CR LF.
  // Chunked bodies arrive joined while the section keeps its Transfer-Encoding line. The zero-byte
  // row is 41 bytes, 38 of headers plus a\0b, and is built with an explicit length because the
  // literal holds a zero.
  const Case cases[] = {
      {"lower-case names and several cookies",
       "HTTP/1.1 200 OK\r\ncontent-type: text/html\r\nset-cookie: a=1\r\nSet-Cookie: b=2; "
       "path=/\r\ncontent-length: 3\r\n\r\nabc",
       "HTTP/1.1 200 OK\r\ncontent-type: text/html\r\nset-cookie: a=1\r\nSet-Cookie: b=2; "
       "path=/\r\ncontent-length: 3\r\n\r\n",
       "abc"},
      {"interim answers dropped",
       "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 103 Early Hints\r\nLink: </s>\r\n\r\n"
       "HTTP/1.1 201 Created\r\nContent-Length: 1\r\n\r\nx",
       "HTTP/1.1 201 Created\r\nContent-Length: 1\r\n\r\n", "x"},
      {"bare LF lines end in CR LF", "HTTP/1.1 404 Not Found\nContent-Length: 1\n\nn",
       "HTTP/1.1 404 Not Found\r\nContent-Length: 1\r\n\r\n", "n"},
      {"code page 936 bytes survive",
       "HTTP/1.1 200 OK\r\nX-Name: " + gbkValue + "\r\nContent-Length: 0\r\n\r\n",
       "HTTP/1.1 200 OK\r\nX-Name: " + gbkValue + "\r\nContent-Length: 0\r\n\r\n", ""},
      {"chunked body joined",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", "abcde"},
      {"body until close", "HTTP/1.1 200 OK\r\n\r\nuntil close", "HTTP/1.1 200 OK\r\n\r\n",
       "until close"},
      {"a zero byte in the body",
       std::string("HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\na\0b", 41),
       "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\n", std::string("a\0b", 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedServer server({Answer(c.answer)});
    TransportOutcome out = RunTransport({.url = server.url("/")});
    ASSERT_TRUE(out.received);
    EXPECT_FALSE(out.readFailed);
    EXPECT_EQ(out.rawHeaders, c.headers);
    EXPECT_EQ(out.body, c.body);
  }
}

TEST(CurlTransportTest, FailuresLandOnTheStageThatBroke) {
  struct Case {
    const char* name;
    Script script;
    bool sent, received, readFailed;
    std::string body;
  };
  // Missing or broken headers leave received false. Once the headers have arrived, a cut body
  // counts as received but with readFailed, and body keeps what came, including the partial
  // chunk's "ef".
  const Case cases[] = {
      {"close before any answer",
       {ScriptStep::Receive(), ScriptStep::Close()},
       true,
       false,
       false,
       ""},
      {"reset before any answer",
       {ScriptStep::Receive(), ScriptStep::Reset()},
       true,
       false,
       false,
       ""},
      {"half a header section",
       {ScriptStep::Receive(), ScriptStep::Send("HTTP/1.1 200 OK\r\nContent-"),
        ScriptStep::Close()},
       true,
       false,
       false,
       ""},
      {"not HTTP at all", Answer("SSH-2.0-OpenSSH\r\n\r\n"), true, false, false, ""},
      {"body cut after part came", Answer("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabcd"),
       true, true, true, "abcd"},
      {"chunked body cut",
       Answer("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nabcd\r\n6\r\nef"), true,
       true, true, "abcdef"},
      {"body reset",
       {ScriptStep::Receive(), ScriptStep::Send("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc"),
        ScriptStep::Sleep(100ms), ScriptStep::Reset()},
       true,
       true,
       true,
       "abc"},
      {"nothing of the body came", Answer("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n"), true,
       true, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedServer server({c.script});
    TransportOutcome out = RunTransport({.url = server.url("/")});
    EXPECT_EQ(out.sent, c.sent);
    EXPECT_EQ(out.received, c.received);
    EXPECT_EQ(out.readFailed, c.readFailed);
    EXPECT_EQ(out.body, c.body);
    // The status line is checked only where an answer is expected.
    if (c.received) {
      EXPECT_EQ(out.rawHeaders.substr(0, 15), "HTTP/1.1 200 OK");
    }
  }
}

TEST(CurlTransportTest, NoConnectionFailsTheSend) {
  int closedPort = 0;
  {
    // The server lives only in this block, and its port is used for URLs after it is destroyed.
    ScriptedServer gone({Answer(kOk)});
    closedPort = gone.port();
  }
  // IPv4 and IPv6 loopback plus a name under .invalid, which does not resolve. All three URLs
  // crack, none is sent, and each gives up within 10 s under 2 s limits.
  for (const std::string& url : {"http://127.0.0.1:" + std::to_string(closedPort) + "/",
                                 "http://[::1]:" + std::to_string(closedPort) + "/",
                                 std::string("http://no-such-host.invalid/")}) {
    SCOPED_TRACE(url);
    TransportOutcome out = RunTransport({.url = url, .timeoutMs = 2000});
    EXPECT_TRUE(out.cracked);
    EXPECT_FALSE(out.sent);
    EXPECT_LT(out.elapsed, 10s);
  }
}

TEST(CurlTransportTest, ReceiveTimeoutEndsASilentServerButNoFlowingBody) {
  // The server reads the request and never answers, so the 1.5 s limit ends the wait between about
  // 1.4 s and 6 s.
  ScriptedServer silent({{ScriptStep::Receive(), ScriptStep::Hang()}});
  TransportOutcome out = RunTransport({.url = silent.url("/"), .timeoutMs = 1500});
  EXPECT_TRUE(out.sent);
  EXPECT_FALSE(out.received);
  EXPECT_GE(out.elapsed, 1400ms);
  EXPECT_LT(out.elapsed, 6s);

  // Pieces 300 ms apart over about 2 s, with a 1.5 s limit: nothing may time out.
  Script trickle{ScriptStep::Receive(),
                 ScriptStep::Send("HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\n")};
  for (const char* piece : {"a", "b", "c", "d", "e", "f"}) {
    trickle.push_back(ScriptStep::Sleep(300ms));
    trickle.push_back(ScriptStep::Send(piece));
  }
  ScriptedServer slow({trickle});
  out = RunTransport({.url = slow.url("/"), .timeoutMs = 1500});
  ASSERT_TRUE(out.received);
  EXPECT_FALSE(out.readFailed);
  EXPECT_EQ(out.body, "abcdef");

  // A body that stalls after part of it came is a failed read with that part.
  ScriptedServer stall(
      {{ScriptStep::Receive(), ScriptStep::Send("HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nabc"),
        ScriptStep::Hang()}});
  out = RunTransport({.url = stall.url("/"), .timeoutMs = 1500});
  ASSERT_TRUE(out.received);
  EXPECT_TRUE(out.readFailed);
  EXPECT_EQ(out.body, "abc");
  EXPECT_LT(out.elapsed, 6s);
}

// A server that never stops trickling: `piece` every 200 ms, far longer than the test runs.
Script EndlessTrickle(const std::string& head, const std::string& piece) {
  // 300 steps of 200 ms give about a minute of trickle.
  Script script{ScriptStep::Receive(), ScriptStep::Send(head)};
  for (int i = 0; i < 300; ++i) {
    script.push_back(ScriptStep::Sleep(200ms));
    script.push_back(ScriptStep::Send(piece));
  }
  return script;
}

TEST(CurlTransportTest, TheWholeExchangeEndsWithinTheSumOfItsStageLimits) {
  // Each 1 s limit alone never fires on a byte every 200 ms; together they give the exchange
  // 4 s. A body cut there is a failed read that keeps what came; headers cut there are no answer.
  ScriptedServer body({EndlessTrickle("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n", "x")});
  // Four 1 s limits make the 4 s bound checked below. At one x every 200 ms about twenty bytes can
  // arrive; ten is the floor checked, and only x bytes may appear.
  TransportOutcome out = RunTransport({.url = body.url("/"), .timeoutMs = 1000});
  ASSERT_TRUE(out.received);
  EXPECT_TRUE(out.readFailed);
  EXPECT_GE(out.body.size(), 10u);
  EXPECT_EQ(out.body.find_first_not_of('x'), std::string::npos);
  EXPECT_GE(out.elapsed, 3900ms);
  EXPECT_LT(out.elapsed, 8s);

  // Here the header section never ends, so the same bound leaves no answer instead of a failed
  // read.
  ScriptedServer headers({EndlessTrickle("HTTP/1.1 200 OK\r\n", "X-Slow: x\r\n")});
  out = RunTransport({.url = headers.url("/"), .timeoutMs = 1000});
  EXPECT_TRUE(out.sent);
  EXPECT_FALSE(out.received);
  EXPECT_GE(out.elapsed, 3900ms);
  EXPECT_LT(out.elapsed, 8s);
}

TEST(CurlTransportTest, ABodyPastTheLimitBreaksOffAtTheLimit) {
  // 1 << 20 is 1048576 bytes. big is "0,1,2,..." grown past three times that, and exact is its
  // first kLimit bytes.
  constexpr std::size_t kLimit = 1 << 20;
  std::string big;
  for (std::size_t i = 0; big.size() < 3 * kLimit; ++i) big += std::to_string(i) + ",";
  const std::string exact = big.substr(0, kLimit);
  struct Case {
    const char* name;
    std::string answer;
    std::string body;  // what the read delivers
    bool broken;
  };
  const Case cases[] = {
      {"WithLength",
       "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(big.size()) + "\r\n\r\n" + big, exact,
       true},
      // Without a length the close ends the body: nothing tells the transport when to stop.
      {"UntilClose", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + big, exact, true},
      {"ExactlyTheLimit",
       "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kLimit) + "\r\n\r\n" + exact, exact,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedServer server({Answer(c.answer)});
    // Builds the transport with the limit instead of the driver's default one.
    TransportOutcome out = RunTransport({.url = server.url("/")}, MakeCurlTransport(kLimit));
    ASSERT_TRUE(out.received);
    EXPECT_EQ(out.readFailed, c.broken);
    // Sizes are compared first so a mismatch reports two numbers. The content check uses
    // EXPECT_TRUE, which does not print the megabyte strings.
    EXPECT_EQ(out.body.size(), c.body.size());
    EXPECT_TRUE(out.body == c.body);
  }
}

TEST(CurlTransportTest, SendTimeoutEndsABodyTheServerNeverReads) {
  // Far more than the socket buffers take, to a server that reads nothing.
  ScriptedServer server({{ScriptStep::Sleep(std::chrono::seconds(20))}});
  const std::string body(64 << 20, 'x');
  TransportOutcome out =
      RunTransport({.url = server.url("/"), .verb = "PUT", .body = body, .timeoutMs = 1000});
  EXPECT_FALSE(out.sent);
  EXPECT_LT(out.elapsed, 10s);
}

TEST(CurlTransportTest, OwnCookiesOnlyWhenSwitchedOn) {
  for (bool automatic : {false, true}) {
    SCOPED_TRACE(automatic);
    // The first answer sets s=1 and redirects to /next. received(1) is the second connection's
    // request, which carries the cookie only when automatic cookies are on.
    ScriptedServer server(
        {Answer("HTTP/1.1 302 Found\r\nSet-Cookie: s=1; Path=/\r\nLocation: /next\r\n"
                "Content-Length: 0\r\n\r\n"),
         Answer(kOk)});
    TransportOutcome out = RunTransport({.url = server.url("/"), .automaticCookies = automatic});
    ASSERT_TRUE(out.received);
    EXPECT_EQ(server.received(1), "GET /next HTTP/1.1\r\n" + HostLine(server) +
                                      (automatic ? "Cookie: s=1\r\n" : "") + "\r\n");
  }
}

TEST(CurlTransportTest, TlsWithAnUnknownCertificateOnlyWhenItsProblemsAreAccepted) {
  // The TLS server's certificate passes with the default flags. With 0 the exchange fails before
  // anything is sent.
  ScriptedServer server({Answer(kOk)}, /*tls=*/true);
  TransportOutcome out = RunTransport({.url = server.url("/s?q=1")});
  ASSERT_TRUE(out.received);
  EXPECT_EQ(out.body, "ok");
  EXPECT_EQ(server.received(), "GET /s?q=1 HTTP/1.1\r\n" + HostLine(server) + "\r\n");

  out = RunTransport({.url = server.url("/"), .securityFlags = 0});
  EXPECT_FALSE(out.sent);
}

TEST(CurlTransportTest, ServerCredentialsGoAsBasicAuthorization) {
  ScriptedServer server({Answer(kOk)});
  // Both user and password are set, so server credentials go out unasked as a Basic header on the
  // first request.
  RunTransport({.url = server.url("/"), .user = "user", .password = "pass"});
  EXPECT_EQ(server.received(),
            "GET / HTTP/1.1\r\n" + HostLine(server) + "Authorization: Basic dXNlcjpwYXNz\r\n\r\n");
}

// A redirect whose four-byte body "move" becomes the body when redirects are off.
std::string Redirect(int status, const std::string& location) {
  return "HTTP/1.1 " + std::to_string(status) + " Moved\r\nLocation: " + location +
         "\r\nContent-Length: 4\r\n\r\nmove";
}

TEST(CurlTransportTest, RedirectsChangeMethodAndBodyByStatus) {
  struct Case {
    int status;
    std::string secondRequest;  // after the request line's method and target
  };
  // 301, 302 and 303 turn the POST into a GET without body or length, while 307 and 308 repeat the
  // POST with its body. X-A: 1 travels in every case.
  const Case cases[] = {
      {301, "GET /next?n=1 HTTP/1.1\r\n{host}X-A: 1\r\n\r\n"},
      {302, "GET /next?n=1 HTTP/1.1\r\n{host}X-A: 1\r\n\r\n"},
      {303, "GET /next?n=1 HTTP/1.1\r\n{host}X-A: 1\r\n\r\n"},
      {307, "POST /next?n=1 HTTP/1.1\r\n{host}X-A: 1\r\nContent-Length: 3\r\n\r\nabc"},
      {308, "POST /next?n=1 HTTP/1.1\r\n{host}X-A: 1\r\nContent-Length: 3\r\n\r\nabc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    // The relative Location "next?n=1#frag" resolves against /dir/first to /dir/next?n=1, and the
    // fragment is not sent.
    ScriptedServer server({Answer(Redirect(c.status, "next?n=1#frag")), Answer(kOk)});
    TransportOutcome out = RunTransport(
        {.url = server.url("/dir/first"), .verb = "POST", .headers = "X-A: 1", .body = "abc"});
    ASSERT_TRUE(out.received);
    // Only the final 200 is reported: kOk without its two body bytes.
    EXPECT_EQ(out.rawHeaders, kOk.substr(0, kOk.size() - 2));
    EXPECT_EQ(out.body, "ok");
    std::string expected = c.secondRequest;
    // "{host}" is six characters and "/next" is five, so each replace swaps exactly its
    // placeholder.
    expected.replace(expected.find("{host}"), 6, HostLine(server));
    expected.replace(expected.find("/next"), 5, "/dir/next");
    EXPECT_EQ(server.receivedAll(), "POST /dir/first HTTP/1.1\r\n" + HostLine(server) +
                                        "X-A: 1\r\nContent-Length: 3\r\n\r\nabc" + expected);
  }
}

TEST(CurlTransportTest, RedirectLimitsAndNoRedirect) {
  // Ten redirects are followed; the eleventh leaves no answer.
  std::vector<Script> ten(10, Answer(Redirect(302, "/again")));
  ten.push_back(Answer(kOk));
  ScriptedServer tenServer(ten);
  TransportOutcome out = RunTransport({.url = tenServer.url("/")});
  ASSERT_TRUE(out.received);
  EXPECT_EQ(out.body, "ok");

  ScriptedServer loop({Answer(Redirect(302, "/again"))});
  out = RunTransport({.url = loop.url("/")});
  EXPECT_TRUE(out.sent);
  EXPECT_FALSE(out.received);
  // The first request plus ten followed redirects make 11 connections.
  EXPECT_EQ(loop.connectionCount(), 11u);

  ScriptedServer once({Answer(Redirect(302, "/again")), Answer(kOk)});
  out = RunTransport({.url = once.url("/"), .noRedirect = true});
  ASSERT_TRUE(out.received);
  // With redirects off, the 302 itself is the answer and its body is read. The 22 bytes reach into
  // the Location line.
  EXPECT_EQ(out.rawHeaders.substr(0, 22), "HTTP/1.1 302 Moved\r\nLo");
  EXPECT_EQ(out.body, "move");
  EXPECT_EQ(once.connectionCount(), 1u);
}

TEST(CurlTransportTest, RedirectToAnotherServerKeepsLinesButNotCredentialsAndNeverDowngrades) {
  ScriptedServer other({Answer(kOk)});
  ScriptedServer first({Answer(Redirect(302, other.url("/there")))});
  TransportOutcome out =
      RunTransport({.url = first.url("/"), .headers = "X-A: 1", .user = "u", .password = "p"});
  ASSERT_TRUE(out.received);
  EXPECT_EQ(out.body, "ok");
  // Authorization went only to the first server. other receives X-A but no credentials.
  EXPECT_NE(first.received().find("Authorization: Basic"), std::string::npos);
  EXPECT_EQ(other.received(), "GET /there HTTP/1.1\r\n" + HostLine(other) + "X-A: 1\r\n\r\n");

  ScriptedServer secure({Answer(Redirect(301, other.url("/down")))}, /*tls=*/true);
  out = RunTransport({.url = secure.url("/")});
  ASSERT_TRUE(out.received);
  // The move from https to http is not followed: the 301 is the answer, and other still counts
  // only the earlier connection.
  EXPECT_EQ(out.rawHeaders.substr(0, 12), "HTTP/1.1 301");
  EXPECT_EQ(other.connectionCount(), 1u);

  // Up from http to https is fine.
  ScriptedServer secureTarget({Answer(kOk)}, /*tls=*/true);
  ScriptedServer plain({Answer(Redirect(302, secureTarget.url("/up")))});
  out = RunTransport({.url = plain.url("/")});
  ASSERT_TRUE(out.received);
  EXPECT_EQ(secureTarget.received(), "GET /up HTTP/1.1\r\n" + HostLine(secureTarget) + "\r\n");
}

TEST(CurlTransportTest, NamedProxyCarriesHttpWithAbsoluteTargetAndHttpsThroughConnect) {
  ScriptedServer proxy({Answer(kOk)});
  const std::string proxyAddress = "127.0.0.1:" + std::to_string(proxy.port());
  const std::string auth = "Proxy-Authorization: Basic dTpw\r\n";  // u:p

  // http through "http=host:port".
  TransportOutcome out = RunTransport({.url = "http://example.invalid:81/p?q=1",
                                       .headers = "X-A: 1",
                                       .proxyName = "http=" + proxyAddress,
                                       .proxyUser = "u",
                                       .proxyPassword = "p"});
  ASSERT_TRUE(out.received);
  // Through the proxy, the http target is the absolute URL, the Host line names the origin server,
  // and Proxy-Authorization comes before the caller's lines.
  EXPECT_EQ(proxy.received(0),
            "GET http://example.invalid:81/p?q=1 HTTP/1.1\r\n"
            "Host: example.invalid:81\r\n" +
                auth + "X-A: 1\r\n\r\n");

  // An https URL does not use an "http=" proxy.
  ScriptedServer direct({Answer(kOk)}, /*tls=*/true);
  out = RunTransport({.url = direct.url("/"), .proxyName = "http=" + proxyAddress});
  ASSERT_TRUE(out.received);
  // The https request went direct, so the proxy still has only the first connection.
  EXPECT_EQ(proxy.connectionCount(), 1u);

  // A bare "host:port" serves https too, through CONNECT; a refused CONNECT is the answer.
  ScriptedServer refusing(
      {Answer("HTTP/1.1 407 Proxy Authentication Required\r\n"
              "Proxy-Authenticate: Basic realm=\"p\"\r\n"
              "Content-Length: 6\r\n\r\ndenied")});
  // A bare address tunnels https with CONNECT to port 443 and the proxy credentials. The 407 with
  // its six-byte body becomes the answer, and 44 is the length of its status line with CR LF.
  out = RunTransport({.url = "https://example.invalid/s",
                      .proxyName = "127.0.0.1:" + std::to_string(refusing.port()),
                      .proxyUser = "u",
                      .proxyPassword = "p"});
  ASSERT_TRUE(out.received);
  EXPECT_FALSE(out.readFailed);
  EXPECT_EQ(out.rawHeaders.substr(0, 44), "HTTP/1.1 407 Proxy Authentication Required\r\n");
  EXPECT_EQ(refusing.received(),
            "CONNECT example.invalid:443 HTTP/1.1\r\n"
            "Host: example.invalid:443\r\n" +
                auth + "\r\n");
}

TEST(CurlTransportTest, CallsOutOfOrderFailWithoutHarm) {
  // Before openSession every stage fails. After it, an empty host still fails connect, and
  // addHeaders fails because no request is open. close is then called twice in a row.
  auto t = MakeCurlTransport();
  ByteData buffer;
  std::size_t available = 0;
  EXPECT_FALSE(t->send({}));
  EXPECT_FALSE(t->receiveResponse());
  EXPECT_FALSE(t->queryDataAvailable(available));
  EXPECT_FALSE(t->readData(10, buffer));
  EXPECT_FALSE(t->queryRawHeaders(buffer));
  EXPECT_FALSE(t->connect(Wide("h"), 80));
  EXPECT_TRUE(t->openSession({}));
  EXPECT_FALSE(t->connect(Wide(""), 80));
  EXPECT_FALSE(t->addHeaders(Wide("A: 1"), 4));
  t->close();
  t->close();
}

}  // namespace
}  // namespace vintrel::testing
