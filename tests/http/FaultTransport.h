#pragma once

// A scripted stand-in for the libcurl transport. It fails at one chosen step (the steps libcurl
// never fails), answers with scripted header bytes and body pieces, and records every call and
// every message-processing turn in one log, so tests see what HttpRequest asked for and in which
// order. Header-only so every test file of the program can use it.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "http/HttpTransport.h"
#include "text/CodePage.h"
#include "text/Text.h"

namespace vintrel::testing {

enum class FaultStep {
  kNone,
  kCheckPlatform,
  kCrackUrl,
  kOpenSession,
  kSetTimeouts,
  kConnect,
  kOpenRequest,
  kServerCredentials,
  kProxyCredentials,
  kSecurityFlags,
  kAutomaticCookies,
  kDisableRedirects,
  kAddHeaders,
  kSend,
  kReceive,
  kReadData,  // the read number `failingRead` fails
  kQueryRawHeaders,
};

// Text arguments come as zero-terminated UTF-16LE; the log shows them as code page 936 text.
inline Text FromUtf16(const ByteData& utf16) {
  // Keep zero units visible as "\0" so a block holding one is seen whole.
  Text result;
  std::size_t units = utf16.size() / 2;
  if (units > 0 && utf16[2 * units - 2] == 0 && utf16[2 * units - 1] == 0) --units;
  ByteData piece;
  for (std::size_t i = 0; i <= units; ++i) {
    const bool zero = i == units || (utf16[2 * i] == 0 && utf16[2 * i + 1] == 0);
    if (!zero) {
      piece.push_back(utf16[2 * i]);
      piece.push_back(utf16[2 * i + 1]);
      continue;
    }
    piece.push_back(0);
    piece.push_back(0);
    result += Utf16ToAnsi(piece);
    piece.clear();
    if (i < units) result += '\0';
  }
  return result;
}

inline ByteData ToUtf16(const Text& text) { return AnsiToUtf16(text, true); }

struct FaultScript {
  // What the test sets up.
  std::set<FaultStep> failing;  // the steps that report failure
  int failingRead = 1;
  UrlParts url{UrlParts::kHttp, ToUtf16("example.test"), 80, ToUtf16("/"), ByteData()};
  Text rawHeaders = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n";
  std::vector<ByteData> bodyPieces{ByteData{'o', 'k'}};
  bool readsNothing = false;  // reads succeed but deliver no byte, while data stays "available"

  // What HttpRequest did: one entry per call, "pump" for each message-processing turn.
  std::vector<std::string> log;
  Text headerBlock;
  std::size_t headerUnits = 0;
  ByteData sentBody;
  int transportsMade = 0;

  int count(const std::string& entry) const {
    int n = 0;
    for (const std::string& line : log) n += line == entry ? 1 : 0;
    return n;
  }
  std::function<void()> pump() {
    return [this] { log.push_back("pump"); };
  }
};

class FaultTransport : public HttpTransport {
 public:
  explicit FaultTransport(FaultScript& script) : script_(script) {}

  bool checkPlatform() override { return step("checkPlatform", FaultStep::kCheckPlatform); }
  bool crackUrl(const ByteData& url, UrlParts& parts) override {
    if (!step("crackUrl " + FromUtf16(url), FaultStep::kCrackUrl)) return false;
    parts = script_.url;
    return true;
  }
  bool openSession(const ByteData& proxyName) override {
    return step("openSession " + FromUtf16(proxyName), FaultStep::kOpenSession);
  }
  bool setTimeouts(int resolveMs, int connectMs, int sendMs, int receiveMs) override {
    return step("setTimeouts " + std::to_string(resolveMs) + " " + std::to_string(connectMs) + " " +
                    std::to_string(sendMs) + " " + std::to_string(receiveMs),
                FaultStep::kSetTimeouts);
  }
  bool connect(const ByteData& host, int port) override {
    return step("connect " + FromUtf16(host) + " " + std::to_string(port), FaultStep::kConnect);
  }
  bool openRequest(const ByteData& verb, const ByteData& objectName, bool secure) override {
    return step(
        "openRequest " + FromUtf16(verb) + " " + FromUtf16(objectName) + (secure ? " secure" : ""),
        FaultStep::kOpenRequest);
  }
  bool setCredentials(CredentialTarget target, const ByteData& userName,
                      const ByteData& password) override {
    const bool proxy = target == CredentialTarget::kProxy;
    return step(std::string(proxy ? "proxyCredentials " : "serverCredentials ") +
                    FromUtf16(userName) + " " + FromUtf16(password),
                proxy ? FaultStep::kProxyCredentials : FaultStep::kServerCredentials);
  }
  bool setSecurityFlags(std::uint32_t flags) override {
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%X", static_cast<unsigned>(flags));
    return step(std::string("securityFlags ") + hex, FaultStep::kSecurityFlags);
  }
  bool setAutomaticCookies(bool enabled) override {
    return step(enabled ? "automaticCookies on" : "automaticCookies off",
                FaultStep::kAutomaticCookies);
  }
  bool disableRedirects() override {
    return step("disableRedirects", FaultStep::kDisableRedirects);
  }
  bool addHeaders(const ByteData& block, std::size_t lengthInUnits) override {
    script_.headerBlock = FromUtf16(block);
    script_.headerUnits = lengthInUnits;
    return step("addHeaders", FaultStep::kAddHeaders);
  }
  bool send(const ByteData& body) override {
    script_.sentBody = body;
    return step("send " + std::to_string(body.size()), FaultStep::kSend);
  }
  bool receiveResponse() override { return step("receiveResponse", FaultStep::kReceive); }
  bool queryDataAvailable(std::size_t& available) override {
    script_.log.push_back("queryDataAvailable");
    available = next_ < script_.bodyPieces.size() ? script_.bodyPieces[next_].size() : 0;
    return true;
  }
  bool readData(std::size_t size, ByteData& buffer) override {
    ++reads_;
    if (!step("readData " + std::to_string(size),
              reads_ == script_.failingRead ? FaultStep::kReadData : FaultStep::kNone)) {
      return false;
    }
    if (script_.readsNothing) {
      buffer.clear();
      return true;
    }
    buffer = script_.bodyPieces.at(next_++);
    if (buffer.size() > size) buffer.resize(size);
    return true;
  }
  bool queryRawHeaders(ByteData& headers) override {
    if (!step("queryRawHeaders", FaultStep::kQueryRawHeaders)) return false;
    headers = AnsiToUtf16(script_.rawHeaders);
    return true;
  }
  void close() override { script_.log.push_back("close"); }

 private:
  bool step(const std::string& entry, FaultStep which) {
    script_.log.push_back(entry);
    return which == FaultStep::kNone || script_.failing.count(which) == 0;
  }

  FaultScript& script_;
  std::size_t next_ = 0;
  int reads_ = 0;
};

inline HttpTransportFactory MakeFaultFactory(FaultScript& script) {
  return [&script]() -> std::unique_ptr<HttpTransport> {
    ++script.transportsMade;
    return std::make_unique<FaultTransport>(script);
  };
}

}  // namespace vintrel::testing
