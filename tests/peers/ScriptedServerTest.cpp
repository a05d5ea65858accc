/*
 * Tests the scripted HTTP test server over real sockets, both plain and TLS. RawClient writes
 * exact bytes and reads until the server closes, so tests can send a request in pieces. Fetch
 * drives the server with libcurl instead. The tests check what the server records, when it
 * answers, how successive connections pick their scripts, and how it stops.
 */
#include <arpa/inet.h>
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "tests/peers/ScriptedServer.h"

namespace vintrel::testing {
namespace {

using namespace std::chrono_literals;

// A plain socket client, so the bytes on the wire are exactly the test's.
class RawClient {
 public:
  explicit RawClient(int port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    // A failed connect is only recorded here; each test checks connected() before relying on the
    // socket.
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    // A 5-second receive timeout makes recv fail instead of blocking, so readAll returns even when
    // the server never closes.
    timeval tv{5, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  }
  ~RawClient() { ::close(fd_); }
  bool connected() const { return connected_; }
  void send(const std::string& s) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error instead of SIGPIPE. A short write
    // also fails the assertion, which returns only from send.
    ASSERT_EQ(::send(fd_, s.data(), s.size(), MSG_NOSIGNAL), static_cast<long>(s.size()));
  }
  // Everything until the server closes.
  std::string readAll() {
    std::string out;
    char buf[4096];
    // The loop ends on an orderly close (0) or on any error, including a reset or the receive
    // timeout.
    long n;
    while ((n = ::recv(fd_, buf, sizeof buf, 0)) > 0) out.append(buf, static_cast<size_t>(n));
    return out;
  }

 private:
  int fd_;
  bool connected_ = false;
};

// libcurl callback. Returning the full size * n tells curl every byte was taken; any other count
// aborts the transfer.
size_t Collect(char* data, size_t size, size_t n, void* out) {
  static_cast<std::string*>(out)->append(data, size * n);
  return size * n;
}

// Fetches `url` with plain libcurl (peer verification off); returns the curl code.
CURLcode Fetch(const std::string& url, std::string& headers, std::string& body) {
  CURL* curl = curl_easy_init();
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  // The server presents a self-signed certificate, so both peer and host checks are off.
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 0L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 0L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 5000L);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, Collect);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &headers);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  CURLcode rc = curl_easy_perform(curl);
  curl_easy_cleanup(curl);
  return rc;
}

// Repeated set-cookie lines and lowercase names show the header bytes arrive exactly as scripted.
const std::string kAnswer =
    "HTTP/1.1 200 OK\r\ncontent-length: 5\r\nset-cookie: a=1\r\nset-cookie: b=2\r\n\r\nhello";

TEST(ScriptedServerTest, RecordsTheRequestAndAnswersByteForByteOverPlainAndTls) {
  for (bool tls : {false, true}) {
    SCOPED_TRACE(tls ? "tls" : "plain");
    ScriptedServer server({Answer(kAnswer)}, tls);
    ASSERT_TRUE(server.ok());
    std::string headers, body;
    ASSERT_EQ(Fetch(server.url("/p?q=1"), headers, body), CURLE_OK);
    // Dropping the 5-byte body "hello" leaves the status line, the headers and the blank line,
    // which is everything the header callback saw.
    EXPECT_EQ(headers, kAnswer.substr(0, kAnswer.size() - 5));
    EXPECT_EQ(body, "hello");
    // rfind with position 0 is a starts-with test. The Host port changes on every run, so only the
    // prefix is compared.
    EXPECT_EQ(server.received().rfind("GET /p?q=1 HTTP/1.1\r\nHost: 127.0.0.1:", 0), 0u);
    EXPECT_EQ(server.connectionCount(), 1u);
  }
}

TEST(ScriptedServerTest, AnswersOnlyAfterTheWholeRequestBody) {
  struct Case {
    const char* name;
    std::string head;
    std::string body;
  };
  const Case cases[] = {
      {"content-length", "POST / HTTP/1.1\r\nContent-Length: 10\r\n\r\n", "0123456789"},
      {"chunked", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n",
       "3\r\nabc\r\n4\r\ndefg\r\n0\r\nX-Trailer: 1\r\n\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedServer server({Answer("HTTP/1.1 204 No Content\r\n\r\n")});
    RawClient client(server.port());
    ASSERT_TRUE(client.connected());
    // The head goes out with only 5 body bytes: "01234" of the 10 declared, or "3\r\na" in the
    // middle of the first chunk.
    client.send(c.head + c.body.substr(0, 5));
    // The pause gives a server that answered too early time to do so before the check.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(server.waitForFinished(1, 0ms), false) << "answered before the body was complete";
    client.send(c.body.substr(5));
    EXPECT_EQ(client.readAll(), "HTTP/1.1 204 No Content\r\n\r\n");
    // The recorded request includes the last chunk and the trailer.
    EXPECT_EQ(server.received(), c.head + c.body);
  }
}

TEST(ScriptedServerTest, ConnectionsFollowTheScriptsInOrderAndTheLastRepeats) {
  ScriptedServer server({Answer("first"), Answer("second")});
  // Two scripts and three connections: the third connection reuses the last script.
  for (const char* expected : {"first", "second", "second"}) {
    RawClient client(server.port());
    client.send("GET / HTTP/1.1\r\n\r\n");
    EXPECT_EQ(client.readAll(), expected);
  }
  EXPECT_EQ(server.connectionCount(), 3u);
  std::string three;
  for (int i = 0; i < 3; ++i) three += "GET / HTTP/1.1\r\n\r\n";
  // receivedAll joins the requests of all three connections in order.
  EXPECT_EQ(server.receivedAll(), three);
}

TEST(ScriptedServerTest, SendsInPiecesWithPausesThenCutsOrResets) {
  ScriptedServer server({{ScriptStep::Receive(), ScriptStep::Send("ab"), ScriptStep::Sleep(50ms),
                          ScriptStep::Send("cd"), ScriptStep::Close()}});
  RawClient client(server.port());
  client.send("GET / HTTP/1.1\r\n\r\n");
  EXPECT_EQ(client.readAll(), "abcd");

  ScriptedServer resetting({{ScriptStep::Receive(), ScriptStep::Send("xy"), ScriptStep::Reset()}});
  RawClient second(resetting.port());
  second.send("GET / HTTP/1.1\r\n\r\n");
  std::string got = second.readAll();
  // After a reset, recv may report the error before delivering "xy", so an empty read is accepted
  // too.
  EXPECT_TRUE(got == "xy" || got.empty()) << got;
}

TEST(ScriptedServerTest, StopEndsAHangingConnectionPromptly) {
  for (bool tls : {false, true}) {
    SCOPED_TRACE(tls ? "tls" : "plain");
    auto server = std::make_unique<ScriptedServer>(
        std::vector<Script>{{ScriptStep::Receive(), ScriptStep::Hang()}}, tls);
    RawClient client(server->port());  // for TLS it never even says hello
    client.send("GET / HTTP/1.1\r\n\r\n");
    auto start = std::chrono::steady_clock::now();
    // Destroying the server while its connection hangs must finish in well under 2 seconds.
    server.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  }
}

}  // namespace
}  // namespace vintrel::testing
