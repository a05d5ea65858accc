#pragma once

#include <string>

namespace vintrel::testing {

// A self-signed certificate and its private key, both PEM, made at test time.
struct TestCertificate {
  std::string certificatePem;
  std::string keyPem;
};

// `hostName` goes into the subject and the subject alternative names (as an IP address when it
// is one). The validity window runs from now + `validFromSeconds` to now + `validToSeconds`, so
// negative values make an expired certificate.
TestCertificate MakeTestCertificate(const std::string& hostName, long validFromSeconds = -3600,
                                    long validToSeconds = 86400L * 365);

// Writes `content` to `path`; false on failure.
bool WriteFile(const std::string& path, const std::string& content);

}  // namespace vintrel::testing
