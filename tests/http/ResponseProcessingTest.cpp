#include <gtest/gtest.h>

#include "http/Cookies.h"
#include "http/ResponseProcessing.h"
#include "regex/RegexMatcher.h"
#include "tests/common/Gbk.h"

namespace vintrel {
namespace {

using testing::Gbk;

const Text kUnchanged = "unchanged";

struct Processed {
  HttpResponse response;
  Text bodyText;
  int pumps = 0;
};

Processed Process(const Text& rawHeaders, const ByteData& body, const Text& cookies = Text(),
                  bool updateCookies = true, const Text& receivedOnEntry = Text()) {
  Processed result;
  result.response.receivedCookies = receivedOnEntry;
  result.response.redirectLocation = kUnchanged;
  RegexMatcher matcher;
  const std::function<void()> pump = [&result] { ++result.pumps; };
  const ResponseContext context{cookies, updateCookies, matcher, pump};
  result.bodyText = ProcessResponse(rawHeaders, body, context, result.response);
  return result;
}

ByteData Bytes(const Text& text) { return ByteData(text.begin(), text.end()); }

struct HeaderCase {
  const char* name;
  Text rawHeaders;
  Text cookies;
  bool updateCookies;
  Text receivedOnEntry;
  Text status;
  Text received;  // receivedCookies afterwards
  Text location;  // redirectLocation afterwards
  int lines;      // header lines: one message turn each
};

class ResponseHeadersTest : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(ResponseHeadersTest, FillsTheOutputs) {
  const HeaderCase& c = GetParam();
  const Processed p =
      Process(c.rawHeaders, Bytes("{}"), c.cookies, c.updateCookies, c.receivedOnEntry);
  EXPECT_EQ(p.response.responseHeaders, c.rawHeaders);
  EXPECT_EQ(p.response.statusText, c.status);
  EXPECT_EQ(p.response.receivedCookies, c.received);
  EXPECT_EQ(p.response.redirectLocation, c.location);
  // One turn per header line and one after the charset step, which runs on every body.
  EXPECT_EQ(p.pumps, c.lines + 1);
}

const HeaderCase kHeaderCases[] = {
    {"NotFound", "HTTP/1.1 404 Not Found\r\n\r\n", "", true, "", "404 Not Found", "", kUnchanged,
     2},
    {"StatusLineWithoutBreak", "HTTP/1.1 200 OK", "", true, "", "200 OK", "", kUnchanged, 1},
    {"TwoCookiesFirstItemOnly",
     "HTTP/1.1 200 OK\r\nSet-Cookie: a=1; Path=/; HttpOnly\r\nSet-Cookie: b=2\r\n\r\n", "", true,
     "", "200 OK", "a=1; b=2", kUnchanged, 4},
    {"LowerCaseSetCookieIgnored", "HTTP/1.1 200 OK\r\nset-cookie: c=3\r\n\r\n", "", true, "",
     "200 OK", "", kUnchanged, 3},
    {"FullWidthBlanksTrimmed",
     "HTTP/1.1 200 OK\r\nSet-Cookie: \xA1\xA1"
     "d=4\xA1\xA1\r\n\r\n",
     "", true, "", "200 OK", "d=4", kUnchanged, 3},
    // The name is what stands before ": ".
    {"SetCookieWithoutBlankIgnored", "HTTP/1.1 200 OK\r\nSet-Cookie:e=5\r\n\r\n", "", true, "",
     "200 OK", "", kUnchanged, 3},
    {"AppendsToWhatWasThere", "HTTP/1.1 200 OK\r\nSet-Cookie: a=1\r\n\r\n", "", true, "old=0; ",
     "200 OK", "old=0; a=1", kUnchanged, 3},
    {"SeparatesFromWhatWasThere", "HTTP/1.1 200 OK\r\nSet-Cookie: a=1\r\n\r\n", "", true, "old=0",
     "200 OK", "old=0; a=1", kUnchanged, 3},
    {"CompletesAHalfSeparator", "HTTP/1.1 200 OK\r\nSet-Cookie: a=1\r\n\r\n", "", true, "old=0;",
     "200 OK", "old=0; a=1", kUnchanged, 3},
    {"TrailingSeparatorOnEntryDropped", "HTTP/1.1 204 No Content\r\n\r\n", "", true, "old=0; ",
     "204 No Content", "old=0", kUnchanged, 2},
    {"NoMergeWhenNotAsked", "HTTP/1.1 200 OK\r\nSet-Cookie: a=1\r\n\r\n", "x=9", false, "",
     "200 OK", "a=1", kUnchanged, 3},
    {"LowerCaseLocationLastWins",
     "HTTP/1.1 302 Found\r\nLocation: /first\r\nlocation: /next\r\n\r\n", "", true, "", "302 Found",
     "", "/next", 4},
    {"LocationWithoutBlankNotTaken", "HTTP/1.1 302 Found\r\nLocation:/x\r\n\r\n", "", true, "",
     "302 Found", "", kUnchanged, 3},
    {"DoubleByteReason", Gbk("HTTP/1.1 200 成功\r\n\r\n"), "", true, "", Gbk("200 成功"), "",
     kUnchanged, 2},
};

INSTANTIATE_TEST_SUITE_P(Cases, ResponseHeadersTest, ::testing::ValuesIn(kHeaderCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ResponseCookies, MergesIntoTheCallersCookiesByDefault) {
  const Processed p =
      Process("HTTP/1.1 200 OK\r\nSet-Cookie: a=1; Path=/\r\nSet-Cookie: x=10\r\n\r\n", Bytes("{}"),
              "y=9; x=8");
  EXPECT_EQ(p.response.receivedCookies, MergeCookies("y=9; x=8", "a=1; x=10"));
  EXPECT_NE(p.response.receivedCookies.find("y=9"), Text::npos);
}

struct BodyCase {
  const char* name;
  Text body;
  Text text;  // body text returned
};

Text Page(const Text& head, const Text& content, std::size_t padding = 0) {
  return "<html><head>" + Text(padding, ' ') + head + "</head><body>" + content + "</body></html>";
}

const std::string kUtf8Words = "中文网页";

class ResponseBodyTest : public ::testing::TestWithParam<BodyCase> {};

TEST_P(ResponseBodyTest, GivesTheBodyAsText) {
  const BodyCase& c = GetParam();
  const Processed p = Process("HTTP/1.1 200 OK\r\n\r\n", Bytes(c.body));
  EXPECT_EQ(p.response.responseBody, Bytes(c.body));  // every byte, whatever the text
  EXPECT_EQ(p.bodyText, c.text) << testing::Utf8(p.bodyText);
  EXPECT_EQ(p.pumps, 2 + 1);
}

const BodyCase kBodyCases[] = {
    {"JsonAsItCame", "{\"k\":\"\xD6\xD0\"}", "{\"k\":\"\xD6\xD0\"}"},
    {"EndsAtTheFirstZero", Text("ab\0cd", 5), "ab"},
    // The declaration is looked for in the text, which ends at the zero.
    {"DeclarationAfterAZeroNotSeen", Text("<html>\0<meta charset=utf-8>", 28) + kUtf8Words,
     "<html>"},
    {"Utf8Decoded", Page("<meta charset=\"utf-8\">", kUtf8Words),
     Page("<meta charset=\"utf-8\">", Gbk(kUtf8Words))},
    {"Utf8InHttpEquivForm",
     Page("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">", kUtf8Words),
     Page("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">",
          Gbk(kUtf8Words))},
    {"UpperCaseDeclaration", Page("<META CHARSET=UTF-8>", kUtf8Words),
     Page("<META CHARSET=UTF-8>", Gbk(kUtf8Words))},
    {"MixedCaseDeclaration", Page("<mEtA ChArSeT=utf-8>", kUtf8Words),
     Page("<mEtA ChArSeT=utf-8>", Gbk(kUtf8Words))},
    {"Utf8ByteOrderMarkDropped", "\xEF\xBB\xBF" + Page("<meta charset=utf-8>", kUtf8Words),
     Page("<meta charset=utf-8>", Gbk(kUtf8Words))},
    {"DeclarationBeyond1024NotSeen", Page("<meta charset=utf-8>", kUtf8Words, 1024),
     Page("<meta charset=utf-8>", kUtf8Words, 1024)},
    {"DeclarationJustInside1024", Page("<meta charset=utf-8>", kUtf8Words, 1024 - 32),
     Page("<meta charset=utf-8>", Gbk(kUtf8Words), 1024 - 32)},
    {"Big5Decoded", Page("<meta charset=big5>", "\xB3\x6E\xC5\xE9"),  // 軟體
     Page("<meta charset=big5>", Gbk("軟體"))},
    {"Gb2312AsWrittenNotConverted", Page("<meta charset=gb2312>", "\xFF\x80"),
     Page("<meta charset=gb2312>", "\xFF\x80")},
    {"GbkAsWrittenNotConverted", Page("<meta charset=gbk>", "\xFF\x80"),
     Page("<meta charset=gbk>", "\xFF\x80")},
    // Labelled GB2312 but holding a GBK-only character: it must survive the conversion.
    {"UpperCaseGb2312KeepsGbkCharacters", Page("<meta charset=GB2312>", Gbk("朱镕基")),
     Page("<meta charset=GB2312>", Gbk("朱镕基"))},
    {"UnknownCharsetLeavesBody", Page("<meta charset=x-no-such-set>", kUtf8Words),
     Page("<meta charset=x-no-such-set>", kUtf8Words)},
    {"Latin1", Page("<meta charset=iso-8859-1>", "caf\xE9"),
     Page("<meta charset=iso-8859-1>", Gbk("caf\u00E9"))},
};

INSTANTIATE_TEST_SUITE_P(Cases, ResponseBodyTest, ::testing::ValuesIn(kBodyCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vintrel
