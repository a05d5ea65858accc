// Whole exchanges over a transport that replays fuzzed answer bytes: the header section up to the
// first empty line, the body after it. The body must arrive intact (or cut where the connection
// dropped), and the text returned must be its bytes unless a meta tag names another charset.
#include <algorithm>
#include <cctype>

#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzInput.h"
#include "fuzz/ReplayTransport.h"
#include "http/HttpRequest.h"
#include "text/CodePage.h"

using vintrel::ByteData;
using vintrel::Text;

namespace {

constexpr std::size_t kPieceSizes[] = {4096, 1, 7, 1 << 20};

// Header bytes as the transport reports them: read as code page 936 text, or taken as UTF-16
// units as they are (lone surrogates, odd lengths and all).
ByteData HeaderUnits(const Text& section, bool rawUnits) {
  if (!rawUnits) return vintrel::AnsiToUtf16(section);
  ByteData units(section.begin(), section.end());
  if (units.size() % 2 != 0) units.push_back(0);
  units.push_back(0);
  units.push_back(0);
  return units;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const vintrel::fuzz::FuzzInput input(data, size, 1);
  const Text& answer = input.fields[0];
  const std::size_t split = answer.find("\r\n\r\n");
  const Text section = split == Text::npos ? answer : answer.substr(0, split + 4);
  const Text bodyBytes = split == Text::npos ? Text() : answer.substr(split + 4);

  vintrel::fuzz::ReplayScript script;
  script.rawHeaders = HeaderUnits(section, input.flag(0));
  script.body.assign(bodyBytes.begin(), bodyBytes.end());
  script.pieceSize = kPieceSizes[(input.flags >> 1) & 3];
  const bool drops = input.flag(3) && !script.body.empty();
  if (drops) script.failAfter = script.body.size() / 2;

  vintrel::HttpRequestOptions options;
  options.url = "http://replay.test/";
  options.cookies = input.flag(4) ? Text("sid=1; lang=zh") : Text();
  options.updateCookies = input.flag(5);
  options.normalizeHeaders = input.flag(6);
  options.noRedirect = input.flag(7);
  int pumps = 0;
  options.processPendingMessages = [&pumps] { ++pumps; };

  vintrel::HttpResponse response;
  const Text result = vintrel::HttpRequest(
      options, response, [&script] { return vintrel::fuzz::MakeReplayTransport(script); });
  FUZZ_CHECK(script.transportsMade == 1);

  const ByteData& body = response.responseBody;
  FUZZ_CHECK(body.size() <= script.body.size());
  FUZZ_CHECK(std::equal(body.begin(), body.end(), script.body.begin()));
  if (!drops) FUZZ_CHECK(body == script.body);
  FUZZ_CHECK(response.responseHeaders == vintrel::Utf16ToAnsi(script.rawHeaders));

  // Any "charset" in the first bytes, on a character boundary or not, may be a meta tag's.
  Text head = Text(body.begin(), body.end()).substr(0, 1024);
  for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (head.find("charset") == Text::npos) {
    const Text expected(body.begin(), body.end());
    FUZZ_CHECK(result == expected.substr(0, expected.find('\0')));
  }
  return 0;
}
