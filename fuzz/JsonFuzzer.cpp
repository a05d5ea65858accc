// JSON documents fed hostile text, then queried on what they hold. Evaluations run under a short
// deadline so a script that loops fails quickly instead of counting as a hang.
#include <chrono>
#include <memory>

#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzInput.h"
#include "json/JsonDocument.h"

using vintrel::JsonDocument;
using vintrel::ScriptHost;
using vintrel::Text;
using vintrel::TextList;

namespace {

std::shared_ptr<ScriptHost> ShortLivedHost(const Text& progId) {
  std::shared_ptr<ScriptHost> host = ScriptHost::create(progId);
  if (host) {
    host->setTimeLimit(std::chrono::milliseconds(200));
    host->setMemoryLimit(std::size_t{64} << 20);
  }
  return host;
}

bool IsContainerText(const Text& text) {
  return !text.empty() && (text[0] == '{' || text[0] == '[');
}

void Query(JsonDocument& doc, const Text& path) {
  const int type = doc.typeOf(path);
  FUZZ_CHECK(type >= -1 && type <= 6 && type != 3);
  Text resolved = path;
  doc.resolvePath(resolved);
  doc.exists(path);
  doc.getText(path);
  doc.getText(path, true);
  doc.getJson(path);
  doc.getNumber(path);
  const int count = doc.getCount(path);
  FUZZ_CHECK(count >= 0);
  TextList list;
  FUZZ_CHECK(doc.getMemberNames(list, path) == static_cast<int>(list.size()));
  FUZZ_CHECK(doc.getLeafValues(list, path, true) == static_cast<int>(list.size()));
  doc.getElementText(0, path);
  doc.getElementText(count, path, true);
  if (std::unique_ptr<JsonDocument> sub = doc.getSubDocument(path)) sub->serialize();
  if (std::unique_ptr<JsonDocument> element = doc.getElementDocument(0, path)) element->serialize();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const vintrel::fuzz::FuzzInput input(data, size, 2);
  const Text& text = input.fields[0];
  const Text& path = input.fields[1];

  JsonDocument doc(ShortLivedHost);
  if (!doc.parse(text, input.flag(0))) {
    Query(doc, path);
    return 0;
  }
  const Text serialized = doc.serialize();
  TextList names;
  doc.getMemberNames(names, "");
  // A value whose getters loop makes every query wait out the deadline; stop asking early then.
  const auto began = std::chrono::steady_clock::now();
  const auto inTime = [&] {
    return std::chrono::steady_clock::now() - began < std::chrono::seconds(2);
  };
  Query(doc, "");
  if (inTime()) Query(doc, path);
  for (std::size_t i = 0; i < names.size() && i < 4 && inTime(); ++i) Query(doc, names[i]);

  // A container written out reads back as the same value.
  if (IsContainerText(serialized)) {
    JsonDocument again(ShortLivedHost);
    FUZZ_CHECK(again.parse(serialized));
    FUZZ_CHECK(again.serialize() == serialized);
  }
  return 0;
}
