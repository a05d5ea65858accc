/*
 * Builds a server TLS context from PEM text held in memory. The certificate and key are parsed
 * through memory BIOs, installed into the context, and ok_ is set only when every step succeeds.
 */
#include "tests/peers/ServerTls.h"

#include <openssl/pem.h>

namespace vintrel::testing {

ServerTls::ServerTls(const TestCertificate& certificate) : ctx_(SSL_CTX_new(TLS_server_method())) {
  if (!ctx_) return;
  std::unique_ptr<BIO, OpenSslFree<BIO_free>> certBio(BIO_new_mem_buf(
      certificate.certificatePem.data(), static_cast<int>(certificate.certificatePem.size())));
  std::unique_ptr<BIO, OpenSslFree<BIO_free>> keyBio(
      BIO_new_mem_buf(certificate.keyPem.data(), static_cast<int>(certificate.keyPem.size())));
  if (!certBio || !keyBio) return;
  std::unique_ptr<X509, OpenSslFree<X509_free>> x509(
      PEM_read_bio_X509(certBio.get(), nullptr, nullptr, nullptr));
  std::unique_ptr<EVP_PKEY, OpenSslFree<EVP_PKEY_free>> key(
      PEM_read_bio_PrivateKey(keyBio.get(), nullptr, nullptr, nullptr));
  // SSL_CTX_use_certificate and SSL_CTX_use_PrivateKey take their own references, so freeing the
  // local x509 and key on return is fine.
  ok_ = x509 && key && SSL_CTX_use_certificate(ctx_.get(), x509.get()) == 1 &&
        SSL_CTX_use_PrivateKey(ctx_.get(), key.get()) == 1;
}

}  // namespace vintrel::testing
