#pragma once

#include "text/Text.h"

namespace vintrel {

// True when the address starts with "http://" or "https://", letter case ignored. Only such
// addresses are handed to the desktop: an answer from the network must not be able to start a
// program or open a local file.
bool IsWebAddress(const Text& address);

// Hands a web address to the desktop's default browser; anything else is dropped. Safe to call
// from any thread.
void OpenWebAddress(const Text& address);

}  // namespace vintrel
