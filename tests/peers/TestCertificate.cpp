/*
 * Generates a self-signed P-256 certificate for one host name and returns it and its key as PEM
 * text; a helper writes such text to a file. The certificate names the host in its CN and in one
 * subject alternative name and is signed with SHA-256. If key or certificate setup fails, the
 * returned strings stay empty.
 */
#include "tests/peers/TestCertificate.h"

#include <arpa/inet.h>
#include <openssl/bio.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <fstream>
#include <memory>
#include <random>

namespace vintrel::testing {
namespace {

template <auto Free>
struct Deleter {
  template <class T>
  void operator()(T* p) const {
    Free(p);
  }
};
using PKeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY_free>>;
using X509Ptr = std::unique_ptr<X509, Deleter<X509_free>>;
using BioPtr = std::unique_ptr<BIO, Deleter<BIO_free>>;
using ExtPtr = std::unique_ptr<X509_EXTENSION, Deleter<X509_EXTENSION_free>>;

// The pointer refers to the BIO's own buffer, so the text is copied before the BIO is freed.
std::string BioText(BIO* bio) {
  char* data = nullptr;
  long n = BIO_get_mem_data(bio, &data);
  return n > 0 ? std::string(data, static_cast<size_t>(n)) : std::string();
}

bool IsIpAddress(const std::string& host) {
  // 16 bytes holds an IPv6 address; inet_pton returns 1 only for a valid literal.
  unsigned char buf[16];
  return inet_pton(AF_INET, host.c_str(), buf) == 1 || inet_pton(AF_INET6, host.c_str(), buf) == 1;
}

}  // namespace

TestCertificate MakeTestCertificate(const std::string& hostName, long validFromSeconds,
                                    long validToSeconds) {
  TestCertificate result;
  // An EC key: generating it takes microseconds, where RSA would slow every test down.
  PKeyPtr key(EVP_EC_gen("P-256"));
  X509Ptr cert(X509_new());
  if (!key || !cert) return result;
  // Version value 2 means X.509 v3, which is needed for the extension added below.
  X509_set_version(cert.get(), 2);
  // Shifting right by one keeps the random 32-bit value below 2^31, so the serial is positive.
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()),
                   static_cast<long>(std::random_device{}() >> 1));
  // Both times are offsets from now. With the defaults, the certificate is valid from one hour ago
  // until 365 days ahead.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), validFromSeconds);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), validToSeconds);
  X509_set_pubkey(cert.get(), key.get());
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(hostName.c_str()), -1, -1, 0);
  // Using the subject as the issuer makes the certificate self-signed.
  X509_set_issuer_name(cert.get(), name);
  std::string san = (IsIpAddress(hostName) ? "IP:" : "DNS:") + hostName;
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, cert.get(), cert.get(), nullptr, nullptr, 0);
  ExtPtr ext(X509V3_EXT_conf_nid(nullptr, &ctx, NID_subject_alt_name, san.c_str()));
  // If the extension cannot be built, the certificate is still signed, just without a subject
  // alternative name.
  if (ext) X509_add_ext(cert.get(), ext.get(), -1);
  if (X509_sign(cert.get(), key.get(), EVP_sha256()) == 0) return result;

  BioPtr certBio(BIO_new(BIO_s_mem()));
  BioPtr keyBio(BIO_new(BIO_s_mem()));
  if (!certBio || !keyBio) return result;
  PEM_write_bio_X509(certBio.get(), cert.get());
  // With no cipher, the key is written unencrypted.
  PEM_write_bio_PrivateKey(keyBio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr);
  result.certificatePem = BioText(certBio.get());
  result.keyPem = BioText(keyBio.get());
  return result;
}

bool WriteFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  // The stream state reflects both a failed open and a failed write.
  return static_cast<bool>(out);
}

}  // namespace vintrel::testing
