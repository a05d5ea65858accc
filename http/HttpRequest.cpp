#include "http/HttpRequest.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <utility>
#include <vector>

#include "http/ErrorTexts.h"
#include "http/RequestHeaders.h"
#include "http/ResponseProcessing.h"
#include "regex/RegexMatcher.h"
#include "text/CodePage.h"
#include "text/TextSearch.h"

namespace vintrel {

namespace {

// Certificate problems every request accepts: unknown CA, wrong usage, name mismatch, dates.
constexpr std::uint32_t kIgnoredCertificateProblems = 0x100 | 0x200 | 0x1000 | 0x2000;
constexpr int kDefaultTimeoutMs = 30000;

// How many times the window gets to process its messages when the call leaves after each stage.
enum Stage {
  kAfterCrackUrl = 1,
  kAfterOpenSession = 2,
  kAfterSetTimeouts = 3,
  kAfterConnect = 4,
  kAfterOpenRequest = 5,
  kAfterAddHeaders = 6,
  kAfterSend = 7,
  kAfterReceive = 8,
  kAfterResponse = 9,
};

const char* Verb(int method) {
  static const char* const kVerbs[] = {"GET",     "POST",   "HEAD",  "PUT",
                                       "OPTIONS", "DELETE", "TRACE", "CONNECT"};
  if (method < 0 || method >= static_cast<int>(std::size(kVerbs))) return kVerbs[0];
  return kVerbs[method];
}

ByteData WithTerminator(ByteData utf16) {
  utf16.push_back(0);
  utf16.push_back(0);
  return utf16;
}

// UTF-16 of text that may hold zero bytes: each one is kept as a zero unit instead of ending the
// text, so the transport sees (and refuses) the whole block rather than a silently shortened one.
ByteData Utf16KeepingZeros(const Text& text, std::size_t& units) {
  if (text.find('\0') == Text::npos) {
    // The usual case: one conversion, whose terminator is the only zero unit.
    ByteData whole = AnsiToUtf16(text);
    if (whole.empty()) whole = {0, 0};
    units = whole.size() / 2 - 1;
    return whole;
  }
  ByteData result;
  std::size_t begin = 0;
  for (;;) {
    const std::size_t zero = text.find('\0', begin);
    const ByteData piece =
        AnsiToUtf16(text.substr(begin, zero == Text::npos ? Text::npos : zero - begin), true);
    result.insert(result.end(), piece.begin(), piece.end());
    if (zero == Text::npos) break;
    result.push_back(0);
    result.push_back(0);
    begin = zero + 1;
  }
  units = result.size() / 2;
  return WithTerminator(std::move(result));
}

// The size a "Content-Length" line announces, as a hint for gathering the body; 0 when there
// is none. Capped, so that a server's claim alone cannot reserve unbounded memory.
std::size_t ContentLengthHint(const Text& headers) {
  const int at = FindText(headers, "\r\nContent-Length:", 1, true);
  if (at < 0) return 0;
  std::size_t pos = static_cast<std::size_t>(at) - 1 + 17;
  while (pos < headers.size() && headers[pos] == ' ') ++pos;
  std::size_t size = 0;
  for (; pos < headers.size() && headers[pos] >= '0' && headers[pos] <= '9'; ++pos) {
    size = size * 10 + static_cast<std::size_t>(headers[pos] - '0');
    if (size > kMaxResponseBodyBytes) return kMaxResponseBodyBytes;
  }
  return size;
}

// Closes whatever the transport opened, on every way out.
class TransportCloser {
 public:
  explicit TransportCloser(HttpTransport& transport) : transport_(transport) {}
  ~TransportCloser() { transport_.close(); }
  TransportCloser(const TransportCloser&) = delete;
  TransportCloser& operator=(const TransportCloser&) = delete;

 private:
  HttpTransport& transport_;
};

class Exchange {
 public:
  Exchange(const HttpRequestOptions& options, HttpResponse& response, HttpTransport& transport)
      : options_(options), response_(response), transport_(transport) {}

  Text run();

 private:
  // Common exit: the window processes its messages once per stage entered.
  Text fail(const Text& error, int stages) {
    response_.statusText = error;
    pump(stages);
    return Text();
  }
  // Early exit: no message processing.
  Text failEarly(const Text& error) {
    response_.statusText = error;
    return Text();
  }
  void pump(int times) const {
    if (!options_.processPendingMessages) return;
    for (int i = 0; i < times; ++i) options_.processPendingMessages();
  }
  ByteData readBody();
  std::size_t announcedSize();

  const HttpRequestOptions& options_;
  HttpResponse& response_;
  HttpTransport& transport_;
  RegexMatcher matcher_;
};

Text Exchange::run() {
  if (!transport_.checkPlatform()) return failEarly(kError700);

  UrlParts parts;
  if (!transport_.crackUrl(AnsiToUtf16(options_.url), parts))
    return fail(kError701, kAfterCrackUrl);
  const bool secure = parts.scheme == UrlParts::kHttps;
  const ByteData host = AnsiToUtf16(Utf16ToAnsi(WithTerminator(parts.host)));
  ByteData objectName;
  if (parts.path.empty()) {
    objectName = AnsiToUtf16("/");
  } else {
    objectName = parts.path;
    objectName.insert(objectName.end(), parts.extra.begin(), parts.extra.end());
    objectName = WithTerminator(std::move(objectName));
  }

  ByteData proxyName;
  if (!options_.proxy.empty()) {
    proxyName = AnsiToUtf16(secure ? options_.proxy : "http=" + options_.proxy);
  }
  if (!transport_.openSession(proxyName)) return fail(kError702, kAfterOpenSession);

  // Clamped: a huge number of seconds must not overflow into a negative time.
  const int timeoutMs =
      options_.timeoutSeconds > 0
          ? static_cast<int>(std::min<long long>(options_.timeoutSeconds * 1000LL, INT_MAX))
          : kDefaultTimeoutMs;
  if (!transport_.setTimeouts(timeoutMs, timeoutMs, timeoutMs, timeoutMs)) {
    return fail(kError705, kAfterSetTimeouts);
  }
  if (!transport_.connect(host, parts.port)) return fail(kError703, kAfterConnect);
  if (!transport_.openRequest(AnsiToUtf16(Verb(options_.method)), objectName, secure)) {
    return fail(kError704, kAfterOpenRequest);
  }

  if (!options_.userName.empty() && !options_.password.empty() &&
      !transport_.setCredentials(CredentialTarget::kServer, AnsiToUtf16(options_.userName),
                                 AnsiToUtf16(options_.password))) {
    return failEarly(kError707);
  }
  if (!options_.proxyUserName.empty() && !options_.proxyPassword.empty() &&
      !transport_.setCredentials(CredentialTarget::kProxy, AnsiToUtf16(options_.proxyUserName),
                                 AnsiToUtf16(options_.proxyPassword))) {
    return failEarly(kError707);
  }
  if (!transport_.setSecurityFlags(kIgnoredCertificateProblems)) {
    return failEarly(kErrorCertificate);
  }
  if (!transport_.setAutomaticCookies(!options_.cookies.empty())) return failEarly(kError708);
  if (options_.noRedirect && !transport_.disableRedirects()) return failEarly(kError709);

  const Text block = ComposeRequestHeaders(options_.headers, options_.cookies, options_.method,
                                           options_.completeHeaders, options_.normalizeHeaders);
  std::size_t units = 0;
  const ByteData utf16Block = Utf16KeepingZeros(block, units);
  if (!transport_.addHeaders(utf16Block, units)) return fail(kError710, kAfterAddHeaders);

  const bool bytesGiven = !options_.postBytes.empty();
  const ByteData textBytes =
      bytesGiven ? ByteData() : ByteData(options_.postText.begin(), options_.postText.end());
  if (!transport_.send(bytesGiven ? options_.postBytes : textBytes)) {
    return fail(kError711, kAfterSend);
  }
  if (!transport_.receiveResponse()) return fail(kError712, kAfterReceive);

  ByteData body = readBody();

  Text result;
  ByteData rawHeaders;
  if (transport_.queryRawHeaders(rawHeaders)) {
    const ResponseContext context{options_.cookies, options_.updateCookies, matcher_,
                                  options_.processPendingMessages};
    result = ProcessResponse(Utf16ToAnsi(rawHeaders), std::move(body), context, response_);
  }
  pump(kAfterResponse);
  return result;
}

// A read-only look at the headers for the body's announced size, so that a body in several
// pieces is gathered in one allocation. The headers are read for real after the body.
std::size_t Exchange::announcedSize() {
  ByteData headers;
  return transport_.queryRawHeaders(headers) ? ContentLengthHint(Utf16ToAnsi(headers)) : 0;
}

ByteData Exchange::readBody() {
  ByteData body;
  ByteData buffer;
  bool sized = false;
  for (;;) {
    std::size_t available = 0;
    if (!transport_.queryDataAvailable(available) || available < 1) break;
    // The first read goes straight into the body: most answers come in one piece, and then
    // nothing is copied and the size is never needed.
    const bool first = body.empty();
    if (!first && !sized) {
      body.reserve(announcedSize());
      sized = true;
    }
    ByteData& into = first ? body : buffer;
    if (!transport_.readData(available, into)) {
      if (first) body.clear();
      response_.statusText = kError713;
      break;
    }
    // A read that yields nothing would otherwise spin forever on a confused transport.
    if (into.empty()) break;
    const std::size_t got = std::min(into.size(), available);
    if (first) {
      body.resize(got);
    } else {
      body.insert(body.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(got));
    }
  }
  // An announced size far above what came must not keep its memory.
  if (body.capacity() > 2 * body.size() + 65536) body.shrink_to_fit();
  return body;
}

}  // namespace

Text HttpRequest(const HttpRequestOptions& options, HttpResponse& response) {
  return HttpRequest(options, response, [] { return MakeCurlTransport(); });
}

Text HttpRequest(const HttpRequestOptions& options, HttpResponse& response,
                 const HttpTransportFactory& makeTransport) {
  std::unique_ptr<HttpTransport> transport = makeTransport ? makeTransport() : nullptr;
  // No transport at all is the system lacking the service.
  if (!transport) {
    response.statusText = kError700;
    return Text();
  }
  TransportCloser closer(*transport);
  Exchange exchange(options, response, *transport);
  return exchange.run();
}

}  // namespace vintrel
