#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "http/HeaderBlockLines.h"
#include "http/HttpTransport.h"
#include "http/ProxyName.h"
#include "http/ReceivedBody.h"
#include "http/RequestTarget.h"
#include "http/UrlCrack.h"
#include "http/Utf16Data.h"
#include "text/CodePage.h"

namespace vintrel {
namespace {

struct EasyCleanup {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
using EasyHandle = std::unique_ptr<CURL, EasyCleanup>;
struct SlistCleanup {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using Slist = std::unique_ptr<curl_slist, SlistCleanup>;
struct UrlCleanup {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlCleanup>;
struct CurlFree {
  void operator()(char* p) const { curl_free(p); }
};
using CurlString = std::unique_ptr<char, CurlFree>;

constexpr std::uint32_t kIgnoreUnknownCa = 0x100;
constexpr std::uint32_t kIgnoreWrongUsage = 0x200;
constexpr std::uint32_t kIgnoreNameMismatch = 0x1000;
constexpr std::uint32_t kIgnoreDateInvalid = 0x2000;
constexpr int kMaxRedirects = 10;

using Clock = std::chrono::steady_clock;

void InitCurlOnce() {
  static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  (void)initialised;
}

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool HasHeaderNamed(const std::vector<std::string>& lines, std::string_view name) {
  for (const std::string& line : lines) {
    if (line.size() > name.size() && line[name.size()] == ':' &&
        std::equal(name.begin(), name.end(), line.begin(),
                   [](char a, char b) { return LowerAscii(a) == LowerAscii(b); })) {
      return true;
    }
  }
  return false;
}

// The value of header `name` in a header section (CR LF lines), trimmed; nullopt when absent.
std::optional<std::string> HeaderValue(const std::string& section, std::string_view name) {
  std::size_t pos = section.find("\r\n");
  while (pos != std::string::npos && pos + 2 < section.size()) {
    pos += 2;
    const std::size_t end = section.find("\r\n", pos);
    const std::string_view line(section.data() + pos,
                                (end == std::string::npos ? section.size() : end) - pos);
    if (line.size() > name.size() && line[name.size()] == ':' &&
        std::equal(name.begin(), name.end(), line.begin(),
                   [](char a, char b) { return LowerAscii(a) == LowerAscii(b); })) {
      std::string_view value = line.substr(name.size() + 1);
      while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) {
        value.remove_prefix(1);
      }
      while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
        value.remove_suffix(1);
      return std::string(value);
    }
    pos = end;
  }
  return std::nullopt;
}

int StatusOf(const std::string& section) {
  // "HTTP/1.1 200 ..."
  const std::size_t blank = section.find(' ');
  if (blank == std::string::npos || section.size() < blank + 4) return 0;
  int status = 0;
  for (std::size_t i = blank + 1; i < blank + 4; ++i) {
    if (section[i] < '0' || section[i] > '9') return 0;
    status = status * 10 + (section[i] - '0');
  }
  return status;
}

// A Location value may hold blanks, controls or raw non-ASCII bytes; escape them so that it
// can be parsed as a URL.
std::string EscapeLocation(const std::string& location) {
  return PercentEscape(location, [](unsigned char c) { return c <= 0x20 || c >= 0x7F; });
}

long ClampMs(long long ms) { return static_cast<long>(std::clamp<long long>(ms, 1, LONG_MAX)); }

// Where one hop goes.
struct Hop {
  bool secure = false;
  std::string host;  // UTF-8; an IPv6 literal in brackets
  int port = 0;
  std::string target;  // the request target, escaped
  std::string verb;
  bool withBody = true;
};

// What one curl_easy_perform brought back.
struct HopResult {
  CURLcode code = CURLE_OK;
  std::vector<std::string> sections;  // header sections, each complete or the last one partial
  bool lastComplete = false;
  bool finalReached = false;   // this hop's answer is the one the caller gets
  bool refusedTunnel = false;  // ... and it is the proxy's refusal of CONNECT
  std::optional<Hop> redirect;
  bool uploadUnfinished = false;
  bool reachedTransfer = false;
};

class CurlTransport final : public HttpTransport {
 public:
  explicit CurlTransport(std::size_t maxBodyBytes) : maxBodyBytes_(maxBodyBytes) { InitCurlOnce(); }
  ~CurlTransport() override { close(); }

  bool checkPlatform() override { return true; }

  bool crackUrl(const ByteData& url, UrlParts& parts) override {
    return CrackUrl(Utf16Units(url), parts);
  }

  bool openSession(const ByteData& proxyName) override {
    if (stage_ != Stage::kNone) return false;
    proxyName_ = Utf16Units(proxyName);
    stage_ = Stage::kSession;
    return true;
  }

  bool setTimeouts(int resolveMs, int connectMs, int sendMs, int receiveMs) override {
    if (stage_ == Stage::kNone) return false;
    // WinHttp takes 0 as "no limit" and refuses values below -1.
    auto toMs = [](int v) { return v <= 0 ? 0LL : static_cast<long long>(v); };
    if (resolveMs < -1 || connectMs < -1 || sendMs < -1 || receiveMs < -1) return false;
    resolveMs_ = toMs(resolveMs);
    connectMs_ = toMs(connectMs);
    sendMs_ = toMs(sendMs);
    receiveMs_ = toMs(receiveMs);
    return true;
  }

  bool connect(const ByteData& host, int port) override {
    if (stage_ != Stage::kSession) return false;
    std::string name = Utf16ToUtf8(Utf16Units(host));
    if (name.empty() || port < 0 || port > 65535) return false;
    if (name.find(':') != std::string::npos && name.front() != '[') name = "[" + name + "]";
    host_ = name;
    port_ = port;
    stage_ = Stage::kConnection;
    return true;
  }

  bool openRequest(const ByteData& verb, const ByteData& objectName, bool secure) override {
    if (stage_ != Stage::kConnection) return false;
    std::string v = Utf16ToUtf8(Utf16Units(verb));
    if (v.empty()) v = "GET";
    std::string target = EscapeRequestTarget(Utf16Units(objectName));
    if (target.empty()) target = "/";
    first_.secure = secure;
    first_.host = host_;
    first_.port = port_ != 0 ? port_ : (secure ? 443 : 80);
    first_.target = target;
    first_.verb = v;
    handle_.reset(curl_easy_init());
    if (!handle_) return false;
    stage_ = Stage::kRequest;
    return true;
  }

  bool setCredentials(CredentialTarget target, const ByteData& userName,
                      const ByteData& password) override {
    if (stage_ != Stage::kRequest) return false;
    Credentials& c = target == CredentialTarget::kProxy ? proxyCredentials_ : serverCredentials_;
    c.user = Utf16ToAnsi(userName);
    c.password = Utf16ToAnsi(password);
    c.set = true;
    return true;
  }

  bool setSecurityFlags(std::uint32_t flags) override {
    if (stage_ != Stage::kRequest) return false;
    securityFlags_ = flags;
    return true;
  }

  bool setAutomaticCookies(bool enabled) override {
    if (stage_ != Stage::kRequest) return false;
    automaticCookies_ = enabled;
    return true;
  }

  bool disableRedirects() override {
    if (stage_ != Stage::kRequest) return false;
    followRedirects_ = false;
    return true;
  }

  bool addHeaders(const ByteData& block, std::size_t lengthInUnits) override {
    if (stage_ != Stage::kRequest) return false;
    // The block is taken by its length: a zero unit inside it is part of it (and refuses it).
    const std::size_t available = block.size() / 2;
    const std::size_t length = std::min(lengthInUnits, available);
    std::u16string units(length, u'\0');
    for (std::size_t i = 0; i < length; ++i) {
      units[i] = static_cast<char16_t>(block[2 * i] | (block[2 * i + 1] << 8));
    }
    return SplitHeaderBlock(units, headerLines_);
  }

  bool send(const ByteData& body) override {
    if (stage_ != Stage::kRequest) return false;
    stage_ = Stage::kSent;
    // The whole exchange runs here and the body waits in blocks that are freed as they are
    // read. (A worker thread that streamed the body cost more in thread start-up and wake-ups
    // than it saved: most answers are small.)
    run(body);
    return responseReady_ || !sendFailed_;
  }

  bool receiveResponse() override {
    if (stage_ != Stage::kSent || !responseReady_) return false;
    stage_ = Stage::kReceived;
    return true;
  }

  bool queryDataAvailable(std::size_t& available) override {
    if (stage_ != Stage::kReceived) return false;
    available = body_.frontSize();
    // Once the bytes that came are handed out, a broken body shows as one more byte to read
    // whose read then fails.
    if (available == 0 && bodyBroken_) available = 1;
    return true;
  }

  bool readData(std::size_t size, ByteData& buffer) override {
    if (stage_ != Stage::kReceived) return false;
    if (body_.size() == 0 && bodyBroken_) {
      buffer.clear();
      return false;
    }
    body_.read(size, buffer);
    return true;
  }

  bool queryRawHeaders(ByteData& headers) override {
    if ((stage_ != Stage::kSent && stage_ != Stage::kReceived) || !responseReady_) return false;
    headers = AnsiToUtf16(rawHeaders_);  // the header bytes taken as code page 936 text
    if (headers.empty()) headers = {0, 0};
    return true;
  }

  void close() override {
    handle_.reset();
    body_.clear();
    headerLines_.clear();
    rawHeaders_.clear();
    responseReady_ = false;
    bodyBroken_ = false;
    sendFailed_ = false;
    cookieEngineOn_ = false;
    keptCookies_.clear();
    stage_ = Stage::kNone;
  }

 private:
  enum class Stage { kNone, kSession, kConnection, kRequest, kSent, kReceived };
  struct Credentials {
    bool set = false;
    std::string user;
    std::string password;
  };

  // The request and every redirect it is sent on, hop by hop.
  void run(const ByteData& body) {
    // The exchange as a whole, every hop included, gets the sum of its four stage limits: the
    // stage limits alone let an answer that trickles without end hold the caller for ever.
    const long long wholeMs = resolveMs_ > 0 && connectMs_ > 0 && sendMs_ > 0 && receiveMs_ > 0
                                  ? resolveMs_ + connectMs_ + sendMs_ + receiveMs_
                                  : 0;
    deadline_ =
        wholeMs > 0 ? Clock::now() + std::chrono::milliseconds(wholeMs) : Clock::time_point::max();
    Hop hop = first_;
    for (int redirects = 0;; ++redirects) {
      HopResult result = perform(hop, body, redirects == 0);
      if (result.finalReached) {
        // A refused CONNECT ends the transfer with an error, yet its answer is complete.
        bodyBroken_ = result.code != CURLE_OK && !result.refusedTunnel;
      } else if (result.redirect && redirects < kMaxRedirects) {
        hop = *result.redirect;
        continue;
      } else if (redirects == 0 && !result.redirect) {
        // Failed before its request was out: name resolution, connection, TLS handshake or
        // sending. Anything later (or too many redirects) leaves no answer to receive.
        sendFailed_ =
            !result.reachedTransfer || result.uploadUnfinished || result.code == CURLE_SEND_ERROR;
      }
      return;
    }
  }

  // Called with each complete header section of a hop: proxy CONNECT answers, 1xx interim
  // answers and redirects that will be followed are not the answer; anything else is.
  void onSection(HopResult& result, const Hop& hop) {
    const std::string& section = result.sections.back();
    const int status = StatusOf(section);
    if (result.sections.size() == 1 && hop.secure && !proxyFor(hop).empty()) {
      if (status >= 200 && status < 300) return;  // the tunnel is up
      result.refusedTunnel = true;
    } else {
      if (status < 200) return;
      result.redirect = redirectFrom(hop, section);
      if (result.redirect) return;
    }
    result.finalReached = true;
    rawHeaders_ = section;
    responseReady_ = true;
  }

  std::string proxyFor(const Hop& hop) const { return ProxyForScheme(proxyName_, hop.secure); }

  std::optional<Hop> redirectFrom(const Hop& hop, const std::string& section) const {
    if (!followRedirects_) return std::nullopt;
    const int status = StatusOf(section);
    if (status != 301 && status != 302 && status != 303 && status != 307 && status != 308) {
      return std::nullopt;
    }
    const std::optional<std::string> location = HeaderValue(section, "Location");
    if (!location || location->empty()) return std::nullopt;

    UrlHandle url(curl_url());
    if (!url) return std::nullopt;
    std::string base = originOf(hop) + hop.target.substr(0, hop.target.find('#'));
    if (base.find("://") == std::string::npos || !hop.target.starts_with("/")) {
      base = originOf(hop) + "/";
    }
    if (curl_url_set(url.get(), CURLUPART_URL, base.c_str(), 0) != CURLUE_OK) {
      if (curl_url_set(url.get(), CURLUPART_URL, (originOf(hop) + "/").c_str(), 0) != CURLUE_OK) {
        return std::nullopt;
      }
    }
    if (curl_url_set(url.get(), CURLUPART_URL, EscapeLocation(*location).c_str(), 0) != CURLUE_OK) {
      return std::nullopt;
    }
    auto part = [&](CURLUPart which, unsigned flags = 0) -> std::optional<std::string> {
      char* value = nullptr;
      if (curl_url_get(url.get(), which, &value, flags) != CURLUE_OK) return std::nullopt;
      CurlString owned(value);
      return std::string(value);
    };
    const std::optional<std::string> scheme = part(CURLUPART_SCHEME);
    const std::optional<std::string> host = part(CURLUPART_HOST);
    const std::optional<std::string> port = part(CURLUPART_PORT, CURLU_DEFAULT_PORT);
    if (!scheme || !host || !port) return std::nullopt;
    Hop next;
    if (*scheme == "https") {
      next.secure = true;
    } else if (*scheme == "http") {
      // Never from https down to http: that redirect answer stays the final one.
      if (hop.secure) return std::nullopt;
      next.secure = false;
    } else {
      return std::nullopt;
    }
    next.host = *host;
    next.port = std::atoi(port->c_str());
    const std::optional<std::string> path = part(CURLUPART_PATH);
    const std::optional<std::string> query = part(CURLUPART_QUERY);
    next.target = path && !path->empty() ? *path : "/";
    if (query) next.target += "?" + *query;
    next.verb = hop.verb;
    next.withBody = hop.withBody;
    const bool toGet = (status == 303 && hop.verb != "HEAD") ||
                       ((status == 301 || status == 302) && hop.verb == "POST");
    if (toGet) {
      next.verb = "GET";
      next.withBody = false;
    }
    return next;
  }

  // curl_easy_reset drops the cookie file list without freeing it: take the cookies out,
  // switch the engine off (which frees the list) and put them back after the reset.
  void resetHandleKeepingCookies() {
    CURL* curl = handle_.get();
    if (cookieEngineOn_) {
      curl_slist* cookies = nullptr;
      if (curl_easy_getinfo(curl, CURLINFO_COOKIELIST, &cookies) == CURLE_OK) {
        Slist owned(cookies);
        for (curl_slist* item = cookies; item; item = item->next) {
          keptCookies_.emplace_back(item->data);
        }
      }
      curl_easy_setopt(curl, CURLOPT_COOKIEFILE, static_cast<char*>(nullptr));
      curl_easy_setopt(curl, CURLOPT_COOKIELIST, "ALL");
      cookieEngineOn_ = false;
    }
    curl_easy_reset(curl);
  }

  static std::string originOf(const Hop& hop) {
    return std::string(hop.secure ? "https://" : "http://") + hop.host + ":" +
           std::to_string(hop.port);
  }

  // `fresh`: the handle is the one openRequest made and has not run yet.
  HopResult perform(const Hop& hop, const ByteData& body, bool fresh) {
    CURL* curl = handle_.get();
    // A fresh set of options per hop; curl_easy_reset also clears libcurl's count of retries on
    // dropped connections, which would otherwise add up over a chain of redirects.
    if (!fresh) resetHandleKeepingCookies();
    HopResult result;
    Progress progress{this, &result, &hop, Clock::now(), -1, -1};

    const std::string origin = originOf(hop);
    const std::string url = origin + "/";
    const std::string proxy = proxyFor(hop);
    const bool tunnel = hop.secure && !proxy.empty();
    // Through a proxy without a tunnel the request line carries the absolute URL.
    const std::string target = (!proxy.empty() && !tunnel) ? origin + hop.target : hop.target;

    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_REQUEST_TARGET, target.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // Larger reads for big bodies, yet below malloc's mmap threshold so that small requests
    // do not pay for mapping and unmapping the buffer.
    curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, 64L * 1024);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);

    // Method and body. Only a body that goes out is handed to libcurl; it is not copied.
    const bool sendBody = hop.withBody && hop.verb != "HEAD" &&
                          (!body.empty() || hop.verb == "POST" || hop.verb == "PUT");
    static const char kEmpty[] = "";
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, static_cast<char*>(nullptr));
    if (hop.verb == "HEAD") {
      curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    } else if (sendBody) {
      curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
      curl_easy_setopt(curl, CURLOPT_POSTFIELDS,
                       body.empty() ? kEmpty : reinterpret_cast<const char*>(body.data()));
      if (hop.verb != "POST") curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, hop.verb.c_str());
    } else if (hop.verb != "GET") {
      curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, hop.verb.c_str());
    }

    // Exactly the caller's header lines, plus what HTTP/1.1 needs (Host, Content-Length).
    Slist headers;
    auto append = [](Slist& list, const std::string& line) {
      curl_slist* grown = curl_slist_append(list.get(), line.c_str());
      if (grown) {
        (void)list.release();
        list.reset(grown);
      }
    };
    for (const std::string& line : headerLines_) {
      // libcurl reads "Name:" with nothing after it as "do not send"; "Name;" sends it empty.
      const std::size_t colon = line.find(':');
      if (line.find_first_not_of(" \t", colon + 1) == std::string::npos) {
        append(headers, line.substr(0, colon) + ";");
      } else {
        append(headers, line);
      }
    }
    // Only where libcurl would add one of its own: every extra list entry costs it a little on
    // each of its many header lookups.
    auto suppress = [&](const char* name) {
      if (!HasHeaderNamed(headerLines_, name)) append(headers, std::string(name) + ":");
    };
    suppress("Accept");
    if (sendBody) {
      suppress("Expect");
      suppress("Content-Type");
    }
    if (!proxy.empty()) suppress("Proxy-Connection");
    Slist proxyHeaders;
    if (!proxy.empty()) append(proxyHeaders, "Proxy-Connection:");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(curl, CURLOPT_PROXYHEADER, proxyHeaders.get());
    curl_easy_setopt(curl, CURLOPT_HEADEROPT, CURLHEADER_SEPARATE);

    // An empty proxy string also keeps libcurl from taking one from the environment.
    const std::string proxyUrl = proxy.empty() ? std::string() : "http://" + proxy;
    curl_easy_setopt(curl, CURLOPT_PROXY, proxyUrl.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPPROXYTUNNEL, tunnel ? 1L : 0L);
    const bool proxyAuth = !proxy.empty() && proxyCredentials_.set;
    curl_easy_setopt(curl, CURLOPT_PROXYAUTH, CURLAUTH_BASIC);
    curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME,
                     proxyAuth ? proxyCredentials_.user.c_str() : static_cast<char*>(nullptr));
    curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD,
                     proxyAuth ? proxyCredentials_.password.c_str() : static_cast<char*>(nullptr));
    // Server credentials go only to the server they were given for, not to a redirect target.
    const bool serverAuth = serverCredentials_.set && originOf(hop) == originOf(first_);
    curl_easy_setopt(curl, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
    curl_easy_setopt(curl, CURLOPT_USERNAME,
                     serverAuth ? serverCredentials_.user.c_str() : static_cast<char*>(nullptr));
    curl_easy_setopt(
        curl, CURLOPT_PASSWORD,
        serverAuth ? serverCredentials_.password.c_str() : static_cast<char*>(nullptr));

    const std::uint32_t peerProblems = kIgnoreUnknownCa | kIgnoreWrongUsage | kIgnoreDateInvalid;
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER,
                     (securityFlags_ & peerProblems) == peerProblems ? 0L : 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST,
                     (securityFlags_ & kIgnoreNameMismatch) != 0 ? 0L : 2L);

    if (automaticCookies_) {
      curl_easy_setopt(curl, CURLOPT_COOKIEFILE, "");
      cookieEngineOn_ = true;
      for (const std::string& line : keptCookies_) {
        curl_easy_setopt(curl, CURLOPT_COOKIELIST, line.c_str());
      }
      keptCookies_.clear();
    }

    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS,
                     resolveMs_ > 0 || connectMs_ > 0 ? ClampMs(resolveMs_ + connectMs_) : 0L);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &CurlTransport::onProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &progress);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &CurlTransport::onHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &progress);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &CurlTransport::onBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &progress);

    result.code = curl_easy_perform(curl);
    curl_off_t pretransfer = 0;
    curl_easy_getinfo(curl, CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
    result.reachedTransfer = pretransfer > 0;
    if (sendBody) {
      curl_off_t uploaded = 0;
      curl_easy_getinfo(curl, CURLINFO_SIZE_UPLOAD_T, &uploaded);
      result.uploadUnfinished = uploaded < static_cast<curl_off_t>(body.size());
    }
    return result;
  }

  struct Progress {
    CurlTransport* self;
    HopResult* result;
    const Hop* hop;
    Clock::time_point lastActivity;
    curl_off_t lastDown;
    curl_off_t lastUp;
  };

  static int onProgress(void* data, curl_off_t, curl_off_t dlnow, curl_off_t ultotal,
                        curl_off_t ulnow) {
    auto* p = static_cast<Progress*>(data);
    const Clock::time_point now = Clock::now();
    if (now >= p->self->deadline_) return 1;
    if (dlnow != p->lastDown || ulnow != p->lastUp) {
      p->lastDown = dlnow;
      p->lastUp = ulnow;
      p->lastActivity = now;
    }
    curl_off_t pretransfer = 0;
    curl_easy_getinfo(p->self->handle_.get(), CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
    if (pretransfer == 0) {
      // Still resolving, connecting or shaking hands: the connect timeout rules that stage.
      p->lastActivity = now;
      return 0;
    }
    // Sending while the body is not all out, receiving after: each stage has its own limit on
    // how long no byte may move; only the whole exchange's limit caps a flowing transfer.
    const bool sending = ulnow < ultotal;
    const long long limit = sending ? p->self->sendMs_ : p->self->receiveMs_;
    if (limit > 0 && now - p->lastActivity > std::chrono::milliseconds(limit)) {
      return 1;
    }
    return 0;
  }

  static std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto* p = static_cast<Progress*>(user);
    const std::size_t n = size * count;
    p->lastActivity = Clock::now();
    HopResult& r = *p->result;
    std::string_view line(data, n);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (r.sections.empty() || r.lastComplete) {
      r.sections.emplace_back();
      r.lastComplete = false;
    }
    std::string& section = r.sections.back();
    section.append(line);
    section.append("\r\n");
    if (line.empty()) {
      r.lastComplete = true;
      p->self->onSection(r, *p->hop);
    }
    return n;
  }

  static std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto* p = static_cast<Progress*>(user);
    const std::size_t n = size * count;
    p->lastActivity = Clock::now();
    // Bodies of redirects that are followed, and of interim answers, are nobody's.
    if (!p->result->finalReached) return n;
    ReceivedBody& body = p->self->body_;
    const std::size_t room = p->self->maxBodyBytes_ - std::min(body.size(), p->self->maxBodyBytes_);
    body.append(data, std::min(n, room));
    // A short count makes libcurl stop: the body breaks off where the room ends.
    return n <= room ? n : 0;
  }

  Stage stage_ = Stage::kNone;
  std::u16string proxyName_;
  // WinHttp's defaults, for a caller that never sets its own.
  long long resolveMs_ = 0;
  long long connectMs_ = 60000;
  long long sendMs_ = 30000;
  long long receiveMs_ = 30000;
  std::size_t maxBodyBytes_;
  Clock::time_point deadline_ = Clock::time_point::max();
  std::string host_;
  int port_ = 0;
  Hop first_;
  Credentials serverCredentials_;
  Credentials proxyCredentials_;
  std::uint32_t securityFlags_ = 0;
  bool automaticCookies_ = false;
  bool cookieEngineOn_ = false;
  std::vector<std::string> keptCookies_;  // carried over curl_easy_reset
  bool followRedirects_ = true;
  std::vector<std::string> headerLines_;
  EasyHandle handle_;

  bool responseReady_ = false;
  bool sendFailed_ = false;
  bool bodyBroken_ = false;
  std::string rawHeaders_;
  ReceivedBody body_;
};

}  // namespace

std::unique_ptr<HttpTransport> MakeCurlTransport() {
  return std::make_unique<CurlTransport>(kMaxResponseBodyBytes);
}

std::unique_ptr<HttpTransport> MakeCurlTransport(std::size_t maxBodyBytes) {
  return std::make_unique<CurlTransport>(maxBodyBytes);
}

}  // namespace vintrel
