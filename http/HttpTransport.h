#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "text/Text.h"

namespace vintrel {

// The parts of a URL, as the transport splits it. Texts are UTF-16LE without terminator.
struct UrlParts {
  enum Scheme { kHttp = 1, kHttps = 2 };
  int scheme = 0;
  ByteData host;
  int port = 0;    // the scheme's default when the URL names none
  ByteData path;   // may be empty
  ByteData extra;  // query with its "?" and fragment with its "#"; may be empty
};

enum class CredentialTarget { kServer = 0, kProxy = 1 };

// One blocking HTTP exchange, shaped like the calls a WinHttp client makes in order: session,
// connection, request, options, headers, send, receive, read. Every text argument is UTF-16LE as
// AnsiToUtf16 makes it (zero-terminated; empty data stands for a null string). Each call reports
// success; a failed call leaves the object able to close().
class HttpTransport {
 public:
  virtual ~HttpTransport() = default;

  virtual bool checkPlatform() = 0;
  virtual bool crackUrl(const ByteData& url, UrlParts& parts) = 0;
  // proxyName: empty for none; "http=host:port" serves http only, "host:port" both.
  virtual bool openSession(const ByteData& proxyName) = 0;
  // Each limit is how long its stage may go without progress (0: none). When all four are set,
  // the whole exchange, redirects included, must end within their sum.
  virtual bool setTimeouts(int resolveMs, int connectMs, int sendMs, int receiveMs) = 0;
  virtual bool connect(const ByteData& host, int port) = 0;
  virtual bool openRequest(const ByteData& verb, const ByteData& objectName, bool secure) = 0;
  // Basic credentials.
  virtual bool setCredentials(CredentialTarget target, const ByteData& userName,
                              const ByteData& password) = 0;
  // Certificate problems to accept (WinHttp's SECURITY_FLAG_IGNORE_* bits).
  virtual bool setSecurityFlags(std::uint32_t flags) = 0;
  // false: the transport neither stores nor sends cookies of its own.
  virtual bool setAutomaticCookies(bool enabled) = 0;
  virtual bool disableRedirects() = 0;
  // A CR LF separated block; `lengthInUnits` counts UTF-16 units without the terminator.
  virtual bool addHeaders(const ByteData& block, std::size_t lengthInUnits) = 0;
  virtual bool send(const ByteData& body) = 0;
  virtual bool receiveResponse() = 0;
  virtual bool queryDataAvailable(std::size_t& available) = 0;
  // Reads up to `size` bytes into `buffer` (resized to what was read).
  virtual bool readData(std::size_t size, ByteData& buffer) = 0;
  // The final answer's header section as UTF-16LE (status line first, CR LF after every line,
  // the empty line that ends the section), zero-terminated.
  virtual bool queryRawHeaders(ByteData& headers) = 0;
  // Closes the request, the connection and the session that were opened, in that order.
  virtual void close() = 0;
};

using HttpTransportFactory = std::function<std::unique_ptr<HttpTransport>()>;

// The most body bytes one answer may bring; past it the body breaks off like a dropped connection
// (it is held in memory, more than once on its way to the caller).
inline constexpr std::size_t kMaxResponseBodyBytes = std::size_t{1} << 30;

// The libcurl transport that HttpRequest uses unless told otherwise.
std::unique_ptr<HttpTransport> MakeCurlTransport();
std::unique_ptr<HttpTransport> MakeCurlTransport(std::size_t maxBodyBytes);

}  // namespace vintrel
