#pragma once

#include <functional>

#include "http/HttpTransport.h"
#include "text/Text.h"

namespace vintrel {

struct HttpRequestOptions {
  Text url;
  int method = 0;  // 0 GET, 1 POST, 2 HEAD, 3 PUT, 4 OPTIONS, 5 DELETE, 6 TRACE, 7 CONNECT
  Text postText;
  Text cookies;
  Text headers;
  bool noRedirect = false;
  Text userName, password, proxy, proxyUserName, proxyPassword;
  int timeoutSeconds = 0;
  bool updateCookies = true;
  bool completeHeaders = true;
  ByteData postBytes;
  bool normalizeHeaders = true;
  // The toolkit's "process pending messages"; empty = none.
  std::function<void()> processPendingMessages;
};

// Out-parameters; receivedCookies is in-out. Written only on the paths that need them and never
// cleared on entry.
struct HttpResponse {
  Text receivedCookies, responseHeaders, redirectLocation, statusText;
  ByteData responseBody;
};

// One blocking exchange; returns the body as text, empty on failure (statusText says why).
Text HttpRequest(const HttpRequestOptions& options, HttpResponse& response);
// The same over a transport of the caller's choice (tests reach failures libcurl never makes).
Text HttpRequest(const HttpRequestOptions& options, HttpResponse& response,
                 const HttpTransportFactory& makeTransport);

}  // namespace vintrel
