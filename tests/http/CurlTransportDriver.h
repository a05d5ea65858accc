/*
 * Drives an HttpTransport through one request in its caller's order: crack the URL, open a
 * session, set timeouts, connect, open the request, set options, add headers, send, receive, read
 * until no data is left, then fetch the raw headers. TransportCall holds the inputs and
 * TransportOutcome records the stage flags, body, header text and time taken. Each stage runs only
 * if the one before it succeeded, and every path ends in close.
 */
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "http/HttpTransport.h"
#include "text/CodePage.h"

namespace vintrel::testing {

// One request as the transport's caller makes it, in the caller's order of calls.
struct TransportCall {
  std::string url{};
  std::string verb = "GET";
  std::string headers{};  // CR LF separated block, code page 936
  std::string body{};
  std::string proxyName{};
  bool noRedirect = false;
  std::string user{};  // server credentials when both are set
  std::string password{};
  std::string proxyUser{};  // proxy credentials when both are set
  std::string proxyPassword{};
  std::uint32_t securityFlags = 0x3300;
  bool automaticCookies = false;
  int timeoutMs = 5000;
};

struct TransportOutcome {
  bool cracked = false;
  bool headersAdded = false;
  bool sent = false;
  bool received = false;
  bool readFailed = false;
  int reads = 0;
  std::string rawHeaders;  // code page 936
  std::string body;
  std::chrono::milliseconds elapsed{0};
};

inline ByteData Wide(const std::string& text) { return AnsiToUtf16(text); }

inline TransportOutcome RunTransport(const TransportCall& call,
                                     std::unique_ptr<HttpTransport> t = MakeCurlTransport()) {
  TransportOutcome out;
  const auto start = std::chrono::steady_clock::now();
  // Every return goes through here, so the transport is closed and elapsed covers all stages,
  // early failures included.
  auto finish = [&] {
    t->close();
    out.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    return out;
  };
  UrlParts parts;
  out.cracked = t->crackUrl(Wide(call.url), parts);
  if (!out.cracked) return finish();
  const bool secure = parts.scheme == UrlParts::kHttps;
  ByteData object = parts.path;
  // With no path the object is just '/' and parts.extra is dropped, so a URL whose target is only
  // "?a=1" requests "/". Two zero bytes then end the UTF-16 text.
  if (object.empty()) {
    object = {'/', 0};
  } else {
    object.insert(object.end(), parts.extra.begin(), parts.extra.end());
  }
  object.push_back(0);
  object.push_back(0);
  ByteData host = parts.host;
  host.push_back(0);
  host.push_back(0);
  if (!t->openSession(call.proxyName.empty() ? ByteData{} : Wide(call.proxyName)) ||
      !t->setTimeouts(call.timeoutMs, call.timeoutMs, call.timeoutMs, call.timeoutMs) ||
      !t->connect(host, parts.port) || !t->openRequest(Wide(call.verb), object, secure)) {
    return finish();
  }
  if (!call.user.empty() && !call.password.empty()) {
    t->setCredentials(CredentialTarget::kServer, Wide(call.user), Wide(call.password));
  }
  if (!call.proxyUser.empty() && !call.proxyPassword.empty()) {
    t->setCredentials(CredentialTarget::kProxy, Wide(call.proxyUser), Wide(call.proxyPassword));
  }
  t->setSecurityFlags(call.securityFlags);
  t->setAutomaticCookies(call.automaticCookies);
  if (call.noRedirect) t->disableRedirects();
  const ByteData block = AnsiToUtf16(call.headers);
  // The count is half the byte size less one. An empty block passes 0, since 0 / 2 - 1 would wrap
  // around in size_t.
  out.headersAdded = t->addHeaders(block, block.empty() ? 0 : block.size() / 2 - 1);
  if (!out.headersAdded) return finish();
  out.sent = t->send(ByteData(call.body.begin(), call.body.end()));
  if (!out.sent) return finish();
  out.received = t->receiveResponse();
  if (!out.received) return finish();
  // Only a failed readData sets readFailed. A failed or empty availability query just ends the
  // loop, and bytes read before either stay in body.
  for (;;) {
    std::size_t available = 0;
    if (!t->queryDataAvailable(available) || available < 1) break;
    ByteData buffer(available, 0);
    if (!t->readData(available, buffer)) {
      out.readFailed = true;
      break;
    }
    ++out.reads;
    out.body.append(buffer.begin(), buffer.end());
  }
  // Raw headers are fetched after the body loop, so they are present even when a read failed.
  ByteData raw;
  if (t->queryRawHeaders(raw)) out.rawHeaders = Utf16ToAnsi(raw);
  return finish();
}

}  // namespace vintrel::testing
