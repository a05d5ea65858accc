// HttpRequest over a transport that fails where libcurl never does, and records what it was asked.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>

#include "http/ErrorTexts.h"
#include "http/HttpRequest.h"
#include "tests/http/FaultTransport.h"

namespace vintrel {
namespace {

using testing::FaultScript;
using testing::FaultStep;
using testing::MakeFaultFactory;
using testing::ToUtf16;

// Values the caller left in the out-parameters; paths that do not write them must keep them.
HttpResponse Sentinels() {
  // Every field gets a non-default value, so a test comparing against a copy can tell a field
  // HttpRequest wrote from one it left alone.
  HttpResponse response;
  response.receivedCookies = "kept=1";
  response.responseHeaders = "old headers";
  response.redirectLocation = "/old";
  response.statusText = "old status";
  response.responseBody = ByteData{9, 8, 7};
  return response;
}

// Options that reach every optional step.
HttpRequestOptions EveryStep(FaultScript& script) {
  // Both credential pairs are complete, so server and proxy credentials are both set, and
  // noRedirect adds the disableRedirects call; each message turn lands in the script's log as
  // "pump".
  HttpRequestOptions options;
  options.url = "http://example.test/";
  options.userName = "u";
  options.password = "p";
  options.proxyUserName = "pu";
  options.proxyPassword = "pp";
  options.noRedirect = true;
  options.processPendingMessages = script.pump();
  return options;
}

// One failing step, the error text it must leave in statusText, how many "pump" entries follow the
// failing call, and the log prefix of that call.
struct FailureCase {
  const char* name;
  FaultStep step;
  const Text* error;  // nullptr: statusText keeps the caller's value
  int pumps;
  const char* lastCall;  // prefix of the last transport call before the pumps and close
};

class HttpRequestFailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(HttpRequestFailureTest, WritesOnlyTheErrorAndClosesOnce) {
  const FailureCase& c = GetParam();
  FaultScript script;
  script.failing = {c.step};
  HttpResponse response = Sentinels();
  const HttpResponse before = response;

  // Every failure expects empty text back, and only statusText may differ from the caller's
  // values.
  EXPECT_EQ(HttpRequest(EveryStep(script), response, MakeFaultFactory(script)), "");

  EXPECT_EQ(response.statusText, c.error ? *c.error : before.statusText);
  EXPECT_EQ(response.receivedCookies, before.receivedCookies);
  EXPECT_EQ(response.responseHeaders, before.responseHeaders);
  EXPECT_EQ(response.redirectLocation, before.redirectLocation);
  EXPECT_EQ(response.responseBody, before.responseBody);

  // The failing call is the last one made; then the message turns, then one close.
  ASSERT_GE(script.log.size(), static_cast<std::size_t>(c.pumps + 2));
  // The log must end with the failing call, then the pumps, then one close, so the failing call
  // sits pumps + 2 places from the end: for Send711 the log ends with send, seven pumps and close,
  // and the call is at size - 9.
  const std::size_t last = script.log.size() - 2 - c.pumps;
  // rfind with position 0 can only match at the start, so this is a prefix test.
  EXPECT_EQ(script.log[last].rfind(c.lastCall, 0), 0u) << script.log[last];
  EXPECT_EQ(script.count("pump"), c.pumps);
  EXPECT_EQ(script.count("close"), 1);
  EXPECT_EQ(script.log.back(), "close");
}

// Pump counts grow by one with each step reached from crackUrl to openRequest and again from
// addHeaders to queryRawHeaders, while a failure at the credential, security-flag, cookie or
// redirect steps expects no pump at all. Error numbers do not follow call order: setTimeouts gives
// 705 and the later connect gives 703.
const FailureCase kFailureCases[] = {
    {"Platform700", FaultStep::kCheckPlatform, &kError700, 0, "checkPlatform"},
    {"CrackUrl701", FaultStep::kCrackUrl, &kError701, 1, "crackUrl"},
    {"OpenSession702", FaultStep::kOpenSession, &kError702, 2, "openSession"},
    {"SetTimeouts705", FaultStep::kSetTimeouts, &kError705, 3, "setTimeouts"},
    {"Connect703", FaultStep::kConnect, &kError703, 4, "connect"},
    {"OpenRequest704", FaultStep::kOpenRequest, &kError704, 5, "openRequest"},
    {"ServerCredentials707", FaultStep::kServerCredentials, &kError707, 0, "serverCredentials"},
    {"ProxyCredentials707", FaultStep::kProxyCredentials, &kError707, 0, "proxyCredentials"},
    {"SecurityFlags", FaultStep::kSecurityFlags, &kErrorCertificate, 0, "securityFlags"},
    {"AutomaticCookies708", FaultStep::kAutomaticCookies, &kError708, 0, "automaticCookies"},
    {"DisableRedirects709", FaultStep::kDisableRedirects, &kError709, 0, "disableRedirects"},
    {"AddHeaders710", FaultStep::kAddHeaders, &kError710, 6, "addHeaders"},
    {"Send711", FaultStep::kSend, &kError711, 7, "send"},
    {"Receive712", FaultStep::kReceive, &kError712, 8, "receiveResponse"},
    {"RawHeadersUnreadable", FaultStep::kQueryRawHeaders, nullptr, 9, "queryRawHeaders"},
};

// Test names come from the case names, such as Steps/HttpRequestFailureTest/Send711.
INSTANTIATE_TEST_SUITE_P(Steps, HttpRequestFailureTest, ::testing::ValuesIn(kFailureCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HttpRequestErrorTexts, AreTheExactCodePage936Bytes) {
  // Spot checks of the byte layout callers compare against: the certificate text has no number,
  // two blanks and a full-width "!"; the others end in an ASCII "!".
  EXPECT_EQ(kError708, "708 \xBD\xFB\xD6\xB9\xD7\xD4\xB6\xAF\xC9\xE8\xD6\xC3" + Text("Cookies") +
                           "\xCA\xA7\xB0\xDC!");
  EXPECT_EQ(kErrorCertificate.substr(kErrorCertificate.size() - 8), "  \xCA\xA7\xB0\xDC\xA3\xA1");
  // kErrorCertificate is left out here because its last byte, per the check above, belongs to the
  // two-byte "!" and is not ASCII.
  for (const Text* text :
       {&kError700, &kError701, &kError702, &kError703, &kError704, &kError705, &kError707,
        &kError708, &kError709, &kError710, &kError711, &kError712, &kError713}) {
    EXPECT_EQ(text->back(), '!') << *text;
  }
}

// Pieces "ab", "c" and "de" with the third read failing: reads one and two deliver "abc", and the
// status line taken from the scripted headers then replaces the 713 text.
TEST(HttpRequestRead, FailedReadKeepsThePartialBodyAndTheStatusLineReplaces713) {
  FaultScript script;
  script.failing = {FaultStep::kReadData};
  script.failingRead = 3;
  script.bodyPieces = {ByteData{'a', 'b'}, ByteData{'c'}, ByteData{'d', 'e'}};
  HttpRequestOptions options;
  options.url = "http://example.test/";
  options.processPendingMessages = script.pump();
  HttpResponse response = Sentinels();

  EXPECT_EQ(HttpRequest(options, response, MakeFaultFactory(script)), "abc");
  EXPECT_EQ(response.statusText, "200 OK");
  EXPECT_EQ(response.responseBody, (ByteData{'a', 'b', 'c'}));
  // Three header lines (the status line, one header, the empty line), the charset step and
  // nine on the way out.
  EXPECT_EQ(script.count("pump"), 3 + 1 + 9);
}

// The default failingRead of 1 fails the very first read, and the headers cannot be read either,
// so kError713 stays in statusText and the body and headers keep the caller's values.
TEST(HttpRequestRead, FailedReadWithUnreadableHeadersLeaves713) {
  FaultScript script;
  script.failing = {FaultStep::kReadData, FaultStep::kQueryRawHeaders};
  HttpResponse response = Sentinels();
  const HttpResponse before = response;
  HttpRequestOptions options;
  options.url = "http://example.test/";

  EXPECT_EQ(HttpRequest(options, response, MakeFaultFactory(script)), "");
  EXPECT_EQ(response.statusText, kError713);
  EXPECT_EQ(response.responseBody, before.responseBody);
  EXPECT_EQ(response.responseHeaders, before.responseHeaders);
}

// queryDataAvailable keeps reporting two bytes because an empty read never advances the piece
// index; exactly one "readData 2" shows that the empty read, not the availability report, ends the
// loop.
TEST(HttpRequestRead, ReadThatDeliversNothingEndsTheBody) {
  FaultScript script;
  script.readsNothing = true;
  HttpRequestOptions options;
  options.url = "http://example.test/";
  HttpResponse response;
  EXPECT_EQ(HttpRequest(options, response, MakeFaultFactory(script)), "");
  EXPECT_EQ(response.statusText, "200 OK");
  EXPECT_TRUE(response.responseBody.empty());
  EXPECT_EQ(script.count("readData 2"), 1);
}

// A content-length too large for any integer, one smaller than the body (1 against 9 bytes), zero
// and a non-number all still yield the full body, and capacity stays at or under 1 MiB (1 << 20
// bytes), so the announced size neither caps the read nor, however large, grows the buffer past
// that.
TEST(HttpRequestRead, AnnouncedSizeIsOnlyAHint) {
  const struct {
    Text announced;
    std::size_t pieces;
  } cases[] = {{"99999999999999999999999", 2}, {"1", 3}, {"0", 2}, {"x", 2}};
  for (const auto& c : cases) {
    FaultScript script;
    script.rawHeaders = "HTTP/1.1 200 OK\r\ncontent-length: " + c.announced + "\r\n\r\n";
    script.bodyPieces.assign(c.pieces, ByteData{'a', 'b', 'c'});
    HttpRequestOptions options;
    options.url = "http://example.test/";
    HttpResponse response;
    EXPECT_EQ(HttpRequest(options, response, MakeFaultFactory(script)).size(), 3 * c.pieces)
        << c.announced;
    EXPECT_LE(response.responseBody.capacity(), std::size_t{1} << 20) << c.announced;
  }
}

// For five pieces, the first queryRawHeaders must have exactly one "readData 2" before it, so the
// hint is asked for between the first and second read.
TEST(HttpRequestRead, TheAnnouncedSizeIsAskedForOnlyWhenASecondPieceFollows) {
  // The headers are always read once after the body; a body in pieces asks once more, before
  // its second read.
  for (const std::size_t pieces : {std::size_t{1}, std::size_t{2}, std::size_t{5}}) {
    FaultScript script;
    script.bodyPieces.assign(pieces, ByteData{'a', 'b'});
    HttpRequestOptions options;
    options.url = "http://example.test/";
    HttpResponse response;
    EXPECT_EQ(HttpRequest(options, response, MakeFaultFactory(script)).size(), 2 * pieces);
    EXPECT_EQ(script.count("queryRawHeaders"), pieces == 1 ? 1 : 2) << pieces;
    if (pieces > 1) {
      const auto hint = std::find(script.log.begin(), script.log.end(), "queryRawHeaders");
      ASSERT_NE(hint, script.log.end());
      EXPECT_EQ(std::count(script.log.begin(), hint, "readData 2"), 1) << pieces;
    }
  }
}

// Piece i holds i copies of 'A' + i % 26, so piece 1 is "B", piece 26 is a run of 'A', and the
// forty pieces sum to 820 bytes; the default headers name no charset, and the returned text is
// expected to equal the bytes.
TEST(HttpRequestRead, JoinsEveryPieceInOrder) {
  FaultScript script;
  script.bodyPieces.clear();
  ByteData expected;
  for (int i = 1; i <= 40; ++i) {
    script.bodyPieces.emplace_back(static_cast<std::size_t>(i),
                                   static_cast<std::uint8_t>('A' + i % 26));
    expected.insert(expected.end(), script.bodyPieces.back().begin(),
                    script.bodyPieces.back().end());
  }
  HttpRequestOptions options;
  options.url = "http://example.test/";
  HttpResponse response;
  const Text text = HttpRequest(options, response, MakeFaultFactory(script));
  EXPECT_EQ(response.responseBody, expected);
  EXPECT_EQ(text, Text(expected.begin(), expected.end()));
  EXPECT_EQ(std::count_if(script.log.begin(), script.log.end(),
                          [](const std::string& e) { return e.rfind("readData ", 0) == 0; }),
            40);
}

// The scripted crackUrl hands back an https URL whose extra part holds query and fragment;
// openRequest receives path and extra joined, fragment included, and the default timeout becomes
// 30000 ms for each of the four timeouts.
TEST(HttpRequestCalls, SuccessfulGetInOrder) {
  FaultScript script;
  script.url = {UrlParts::kHttps, ToUtf16("example.test"), 443, ToUtf16("/p"), ToUtf16("?a=1#x")};
  HttpRequestOptions options;
  options.url = "https://example.test/p?a=1#x";
  options.processPendingMessages = script.pump();
  HttpResponse response;

  EXPECT_EQ(HttpRequest(options, response, MakeFaultFactory(script)), "ok");
  // clang-format off
  const std::vector<std::string> expected = {
      "checkPlatform",
      "crackUrl https://example.test/p?a=1#x",
      "openSession ",
      "setTimeouts 30000 30000 30000 30000",
      "connect example.test 443",
      "openRequest GET /p?a=1#x secure",
      "securityFlags 0x3300",
      "automaticCookies off",
      "addHeaders",
      "send 0",
      "receiveResponse",
      "queryDataAvailable",
      "readData 2",
      "queryDataAvailable",
      "queryRawHeaders",
      "pump", "pump", "pump",  // one per header line
      "pump",                  // the charset step
      "pump", "pump", "pump", "pump", "pump", "pump", "pump", "pump", "pump",  // the way out
      "close",
  };
  // clang-format on
  EXPECT_EQ(script.log, expected);
  // The factory is asked for exactly one transport per request.
  EXPECT_EQ(script.transportsMade, 1);
}

// Present entries must appear exactly once, not merely at least once.
struct CallCase {
  const char* name;
  HttpRequestOptions options;
  UrlParts url;
  std::vector<std::string> present;  // log entries that must appear
  std::vector<std::string> absent;   // log entry prefixes that must not
};

// Starts from a plain URL and applies one change; captureless lambdas, generic ones included,
// convert to the function pointer.
HttpRequestOptions With(void (*change)(HttpRequestOptions&)) {
  HttpRequestOptions options;
  options.url = "http://example.test/";
  change(options);
  return options;
}

const UrlParts kPlain{UrlParts::kHttp, ToUtf16("example.test"), 80, ToUtf16("/"), ByteData()};
const UrlParts kSecure{UrlParts::kHttps, ToUtf16("example.test"), 443, ToUtf16("/"), ByteData()};

class HttpRequestCallTest : public ::testing::TestWithParam<CallCase> {};

// The request's result is ignored; only the logged calls are checked.
TEST_P(HttpRequestCallTest, AsksTheTransportFor) {
  const CallCase& c = GetParam();
  FaultScript script;
  script.url = c.url;
  HttpResponse response;
  HttpRequest(c.options, response, MakeFaultFactory(script));
  for (const std::string& entry : c.present) {
    EXPECT_EQ(script.count(entry), 1) << entry;
  }
  for (const std::string& prefix : c.absent) {
    for (const std::string& entry : script.log) EXPECT_NE(entry.rfind(prefix, 0), 0u) << entry;
  }
}

// Methods 1 to 7 choose POST to CONNECT, and -1 and 8 fall back to GET. Timeouts are seconds times
// 1000, negative ones give 30 s, and INT_MAX is held at 2147483647 ms instead of overflowing. An
// empty path gives "/" and drops the extra part. A proxy gets an "http=" prefix only when the
// cracked URL is plain HTTP.
const CallCase kCallCases[] = {
    {"MethodMinusOneIsGet",
     With([](auto& o) { o.method = -1; }),
     kPlain,
     {"openRequest GET /"},
     {}},
    {"MethodEightIsGet", With([](auto& o) { o.method = 8; }), kPlain, {"openRequest GET /"}, {}},
    {"MethodOneIsPost", With([](auto& o) { o.method = 1; }), kPlain, {"openRequest POST /"}, {}},
    {"MethodTwoIsHead", With([](auto& o) { o.method = 2; }), kPlain, {"openRequest HEAD /"}, {}},
    {"MethodThreeIsPut", With([](auto& o) { o.method = 3; }), kPlain, {"openRequest PUT /"}, {}},
    {"MethodFourIsOptions",
     With([](auto& o) { o.method = 4; }),
     kPlain,
     {"openRequest OPTIONS /"},
     {}},
    {"MethodFiveIsDelete",
     With([](auto& o) { o.method = 5; }),
     kPlain,
     {"openRequest DELETE /"},
     {}},
    {"MethodSixIsTrace", With([](auto& o) { o.method = 6; }), kPlain, {"openRequest TRACE /"}, {}},
    {"MethodSevenIsConnect",
     With([](auto& o) { o.method = 7; }),
     kPlain,
     {"openRequest CONNECT /"},
     {}},
    {"NegativeTimeoutIs30s",
     With([](auto& o) { o.timeoutSeconds = -3; }),
     kPlain,
     {"setTimeouts 30000 30000 30000 30000"},
     {}},
    {"FiveSecondTimeout",
     With([](auto& o) { o.timeoutSeconds = 5; }),
     kPlain,
     {"setTimeouts 5000 5000 5000 5000"},
     {}},
    {"HugeTimeoutClamped",
     With([](auto& o) { o.timeoutSeconds = INT_MAX; }),
     kPlain,
     {"setTimeouts 2147483647 2147483647 2147483647 2147483647"},
     {}},
    {"EmptyPathDropsTheQuery",
     With([](auto&) {}),
     UrlParts{UrlParts::kHttp, ToUtf16("h"), 8080, ByteData(), ToUtf16("?q=1")},
     {"connect h 8080", "openRequest GET /"},
     {}},
    {"ProxyForHttpServesHttpOnly",
     With([](auto& o) { o.proxy = "127.0.0.1:8888"; }),
     kPlain,
     {"openSession http=127.0.0.1:8888"},
     {}},
    {"ProxyForHttpsUnchanged",
     With([](auto& o) { o.proxy = "127.0.0.1:8888"; }),
     kSecure,
     {"openSession 127.0.0.1:8888", "openRequest GET / secure"},
     {}},
    {"UserWithoutPasswordSetsNoCredentials",
     With([](auto& o) { o.userName = "u"; }),
     kPlain,
     {},
     {"serverCredentials", "proxyCredentials"}},
    {"PasswordWithoutUserSetsNoCredentials",
     With([](auto& o) { o.proxyPassword = "p"; }),
     kPlain,
     {},
     {"serverCredentials", "proxyCredentials"}},
    {"BothCredentials",
     With([](auto& o) {
       // Credentials are set only when both the name and the password of a pair are given, as the
       // two single-field cases above show.
       o.userName = "u";
       o.password = "p";
       o.proxyUserName = "pu";
       o.proxyPassword = "pp";
     }),
     kPlain,
     {"serverCredentials u p", "proxyCredentials pu pp"},
     {}},
    {"CookiesEnableAutomaticCookies",
     With([](auto& o) { o.cookies = "a=1"; }),
     kPlain,
     {"automaticCookies on", "securityFlags 0x3300"},
     {"automaticCookies off"}},
    {"RedirectsFollowedByDefault",
     With([](auto&) {}),
     kPlain,
     {"automaticCookies off"},
     {"disableRedirects"}},
    {"NoRedirect", With([](auto& o) { o.noRedirect = true; }), kPlain, {"disableRedirects"}, {}},
    {"PostBytesWin",
     With([](auto& o) {
       // postBytes is sent when both are given (three bytes, not the four of "text"), and a
       // postText holding a zero byte is sent whole.
       o.postText = "text";
       o.postBytes = ByteData{1, 0, 2};
     }),
     kPlain,
     {"send 3"},
     {}},
    {"PostTextBytesUnchanged",
     With([](auto& o) { o.postText = Text("a\0b", 3); }),
     kPlain,
     {"send 3"},
     {}},
};

INSTANTIATE_TEST_SUITE_P(Cases, HttpRequestCallTest, ::testing::ValuesIn(kCallCases),
                         [](const auto& info) { return std::string(info.param.name); });

// With completeHeaders false only the caller's header and a Cookie line built from cookies are
// sent, each ending in CRLF; the block is ASCII, so its UTF-16 length of 21 units equals its byte
// count.
TEST(HttpRequestHeaders, HandsOverTheComposedBlockWithItsLength) {
  FaultScript script;
  HttpRequestOptions options;
  options.url = "http://example.test/";
  options.headers = "X-A: 1";
  options.completeHeaders = false;
  options.cookies = "c=3";
  HttpResponse response;
  HttpRequest(options, response, MakeFaultFactory(script));
  EXPECT_EQ(script.headerBlock, "X-A: 1\r\nCookie: c=3\r\n");
  EXPECT_EQ(script.headerUnits, script.headerBlock.size());
}

TEST(HttpRequestHeaders, ZeroByteInBlockReachesTheTransportWhole) {
  // The block is not cut at the zero: the transport sees the whole of it (and refuses it).
  FaultScript script;
  HttpRequestOptions options;
  options.url = "http://example.test/";
  // The 15 bytes are "X-A: 1", a zero byte, CRLF and "X-B: 2"; with normalizeHeaders false no line
  // changes, one CRLF is appended, and the transport is told 17 units. FromUtf16 keeps the zero as
  // a character, so the whole block compares.
  options.headers = Text("X-A: 1\0\r\nX-B: 2", 15);
  options.completeHeaders = false;
  options.normalizeHeaders = false;
  HttpResponse response;
  HttpRequest(options, response, MakeFaultFactory(script));
  EXPECT_EQ(script.headerBlock, options.headers + "\r\n");
  EXPECT_EQ(script.headerUnits, options.headers.size() + 2);
}

// A factory that yields no transport reports kError700, returns empty text and makes no message
// turn.
TEST(HttpRequestFactory, NoTransportIsTheMissingPlatform) {
  HttpResponse response = Sentinels();
  HttpRequestOptions options;
  options.url = "http://example.test/";
  int pumps = 0;
  options.processPendingMessages = [&pumps] { ++pumps; };
  EXPECT_EQ(HttpRequest(options, response, [] { return std::unique_ptr<HttpTransport>(); }), "");
  EXPECT_EQ(response.statusText, kError700);
  EXPECT_EQ(pumps, 0);
}

}  // namespace
}  // namespace vintrel
