// HttpRequest over the real libcurl transport against the scripted loopback server: what goes on
// the wire, byte for byte, and what comes back from answers real servers send.

#include <gtest/gtest.h>

#include <chrono>

#include "http/Cookies.h"
#include "http/ErrorTexts.h"
#include "http/HttpRequest.h"
#include "tests/common/Gbk.h"
#include "tests/peers/ScriptedServer.h"

namespace vintrel {
namespace {

using testing::Answer;
using testing::Gbk;
using testing::Script;
using testing::ScriptedServer;
using testing::ScriptStep;

const Text kDefaultBlock[] = {
    "User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)",
    "Accept: text/html, application/xhtml+xml, */*",
    "Accept-Encoding: gbk, GB2312",
    "Accept-Language: zh-cn",
    "Cache-Control: no-cache",
};

struct Request {
  Text requestLine;
  TextList headerLines;  // in the order received, without the ones HTTP/1.1 itself needs
  Text host;
  Text contentLength;
  Text authorization;
  Text body;
};

bool StartsWith(const Text& text, const Text& prefix) { return text.rfind(prefix, 0) == 0; }

Request Parse(const std::string& bytes) {
  Request request;
  const std::size_t end = bytes.find("\r\n\r\n");
  if (end == std::string::npos) return request;
  request.body = bytes.substr(end + 4);
  std::size_t pos = 0;
  bool first = true;
  while (pos < end + 2) {
    const std::size_t lineEnd = bytes.find("\r\n", pos);
    const Text line = bytes.substr(pos, lineEnd - pos);
    pos = lineEnd + 2;
    if (first) {
      request.requestLine = line;
      first = false;
    } else if (StartsWith(line, "Host: ")) {
      request.host = line.substr(6);
    } else if (StartsWith(line, "Content-Length: ")) {
      request.contentLength = line.substr(16);
    } else if (StartsWith(line, "Authorization: ")) {
      request.authorization = line.substr(15);
    } else {
      request.headerLines.push_back(line);
    }
  }
  return request;
}

TextList Lines(std::initializer_list<Text> extra, bool defaults = true) {
  TextList lines(extra);
  if (defaults) lines.insert(lines.end(), std::begin(kDefaultBlock), std::end(kDefaultBlock));
  return lines;
}

const std::string kOk = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";

struct Exchange {
  Text result;
  HttpResponse response;
  Request request;
  int pumps = 0;
};

Exchange Exchanged(ScriptedServer& server, HttpRequestOptions options,
                   const std::string& path = "/") {
  Exchange exchange;
  if (options.url.empty()) options.url = server.url(path);
  if (options.timeoutSeconds == 0) options.timeoutSeconds = 5;
  options.processPendingMessages = [&exchange] { ++exchange.pumps; };
  exchange.result = HttpRequest(options, exchange.response);
  server.waitForFinished(1);
  exchange.request = Parse(server.received(0));
  return exchange;
}

struct WireCase {
  const char* name;
  HttpRequestOptions options;
  std::string path;
  Text requestLine;
  TextList headerLines;
  Text body;
};

HttpRequestOptions With(void (*change)(HttpRequestOptions&)) {
  HttpRequestOptions options;
  change(options);
  return options;
}

class HttpRequestWireTest : public ::testing::TestWithParam<WireCase> {};

TEST_P(HttpRequestWireTest, SendsExactly) {
  const WireCase& c = GetParam();
  ScriptedServer server({Answer(kOk)});
  ASSERT_TRUE(server.ok());
  const Exchange e = Exchanged(server, c.options, c.path);
  EXPECT_EQ(e.request.requestLine, c.requestLine);
  EXPECT_EQ(e.request.host, "127.0.0.1:" + std::to_string(server.port()));
  EXPECT_EQ(e.request.headerLines, c.headerLines);
  EXPECT_EQ(e.request.body, c.body);
  EXPECT_EQ(e.request.contentLength, c.body.empty() ? "" : std::to_string(c.body.size()));
  EXPECT_EQ(e.result, "ok");
  EXPECT_EQ(e.response.statusText, "200 OK");
}

const WireCase kWireCases[] = {
    {"DefaultGet",
     {},
     "/soft/search?keyword=abc",
     "GET /soft/search?keyword=abc HTTP/1.1",
     Lines({}),
     ""},
    {"FragmentGoesInTheTarget", {}, "/p?a=1#x", "GET /p?a=1#x HTTP/1.1", Lines({}), ""},
    {"DoubleByteQueryEscapedAsUtf8",
     {},
     Gbk("/s?k=搜索"),
     "GET /s?k=%E6%90%9C%E7%B4%A2 HTTP/1.1",
     Lines({}),
     ""},
    {"PostTextWithFormType", With([](auto& o) {
       o.method = 1;
       o.postText = "a=1&b=" + Gbk("中");
     }),
     "/form", "POST /form HTTP/1.1",
     TextList{kDefaultBlock[0], kDefaultBlock[1], kDefaultBlock[2], kDefaultBlock[3],
              "Content-Type: application/x-www-form-urlencoded", kDefaultBlock[4]},
     "a=1&b=" + Gbk("中")},
    {"PutBytesWinOverText", With([](auto& o) {
       o.method = 3;
       o.postText = "ignored";
       o.postBytes = ByteData{'b', 0, 'c'};
     }),
     "/", "PUT / HTTP/1.1", Lines({}), Text("b\0c", 3)},
    {"CallerLinesFirstAndNormalised",
     With([](auto& o) { o.headers = "x-my-name: v\r\nreferer: r"; }), "/", "GET / HTTP/1.1",
     Lines({"X-My-Name: v", "Referer: r"}), ""},
    {"KeepAliveLineDropped", With([](auto& o) { o.headers = "Connection: keep-alive\r\nX-A: 1"; }),
     "/", "GET / HTTP/1.1", Lines({"X-A: 1"}), ""},
    {"CookieLineLast", With([](auto& o) { o.cookies = "a=1; b=2"; }), "/", "GET / HTTP/1.1",
     [] {
       TextList lines = Lines({});
       lines.push_back("Cookie: a=1; b=2");
       return lines;
     }(),
     ""},
    {"OnlyTheCallersLines", With([](auto& o) {
       o.headers = "X-A: 1";
       o.completeHeaders = false;
     }),
     "/", "GET / HTTP/1.1", Lines({"X-A: 1"}, false), ""},
    {"NothingButHost", With([](auto& o) { o.completeHeaders = false; }), "/", "GET / HTTP/1.1",
     TextList{}, ""},
};

INSTANTIATE_TEST_SUITE_P(Cases, HttpRequestWireTest, ::testing::ValuesIn(kWireCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HttpRequestWire, BasicCredentialsOnlyWhenBothGiven) {
  for (const bool both : {true, false}) {
    ScriptedServer server({Answer(kOk)});
    HttpRequestOptions options;
    options.userName = "user";
    options.password = both ? "pass" : "";
    const Exchange e = Exchanged(server, options);
    EXPECT_EQ(e.request.authorization, both ? "Basic dXNlcjpwYXNz" : "") << both;
  }
}

TEST(HttpRequestWire, CredentialsInTheUrlAreNotUsed) {
  ScriptedServer server({Answer(kOk)});
  HttpRequestOptions options;
  options.url = "http://user:secret@127.0.0.1:" + std::to_string(server.port()) + "/p";
  const Exchange e = Exchanged(server, options);
  EXPECT_EQ(e.result, "ok");
  EXPECT_EQ(e.request.requestLine, "GET /p HTTP/1.1");
  EXPECT_EQ(e.request.authorization, "");
  EXPECT_EQ(server.received(0).find("secret"), std::string::npos);
}

TEST(HttpRequestAnswer, HeadersCookiesAndLocationAsTheServerSent) {
  const std::string headers =
      "HTTP/1.1 302 Found\r\nset-cookie: lower=0\r\nSet-Cookie: a=1; Path=/; HttpOnly\r\n"
      "Set-Cookie: b=2\r\nlocation: /next\r\nx-name: " +
      Gbk("值") + "\r\nContent-Length: 0\r\n\r\n";
  ScriptedServer server({Answer(headers)});
  HttpRequestOptions options;
  options.noRedirect = true;
  Exchange e = Exchanged(server, options);
  EXPECT_EQ(e.result, "");
  EXPECT_EQ(e.response.responseHeaders, headers);
  EXPECT_EQ(e.response.statusText, "302 Found");
  EXPECT_EQ(e.response.receivedCookies, "a=1; b=2");
  EXPECT_EQ(e.response.redirectLocation, "/next");
  EXPECT_TRUE(e.response.responseBody.empty());
  EXPECT_EQ(e.pumps, 8 + 1 + 9);  // seven header lines and the empty one, charset step, way out
}

TEST(HttpRequestAnswer, CookiesGoOutAndComeBackMergedWhenAsked) {
  const std::string answer =
      "HTTP/1.1 200 OK\r\nSet-Cookie: b=3; Path=/\r\nSet-Cookie: c=4\r\nContent-Length: 0\r\n\r\n";
  const struct {
    bool update;
    Text onEntry;
    Text expected;
  } cases[] = {
      {true, "", MergeCookies("a=1; b=2", "b=3; c=4")},
      {false, "z=0", "z=0; b=3; c=4"},
  };
  for (const auto& c : cases) {
    ScriptedServer server({Answer(answer)});
    HttpRequestOptions options;
    options.url = server.url("/");
    options.cookies = "a=1; b=2";
    options.updateCookies = c.update;
    HttpResponse response;
    response.receivedCookies = c.onEntry;
    HttpRequest(options, response);
    server.waitForFinished(1);
    const Request request = Parse(server.received(0));
    ASSERT_FALSE(request.headerLines.empty());
    EXPECT_EQ(request.headerLines.back(), "Cookie: a=1; b=2");
    EXPECT_EQ(response.receivedCookies, c.expected) << c.update;
  }
}

TEST(HttpRequestAnswer, ChunkedBodyJoinedAndTextEndsAtZero) {
  const char answer[] =
      "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
      "3\r\nabc\r\n4\r\nd\0ef\r\n0\r\n\r\n";
  ScriptedServer server({Answer(std::string(answer, sizeof answer - 1))});
  Exchange e = Exchanged(server, {});
  EXPECT_EQ(e.response.responseBody, (ByteData{'a', 'b', 'c', 'd', 0, 'e', 'f'}));
  EXPECT_EQ(e.result, "abcd");
}

TEST(HttpRequestAnswer, BodyCutMidwayKeepsThePartAndTheStatusLine) {
  ScriptedServer server(
      {Script{ScriptStep::Receive(),
              ScriptStep::Send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n"
                               "partial"),
              ScriptStep::Sleep(std::chrono::milliseconds(50)), ScriptStep::Close()}});
  Exchange e = Exchanged(server, {});
  EXPECT_EQ(e.response.statusText, "200 OK");
  EXPECT_EQ(e.result, "partial");
  EXPECT_EQ(e.response.responseBody, (ByteData{'p', 'a', 'r', 't', 'i', 'a', 'l'}));
}

HttpResponse Sentinels() {
  HttpResponse response;
  response.receivedCookies = "kept=1";
  response.responseHeaders = "old";
  response.redirectLocation = "/old";
  response.responseBody = ByteData{1};
  return response;
}

struct BrokenCase {
  const char* name;
  Script script;
  const Text* error;
  int pumps;
};

class HttpRequestBrokenServerTest : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(HttpRequestBrokenServerTest, ReportsTheStageAndKeepsTheRest) {
  const BrokenCase& c = GetParam();
  ScriptedServer server({c.script});
  HttpRequestOptions options;
  options.url = server.url("/");
  options.timeoutSeconds = 1;
  int pumps = 0;
  options.processPendingMessages = [&pumps] { ++pumps; };
  HttpResponse response = Sentinels();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(HttpRequest(options, response), "");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(response.statusText, *c.error) << testing::Utf8(response.statusText);
  EXPECT_EQ(pumps, c.pumps);
  const HttpResponse before = Sentinels();
  EXPECT_EQ(response.receivedCookies, before.receivedCookies);
  EXPECT_EQ(response.responseHeaders, before.responseHeaders);
  EXPECT_EQ(response.redirectLocation, before.redirectLocation);
  EXPECT_EQ(response.responseBody, before.responseBody);
}

const BrokenCase kBrokenCases[] = {
    {"CloseBeforeAnyAnswer", Script{ScriptStep::Receive(), ScriptStep::Close()}, &kError712, 8},
    {"ResetBeforeAnyAnswer", Script{ScriptStep::Receive(), ScriptStep::Reset()}, &kError712, 8},
    {"HeaderSectionCutOff",
     Script{ScriptStep::Receive(), ScriptStep::Send("HTTP/1.1 200 OK\r\nX-A: 1"),
            ScriptStep::Close()},
     &kError712, 8},
    {"NeverAnswers", Script{ScriptStep::Receive(), ScriptStep::Hang()}, &kError712, 8},
};

INSTANTIATE_TEST_SUITE_P(Cases, HttpRequestBrokenServerTest, ::testing::ValuesIn(kBrokenCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HttpRequestFailure, UnreachableAndRefusedUrls) {
  struct Case {
    Text url;
    const Text* error;
    int pumps;
  };
  int closedPort = 0;
  {
    ScriptedServer server({Answer(kOk)});
    closedPort = server.port();
  }
  const Case cases[] = {
      {"ftp://127.0.0.1/file", &kError701, 1},
      {"not a url", &kError701, 1},
      {"http://127.0.0.1:" + std::to_string(closedPort) + "/", &kError711, 7},
      {"http://no-such-host.invalid/", &kError711, 7},
  };
  for (const Case& c : cases) {
    HttpRequestOptions options;
    options.url = c.url;
    options.timeoutSeconds = 2;
    int pumps = 0;
    options.processPendingMessages = [&pumps] { ++pumps; };
    HttpResponse response;
    EXPECT_EQ(HttpRequest(options, response), "") << c.url;
    EXPECT_EQ(response.statusText, *c.error) << c.url << " " << testing::Utf8(response.statusText);
    EXPECT_EQ(pumps, c.pumps) << c.url;
  }
}

TEST(HttpRequestFailure, HeaderBlockTheTransportRefusesIs710AndNothingIsSent) {
  ScriptedServer server({Answer(kOk)});
  for (const Text& headers :
       {Text("X-A: 1\rX-B: 2"), Text("no colon here"), Text("X-A: 1\0\r\nX-B: 2", 15)}) {
    HttpRequestOptions options;
    options.url = server.url("/");
    options.headers = headers;
    options.normalizeHeaders = false;  // it would drop the line without a colon
    HttpResponse response;
    EXPECT_EQ(HttpRequest(options, response), "");
    EXPECT_EQ(response.statusText, kError710);
  }
  EXPECT_EQ(server.connectionCount(), 0u);
}

}  // namespace
}  // namespace vintrel
