#pragma once

#include <cstddef>
#include <memory>

#include "http/HttpTransport.h"

namespace vintrel::fuzz {

// What a replayed exchange answers: the header section as the transport reports it and the body
// bytes, handed out in pieces of at most `pieceSize` bytes.
struct ReplayScript {
  ByteData rawHeaders;  // UTF-16LE, zero-terminated
  ByteData body;
  std::size_t pieceSize = 4096;
  // The connection drops after this many body bytes: the read that reaches it fails.
  std::size_t failAfter = static_cast<std::size_t>(-1);
  int transportsMade = 0;
};

// A transport that accepts every request step and replays a recorded answer, so answer bytes reach
// the response processing exactly as given.
std::unique_ptr<HttpTransport> MakeReplayTransport(ReplayScript& script);

}  // namespace vintrel::fuzz
