#pragma once

namespace vintrel::testing {

// A listening TCP socket on 127.0.0.1 with a port the system picks. Returns the descriptor and
// sets `port`, or returns -1 when the socket cannot be made.
int ListenOnLoopback(int backlog, int& port);

}  // namespace vintrel::testing
