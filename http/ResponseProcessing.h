#pragma once

#include <functional>

#include "http/HttpRequest.h"
#include "text/Text.h"

namespace vintrel {

class RegexMatcher;

// What the response step needs besides the answer itself.
struct ResponseContext {
  const Text& cookies;  // the caller's cookie string, merged with what the server set
  bool updateCookies;
  RegexMatcher& matcher;
  const std::function<void()>& processPendingMessages;  // may be empty
};

// Turns a received answer (its raw header section as text, status line first, and its body) into
// the caller's outputs: responseHeaders, statusText, receivedCookies (appended to),
// redirectLocation (when a Location line exists) and responseBody, in that order. Returns the body
// as text: the bytes up to the first zero, or the body decoded from the charset an HTML meta tag
// declares in its first 1024 bytes.
Text ProcessResponse(Text rawHeaders, ByteData body, const ResponseContext& context,
                     HttpResponse& response);

}  // namespace vintrel
