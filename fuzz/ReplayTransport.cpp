#include "fuzz/ReplayTransport.h"

#include <algorithm>

#include "text/CodePage.h"

namespace vintrel::fuzz {
namespace {

class ReplayTransport : public HttpTransport {
 public:
  explicit ReplayTransport(ReplayScript& script) : script_(script) {}

  bool checkPlatform() override { return true; }
  bool crackUrl(const ByteData&, UrlParts& parts) override {
    parts.scheme = UrlParts::kHttp;
    parts.host = AnsiToUtf16("replay.test", true);
    parts.port = 80;
    parts.path = AnsiToUtf16("/", true);
    parts.extra.clear();
    return true;
  }
  bool openSession(const ByteData&) override { return true; }
  bool setTimeouts(int, int, int, int) override { return true; }
  bool connect(const ByteData&, int) override { return true; }
  bool openRequest(const ByteData&, const ByteData&, bool) override { return true; }
  bool setCredentials(CredentialTarget, const ByteData&, const ByteData&) override { return true; }
  bool setSecurityFlags(std::uint32_t) override { return true; }
  bool setAutomaticCookies(bool) override { return true; }
  bool disableRedirects() override { return true; }
  bool addHeaders(const ByteData&, std::size_t) override { return true; }
  bool send(const ByteData&) override { return true; }
  bool receiveResponse() override { return true; }

  bool queryDataAvailable(std::size_t& available) override {
    // At the end of the body this reports 0 available.
    available = std::min(script_.pieceSize, script_.body.size() - offset_);
    return true;
  }
  bool readData(std::size_t size, ByteData& buffer) override {
    const std::size_t n = std::min({size, script_.pieceSize, script_.body.size() - offset_});
    // A read fails when the piece would carry the offset past failAfter, and the offset stays put.
    // For example, a 10-byte body with failAfter 5 and pieceSize 4 gives bytes 0 to 3, then fails
    // on the read that would reach 8.
    if (offset_ + n > script_.failAfter) return false;
    const auto from = script_.body.begin() + static_cast<std::ptrdiff_t>(offset_);
    buffer.assign(from, from + static_cast<std::ptrdiff_t>(n));
    offset_ += n;
    return true;
  }
  bool queryRawHeaders(ByteData& headers) override {
    headers = script_.rawHeaders;
    return true;
  }
  void close() override {}

 private:
  ReplayScript& script_;
  std::size_t offset_ = 0;
};

}  // namespace

std::unique_ptr<HttpTransport> MakeReplayTransport(ReplayScript& script) {
  ++script.transportsMade;
  return std::make_unique<ReplayTransport>(script);
}

}  // namespace vintrel::fuzz
