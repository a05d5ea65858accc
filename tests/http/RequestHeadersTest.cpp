#include <gtest/gtest.h>

#include "http/RequestHeaders.h"
#include "tests/common/Gbk.h"

namespace vintrel {
namespace {

const Text kUserAgent =
    "User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)";
const Text kAccept = "Accept: text/html, application/xhtml+xml, */*";
const Text kEncoding = "Accept-Encoding: gbk, GB2312";
const Text kLanguage = "Accept-Language: zh-cn";
const Text kForm = "Content-Type: application/x-www-form-urlencoded";
const Text kCache = "Cache-Control: no-cache";
const Text kDefaults =
    kUserAgent + "\r\n" + kAccept + "\r\n" + kEncoding + "\r\n" + kLanguage + "\r\n" + kCache;

struct ComposeCase {
  const char* name;
  Text headers;
  Text cookies;
  int method;
  bool complete;
  bool normalize;
  Text expected;
};

class ComposeRequestHeadersTest : public ::testing::TestWithParam<ComposeCase> {};

TEST_P(ComposeRequestHeadersTest, ComposesTheBlock) {
  const ComposeCase& c = GetParam();
  EXPECT_EQ(ComposeRequestHeaders(c.headers, c.cookies, c.method, c.complete, c.normalize),
            c.expected);
}

const ComposeCase kComposeCases[] = {
    {"DefaultsForGet", "", "", 0, true, true, kDefaults},
    {"MethodOutsideTableIsNoPost", "", "", 8, true, true, kDefaults},
    {"PostAddsFormTypeBeforeCacheControl", "", "", 1, true, true,
     kUserAgent + "\r\n" + kAccept + "\r\n" + kEncoding + "\r\n" + kLanguage + "\r\n" + kForm +
         "\r\n" + kCache},
    {"PostKeepsCallersContentTypeInAnyCase", "content-type:text/plain", "", 1, true, true,
     "Content-Type:text/plain\r\n" + kDefaults},
    {"LowerCaseUserAgentSuppressesDefaultAndIsNormalised", "user-agent: X", "", 0, true, true,
     "User-Agent: X\r\n" + kAccept + "\r\n" + kEncoding + "\r\n" + kLanguage + "\r\n" + kCache},
    {"UserAgentWithoutBlankDoesNotCount", "User-Agent:X", "", 0, true, true,
     "User-Agent:X\r\n" + kDefaults},
    {"TestTextFoundInsideAnotherLine", "X-Accept: 1", "", 0, true, true,
     "X-Accept: 1\r\n" + kUserAgent + "\r\n" + kEncoding + "\r\n" + kLanguage + "\r\n" + kCache},
    {"KeepAliveLineFollowedByOthersIsRemoved", "Connection: keep-alive", "", 0, true, true,
     kDefaults},
    {"KeepAliveInOtherCaseIsSent", "Connection: Keep-Alive", "", 0, true, true,
     "Connection: Keep-Alive\r\n" + kDefaults},
    {"ConnectionCloseIsSent", "Connection: close", "", 0, true, true,
     "Connection: close\r\n" + kDefaults},
    {"KeepAliveEndingTheBlockStays", "X-A: 1\r\nConnection: keep-alive", "", 0, false, true,
     "X-A: 1\r\nConnection: keep-alive"},
    {"CookieLineFromCookies", "", "a=1; b=2", 0, true, true,
     kDefaults + "\r\nCookie: a=1; b=2\r\n"},
    {"CookiesHoldingTheirOwnLineName", "", "Cookie: a=1", 0, true, true,
     kDefaults + "\r\nCookie: a=1\r\n"},
    {"CallersCookieLineWins", "Cookie: a=1", "b=2", 0, true, true, "Cookie: a=1\r\n" + kDefaults},
    {"WithoutNormalisingTheFinalBreakStays", "", "a=1", 0, true, false,
     kDefaults + "\r\n\r\nCookie: a=1\r\n"},
    {"NothingAtAll", "", "", 0, false, true, ""},
    {"OnlyCookies", "", "a=1", 0, false, true, "\r\nCookie: a=1\r\n"},
    {"CallerLinesKeptInOrder", "X-B: 2\r\nX-A: 1", "", 0, false, false, "X-B: 2\r\nX-A: 1\r\n"},
};

INSTANTIATE_TEST_SUITE_P(Cases, ComposeRequestHeadersTest, ::testing::ValuesIn(kComposeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ComposeRequestHeaders, KeepsDoubleByteValuesIntact) {
  const Text value = testing::Gbk("X-Name: 搜索");
  EXPECT_EQ(ComposeRequestHeaders(value, "", 0, false, true), value);
}

}  // namespace
}  // namespace vintrel
