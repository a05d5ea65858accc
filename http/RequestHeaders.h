#pragma once

#include "text/Text.h"

namespace vintrel {

// The header block one request sends: the caller's lines, the default lines the caller's block
// lacks (when `completeHeaders`), names normalised (when `normalizeHeaders`), a plain
// "Connection: keep-alive" line dropped, and a cookie line from `cookies` unless the block already
// has one. `method` 1 (POST) also gets the form content type.
Text ComposeRequestHeaders(const Text& headers, const Text& cookies, int method,
                           bool completeHeaders, bool normalizeHeaders);

}  // namespace vintrel
