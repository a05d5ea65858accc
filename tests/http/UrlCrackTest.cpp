/*
 * Checks four HTTP helpers against tables of cases. They split a URL into scheme, host, port, path
 * and extra, escape a request target into narrow text, pick a proxy entry for a scheme from a
 * named proxy list, and split a header block into narrow lines. Each row runs under a trace of its
 * own input, so a failure names the case. The URL and header tests preset the output argument and
 * check that a refused input leaves it as it was.
 */
#include <gtest/gtest.h>

#include "http/HeaderBlockLines.h"
#include "http/ProxyName.h"
#include "http/RequestTarget.h"
#include "http/UrlCrack.h"
#include "http/Utf16Data.h"

namespace vintrel {
namespace {

// One row of the URL table: the input, whether CrackUrl accepts it, and the parts expected on
// success. In refused rows the remaining fields are zeros and empty strings and are never
// compared.
struct CrackCase {
  std::u16string url;
  bool ok;
  // Scheme code as CrackUrl reports it; the rows use 1 for http and 2 for https.
  int scheme;
  std::u16string host;
  int port;
  std::u16string path;
  // Everything from the first '?' or '#' on, whichever comes first, so "/p#x?y" keeps "#x?y"
  // whole.
  std::u16string extra;
};

TEST(UrlCrackTest, SplitsLikeTheWindowsCall) {
  // User info is dropped up to the last '@'. Bracketed IPv6 hosts keep their brackets, and the
  // path comes back raw, neither unescaped nor encoded. A port must be all digits in 1..65535, and
  // "000080" is refused.
  const CrackCase cases[] = {
      {u"http://example.com", true, 1, u"example.com", 80, u"", u""},
      {u"https://example.com", true, 2, u"example.com", 443, u"", u""},
      {u"HTTPS://Example.com:8443/a/b", true, 2, u"Example.com", 8443, u"/a/b", u""},
      {u"http://h?a=1", true, 1, u"h", 80, u"", u"?a=1"},
      {u"http://h/p?a=1#x", true, 1, u"h", 80, u"/p", u"?a=1#x"},
      {u"http://h/p#x?y", true, 1, u"h", 80, u"/p", u"#x?y"},
      {u"http://user:pw@h:81/p", true, 1, u"h", 81, u"/p", u""},
      {u"http://a@b@h/", true, 1, u"h", 80, u"/", u""},
      {u"http://[::1]:8080/x", true, 1, u"[::1]", 8080, u"/x", u""},
      {u"https://[fe80::1]/", true, 2, u"[fe80::1]", 443, u"/", u""},
      {u"http://h:/p", true, 1, u"h", 80, u"/p", u""},
      {u"http://h/%41 b/\u641c", true, 1, u"h", 80, u"/%41 b/\u641c", u""},
      {u"http://h:65535", true, 1, u"h", 65535, u"", u""},
      {u"ftp://h/", false, 0, u"", 0, u"", u""},
      {u"file:///etc/passwd", false, 0, u"", 0, u"", u""},
      {u"h/p", false, 0, u"", 0, u"", u""},
      {u"http:/h/p", false, 0, u"", 0, u"", u""},
      {u"http://", false, 0, u"", 0, u"", u""},
      {u"http:///p", false, 0, u"", 0, u"", u""},
      {u"http://h:0/", false, 0, u"", 0, u"", u""},
      {u"http://h:65536/", false, 0, u"", 0, u"", u""},
      {u"http://h:8a/", false, 0, u"", 0, u"", u""},
      {u"http://h:-1/", false, 0, u"", 0, u"", u""},
      {u"http://h:000080/", false, 0, u"", 0, u"", u""},
      {u"http://[::1/", false, 0, u"", 0, u"", u""},
      {u"http://[::1]x/", false, 0, u"", 0, u"", u""},
      {u"http://h:1:2/", false, 0, u"", 0, u"", u""},
      {u"http://::1/", false, 0, u"", 0, u"", u""},
      {u"http://user@/p", false, 0, u"", 0, u"", u""},
  };
  for (const CrackCase& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.url));
    UrlParts parts;
    // No valid URL can give this port, so it shows whether a refused URL wrote to the parts.
    parts.port = -7;
    // ASSERT rather than EXPECT: with a wrong verdict the part checks would mean nothing, so the
    // whole test stops.
    ASSERT_EQ(CrackUrl(c.url, parts), c.ok);
    if (!c.ok) {
      EXPECT_EQ(parts.port, -7) << "a refused URL leaves the parts alone";
      continue;
    }
    EXPECT_EQ(parts.scheme, c.scheme);
    // Host, path and extra are held as Utf16Data, so the expected strings are wrapped the same way
    // before comparing.
    EXPECT_EQ(parts.host, Utf16Data(c.host));
    EXPECT_EQ(parts.port, c.port);
    EXPECT_EQ(parts.path, Utf16Data(c.path));
    EXPECT_EQ(parts.extra, Utf16Data(c.extra));
  }
}

TEST(UrlCrackTest, RequestTargetEscapesWhatCannotStandInARequestLine) {
  // Characters that may not stand in a request line, and controls, become percent escapes of their
  // UTF-8 bytes, so U+00E9 gives "%C3%A9". Existing '%' sequences pass through unchanged whether
  // valid or not, and so do '?', '#' and the reserved marks.
  const std::pair<std::u16string, std::string> cases[] = {
      {u"/p?a=1#x", "/p?a=1#x"},
      {u"/a b", "/a%20b"},
      {u"/%41%zz%", "/%41%zz%"},
      {u"/\"<>\\^`{|}", "/%22%3C%3E%5C%5E%60%7B%7C%7D"},
      {u"/\t\r\n\x01\x7f", "/%09%0D%0A%01%7F"},
      {u"/\u641c?k=\u00e9", "/%E6%90%9C?k=%C3%A9"},
      {u"/\U0001F600", "/%F0%9F%98%80"},
      {u"/~!$&'()*+,;=:@[]", "/~!$&'()*+,;=:@[]"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(EscapeRequestTarget(in), out);
}

TEST(UrlCrackTest, NamedProxyListPicksTheEntryForTheScheme) {
  struct Case {
    std::u16string name;
    std::string http;
    std::string https;
  };
  // A name with no "scheme=" prefix serves both schemes, while a prefixed entry serves only its
  // own. Entries split on ';' or a space, a missing port becomes 80, and a URL-form entry is cut
  // down to host and port.
  const Case cases[] = {
      {u"", "", ""},
      {u"127.0.0.1:8888", "127.0.0.1:8888", "127.0.0.1:8888"},
      {u"http=127.0.0.1:8888", "127.0.0.1:8888", ""},
      {u"https=p:1", "", "p:1"},
      {u"http=a:1;https=b:2", "a:1", "b:2"},
      {u"http=a:1 b:2", "a:1", "b:2"},
      {u"proxy", "proxy:80", "proxy:80"},
      {u"http://p:3128/", "p:3128", "p:3128"},
      {u"[::1]:3128", "[::1]:3128", "[::1]:3128"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.name));
    // false selects the http entry and true the https entry; an empty result means no proxy for
    // that scheme.
    EXPECT_EQ(ProxyForScheme(c.name, false), c.http);
    EXPECT_EQ(ProxyForScheme(c.name, true), c.https);
  }
}

TEST(UrlCrackTest, HeaderBlockRefusesWholeBlockOnABadLine) {
  struct Case {
    std::u16string block;
    bool ok;
    std::vector<std::string> lines;
  };
  // Empty lines are skipped. A line whose name before the colon is missing or empty refuses the
  // whole block, and so does any lone CR, LF or NUL inside a line.
  const Case cases[] = {
      {u"", true, {}},
      {u"\r\n\r\n", true, {}},
      {u"A: 1\r\nB: 2", true, {"A: 1", "B: 2"}},
      {u"A: 1\r\n\r\nB:\r\n", true, {"A: 1", "B:"}},
      {u"Cookie: k=\u641c\u7d22", true, {"Cookie: k=\xCB\xD1\xCB\xF7"}},  // 搜索
      // Characters code page 936 lacks become "?", a surrogate pair as one, a lone one at a line
      // end without taking the line break with it.
      {u"A: \U0001F600\r\nB: 2", true, {"A: ?", "B: 2"}},
      {u"A: \xD83D\r\nB: 2", true, {"A: ?", "B: 2"}},
      {u"A: 1\r\nno colon", false, {}},
      {u": value", false, {}},
      {u"A: 1\rB: 2", false, {}},
      {u"A: 1\nB: 2", false, {}},
      {u"A: 1\r\nB: x\ny", false, {}},
      {std::u16string(u"A: 1\0x", 6), false, {}},
      {u"A: 1\r\r\n", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.block));
    // Starts with one line already present. A success appends after it and a refusal leaves it as
    // the only line, so nothing of a bad block gets in.
    std::vector<std::string> lines{"Kept: 0"};
    ASSERT_EQ(SplitHeaderBlock(c.block, lines), c.ok);
    std::vector<std::string> expected{"Kept: 0"};
    if (c.ok) expected.insert(expected.end(), c.lines.begin(), c.lines.end());
    EXPECT_EQ(lines, expected);
  }
}

}  // namespace
}  // namespace vintrel
