// One download in a process of its own, so its peak memory can be read from outside:
//   vintrel_http_bigbody_probe httprequest|curl URL EXPECTED_SIZE
// Exits 0 when the body (and, for httprequest, its text) came whole.

#include <curl/curl.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "http/HttpRequest.h"

namespace {

std::size_t Append(char* data, std::size_t size, std::size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

bool ViaCurl(const std::string& url, std::size_t expected) {
  std::string body;
  CURL* curl = curl_easy_init();
  if (!curl) return false;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Append);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  const CURLcode result = curl_easy_perform(curl);
  curl_easy_cleanup(curl);
  return result == CURLE_OK && body.size() == expected;
}

bool ViaHttpRequest(const std::string& url, std::size_t expected) {
  vintrel::HttpRequestOptions options;
  options.url = url;
  vintrel::HttpResponse response;
  const vintrel::Text text = vintrel::HttpRequest(options, response);
  return response.responseBody.size() == expected && text.size() == expected;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  const std::string mode = argv[1];
  const std::size_t expected = std::strtoull(argv[3], nullptr, 10);
  curl_global_init(CURL_GLOBAL_DEFAULT);
  const bool ok = mode == "curl" ? ViaCurl(argv[2], expected) : ViaHttpRequest(argv[2], expected);
  curl_global_cleanup();
  return ok ? 0 : 1;
}
