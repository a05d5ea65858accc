/*
 * Builds a catalogue search answer as UTF-8 JSON by formatting each hit into a stack buffer with
 * snprintf and appending it, then closing the list with a total equal to `hits`; zero or negative
 * `hits` gives an empty list.
 */
#include "bench/json/CatalogueAnswer.h"

#include <cstdio>

namespace vintrel::bench {
namespace {

const char* const kNames[] = {"搜索工具", "下载管理器", "压缩软件", "输入法",   "播放器",
                              "浏览器",   "杀毒软件",   "办公套件", "看图工具", "录屏大师"};

}  // namespace

std::string CatalogueAnswer(int hits) {
  std::string out = R"({"errno":0,"errmsg":"","data":{"list":[)";
  char buffer[512];
  for (int i = 0; i < hits; ++i) {
    // The values are derived from the index: hit 12 gives size "13.2MB", version "4.12.12" and
    // softid 100012.
    std::snprintf(buffer, sizeof buffer,
                  R"(%s{"softname":"%s %d 版","soft_download":)"
                  R"("https://dl.example.com/soft/%d/setup_%d.exe","size":"%d.%dMB",)"
                  R"("version":"%d.%d.%d","softid":%d})",
                  i == 0 ? "" : ",", kNames[i % 10], i, i, i, i % 97 + 1, i % 10, i % 9 + 1, i % 13,
                  i % 101, 100000 + i);
    out += buffer;
  }
  std::snprintf(buffer, sizeof buffer, R"(],"total":%d}})", hits);
  out += buffer;
  return out;
}

}  // namespace vintrel::bench
