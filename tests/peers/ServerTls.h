#pragma once

#include <openssl/ssl.h>

#include <memory>

#include "tests/peers/TestCertificate.h"

namespace vintrel::testing {

// Deleter for OpenSSL objects: std::unique_ptr<SSL, OpenSslFree<SSL_free>>.
template <auto Free>
struct OpenSslFree {
  template <class T>
  void operator()(T* p) const {
    Free(p);
  }
};

// The server side of TLS for the test servers: a context that presents `certificate`.
class ServerTls {
 public:
  explicit ServerTls(const TestCertificate& certificate);
  bool ok() const { return ok_; }
  // A new session for one accepted connection; the caller frees it.
  SSL* newSession() const { return SSL_new(ctx_.get()); }

 private:
  std::unique_ptr<SSL_CTX, OpenSslFree<SSL_CTX_free>> ctx_;
  bool ok_ = false;
};

}  // namespace vintrel::testing
