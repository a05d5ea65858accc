/*
 * Tests how a JsonDocument is created, parsed, copied and destroyed, including across threads. It
 * also covers a document whose script host cannot be made, and answers written to hang, exhaust
 * memory or recurse. A document keeps its value in a script engine got from a factory at
 * construction. Copies share that engine until one of them parses, after which their engines
 * differ. Parsing runs the answer as script, so the hostile cases check that limits on the engine
 * end a bad parse in time and that the same document then reads a normal answer.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

#include "json/JsonDocument.h"
#include "tests/common/Gbk.h"

namespace vintrel {
namespace {

using namespace std::chrono_literals;
using testing::Gbk;
using testing::Utf8;

// A minimal catalogue answer with one hit in data.list, used as the normal answer a document must
// still read after a failure.
const Text kOneHit =
    R"({"errno":0,"errmsg":"","data":{"list":[{"softname":"A","soft_download":"u","size":"1",)"
    R"("version":"2"}],"total":1}})";

TEST(JsonDocumentStart, RootIsAnEmptyObject) {
  JsonDocument doc;
  // getEngine is tested as a boolean. A fresh document has an engine, and its root, addressed by
  // the empty path, is an empty object.
  EXPECT_TRUE(doc.getEngine());
  EXPECT_EQ(doc.serialize(), "{}");
  EXPECT_EQ(doc.typeOf(""), kJsonObject);
  EXPECT_EQ(doc.getCount(""), 0);
  EXPECT_TRUE(doc.exists(""));
}

// Each row parses in one of the two forms and checks both the result and what serialize then
// gives. Null, undefined and empty text count as failures even though null still serializes. The
// non-direct form evaluates a string result a second time, while direct reads it once.
TEST(JsonDocumentParse, BothForms) {
  struct Case {
    const char* text;
    bool direct;
    bool result;
    const char* serialized;
  } cases[] = {
      {"", false, false, ""},  // eval() gives undefined
      {"", true, false, "null"},
      {"null", false, false, "null"},
      {"null", true, false, "null"},
      {"undefined", true, false, ""},
      {"[]", false, true, "[]"},
      {"[]", true, true, "[]"},
      {R"({"a":[1,{"b":"c"}],"d":null})", false, true, R"({"a":[1,{"b":"c"}],"d":null})"},
      {R"({"a":[1,{"b":"c"}],"d":null})", true, true, R"({"a":[1,{"b":"c"}],"d":null})"},
      {"'1+2'", false, true, "3"},  // a quoted text is evaluated a second time
      {"'1+2'", true, true, "\"1+2\""},
      {R"({"a":1)", false, false, "null"},
      {R"({"a":1)", true, false, "null"},
      {"42", false, true, "42"},
      // Texts the JSON reader refuses still run as script.
      {"{'a':1}", false, true, R"({"a":1})"},
      {"[1,]", true, true, "[1]"},
      {"{\"a\":\"x\ty\"}", false, true, R"({"a":"x\ty"})"},
      {"[0x10, .5]", false, true, "[16,0.5]"},
      {R"({"a":1}/* note */)", true, true, R"({"a":1})"},
      {" [1] ; 2", true, true, "[1]"},
      // "__proto__" stays an own member either way.
      {R"({"__proto__":{"z":1}})", false, true, R"({"__proto__":{"z":1}})"},
  };
  // One document is reused for every row, so each row also shows that a parse replaces whatever
  // the previous one left, failed or not.
  JsonDocument doc;
  for (const Case& c : cases) {
    EXPECT_EQ(doc.parse(c.text, c.direct), c.result) << c.text << " direct " << c.direct;
    EXPECT_EQ(doc.serialize(), c.serialized) << c.text << " direct " << c.direct;
  }
  // "__proto__" is an own member here, so "z" is not reachable from the root as an inherited
  // member.
  ASSERT_TRUE(doc.parse(R"({"__proto__":{"z":1}})"));
  EXPECT_EQ(doc.getText("z"), "");
  // An empty array root has count 0 and array type, unlike the fresh object root.
  ASSERT_TRUE(doc.parse("[]"));
  EXPECT_EQ(doc.getCount(""), 0);
  EXPECT_EQ(doc.typeOf(""), kJsonArray);
}

TEST(JsonDocumentParse, FailedParseLeavesNothingReadableUntilTheNextOne) {
  JsonDocument doc;
  ASSERT_TRUE(doc.parse(kOneHit));
  // After a failed parse the root is null, so reads of the earlier answer give nothing.
  EXPECT_FALSE(doc.parse("{broken"));
  EXPECT_EQ(doc.getCount("data.list"), 0);
  EXPECT_EQ(doc.getText("data.list[0].softname"), "");
  // A path that fails to resolve gets "da." put in front, and with a null root even "da" itself
  // fails, so it ends up as "da.da".
  Text path = "da";
  EXPECT_FALSE(doc.resolvePath(path));  // the root is null
  EXPECT_EQ(path, "da.da");
  // clear succeeds even after a failed parse and brings back the empty object root.
  ASSERT_TRUE(doc.clear());
  EXPECT_EQ(doc.serialize(), "{}");
}

TEST(JsonDocumentParse, ChineseAnswer) {
  JsonDocument doc;
  // The document holds narrow text, so the helpers convert to and from UTF-8 to let the
  // expectations be written plainly.
  ASSERT_TRUE(doc.parse(Gbk(R"({"data":{"list":[{"softname":"搜索工具"}]}})")));
  EXPECT_EQ(Utf8(doc.getText("data.list[0].softname")), "搜索工具");
  EXPECT_EQ(Utf8(doc.serialize()), R"({"data":{"list":[{"softname":"搜索工具"}]}})");
}

TEST(JsonDocumentCopy, SharesTheEngineUntilOneParses) {
  JsonDocument doc;
  // copy returns an owning pointer to a second document on the same engine, so a write through it
  // shows in the original.
  auto before = doc.copy();  // copy of the fresh document
  ASSERT_TRUE(before->setValue("a", "1"));
  EXPECT_EQ(doc.getText("a"), "1");
  EXPECT_EQ(before->getEngine(), doc.getEngine());

  // Parsing gives doc a different engine; the copy keeps the old one and its old value.
  ASSERT_TRUE(doc.parse(R"({"b":2})"));
  EXPECT_EQ(before->getText("a"), "1");  // old engine, old value
  EXPECT_EQ(before->getText("b"), "");
  EXPECT_EQ(doc.getText("a"), "");
  EXPECT_NE(before->getEngine(), doc.getEngine());

  auto after = doc.copy();
  EXPECT_EQ(after->getText("b"), "2");
  // A parse in the copy moves only the copy, so doc keeps "b" and never sees "c".
  ASSERT_TRUE(after->parse(R"({"c":3})"));
  EXPECT_EQ(doc.getText("b"), "2");
  EXPECT_EQ(doc.getText("c"), "");

  auto survivor = doc.copy();
  // destroy leaves doc with no engine, but the copy still reads the engine it shared.
  doc.destroy();
  EXPECT_EQ(survivor->getText("b"), "2");
  EXPECT_FALSE(doc.getEngine());
  EXPECT_EQ(doc.getText("b"), "");
}

TEST(JsonDocumentWithoutEngine, EveryOperationFails) {
  // The factory counts its calls and always returns a null host, so the document never has an
  // engine.
  std::atomic<int> attempts{0};
  JsonDocument doc([&attempts](const Text&) {
    ++attempts;
    return std::shared_ptr<ScriptHost>();
  });
  // The factory is asked once, at construction.
  EXPECT_EQ(attempts, 1);
  EXPECT_FALSE(doc.getEngine());
  EXPECT_FALSE(doc.parse(kOneHit));
  EXPECT_FALSE(doc.parse(kOneHit, true));
  EXPECT_EQ(attempts, 1);  // parse makes no new attempt
  EXPECT_FALSE(doc.clear());
  // Without an engine every call fails in its own way: booleans are false, texts empty, counts and
  // numbers zero and the type unknown. Out-parameter lists are emptied rather than left stale.
  EXPECT_EQ(doc.serialize(), "");
  EXPECT_FALSE(doc.setValue("a", "b"));
  EXPECT_FALSE(doc.setValue("a", "{}", true));
  EXPECT_FALSE(doc.setJson("a", "1"));
  Text path = "x";
  EXPECT_FALSE(doc.resolvePath(path));
  // resolvePath still rewrites its argument even though nothing could be resolved.
  EXPECT_EQ(path, "da.x");
  EXPECT_FALSE(doc.exists(""));
  EXPECT_EQ(doc.typeOf(""), kJsonUnknown);
  EXPECT_EQ(doc.getText(""), "");
  TextList list{"stale"};
  EXPECT_EQ(doc.getMemberNames(list, ""), 0);
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(doc.getCount("data.list"), 0);
  EXPECT_FALSE(doc.addToArray("v", "a"));
  EXPECT_EQ(doc.getElementText(0, ""), "");
  EXPECT_FALSE(doc.setElement(0, "a", "v"));
  EXPECT_FALSE(doc.removeElement(0, "a"));
  EXPECT_FALSE(doc.remove("a"));
  EXPECT_FALSE(doc.setNumber("a", 1));
  EXPECT_EQ(doc.getNumber(""), 0);
  EXPECT_EQ(doc.getJson(""), "");
  list = {"stale"};
  EXPECT_EQ(doc.getLeafValues(list, "", true), 0);
  EXPECT_TRUE(list.empty());
  // Sub-documents and copies are still returned non-null, but they hold nothing and cannot parse.
  std::unique_ptr<JsonDocument> made[] = {doc.getSubDocument(""), doc.getElementDocument(0, "")};
  for (const auto& sub : made) {
    ASSERT_TRUE(sub);
    EXPECT_FALSE(sub->exists(""));
    EXPECT_EQ(sub->serialize(), "");
  }
  auto copy = doc.copy();
  ASSERT_TRUE(copy);
  EXPECT_FALSE(copy->parse("[]"));
}

// Engines that give up after one second, so hostile answers fail fast.
std::shared_ptr<ScriptHost> ShortLivedHost(const Text& progId) {
  // Limits are set only when creation succeeded; a null host is passed back as it is.
  auto host = ScriptHost::create(progId);
  if (host) {
    host->setTimeLimit(1s);
    // 64u << 20 is 64 MiB.
    host->setMemoryLimit(64u << 20);
  }
  return host;
}

// One hostile case: a name used as the test-name suffix, the answer text, and which parse form to
// use.
struct HostileAnswer {
  const char* name;
  std::string text;
  bool direct;
};

class JsonDocumentHostile : public ::testing::TestWithParam<HostileAnswer> {};

TEST_P(JsonDocumentHostile, ParseFailsInTimeAndTheDocumentParsesTheNextAnswer) {
  JsonDocument doc(ShortLivedHost);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(doc.parse(GetParam().text, GetParam().direct));
  // A hang would be minutes; the margin covers one uninterruptible regexp run in slow builds.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s + 5s);
  // The failed parse leaves nothing readable, and the lines after it check that the document
  // recovers for a normal answer.
  EXPECT_EQ(doc.getCount("data.list"), 0);
  ASSERT_TRUE(doc.parse(kOneHit));
  EXPECT_EQ(doc.getCount("data.list"), 1);
  EXPECT_EQ(doc.getText("data.list[0].softname"), "A");
}

// A nested quantifier tested on forty 'a's followed by '!'. It can never match, so a backtracking
// engine tries an exponential number of ways to split the run.
const std::string kEvilRegexp = "/^(a+)+$/.test('" + std::string(40, 'a') + "!')";

INSTANTIATE_TEST_SUITE_P(
    Answers, JsonDocumentHostile,
    ::testing::Values(
        // A quoted answer is evaluated a second time, so its content runs.
        HostileAnswer{"QuotedEndlessLoop", "'while(1){}'", false},
        HostileAnswer{"EndlessLoop", "(function () { while (1) {} })()", true},
        HostileAnswer{"LoopInTryFinally",
                      "(function () { for (;;) { try { while (1) {} } finally { continue; } } })()",
                      false},
        HostileAnswer{"MemoryBomb", "(function () { var a = 'x'; for (;;) a += a; })()", false},
        HostileAnswer{"HoardingBomb",
                      "(function () { var k = []; for (;;) { try { k.push(new Array(1e5).join('"
                      "x') + k.length) } catch (e) {} } })()",
                      true},
        HostileAnswer{"CatastrophicRegexp", kEvilRegexp, false},
        HostileAnswer{"RepeatedCatastrophicRegexp",
                      "(function () { for (;;) { try { " + kEvilRegexp + " } catch (e) {} } })()",
                      false},
        HostileAnswer{"DeepRecursion", "(function f() { return f() + 1 })()", false},
        HostileAnswer{"RecursionThatCatches", "(function r() { try { r() } catch (e) { r() } })()",
                      true},
        HostileAnswer{"DeepNesting", std::string(100000, '[') + std::string(100000, ']'), false},
        HostileAnswer{"DeepJsonParse", "JSON.parse('" + std::string(100000, '[') + "')", false}),
    [](const ::testing::TestParamInfo<HostileAnswer>& info) { return info.param.name; });

// The script collects which of the listed global names exist on the global object. An empty result
// array shows that parsed text sees none of these host functions.
TEST(JsonDocumentHostile, AScriptLooksForHostObjectsAndFindsNone) {
  JsonDocument doc;
  ASSERT_TRUE(
      doc.parse("(function () { var found = []; var g = (function () { return this })();"
                " var names = ['Duktape', 'print', 'alert', 'require', 'console', 'ActiveXObject',"
                " 'WScript', 'XMLHttpRequest', 'process', 'setTimeout', 'load', 'readFile'];"
                " for (var i = 0; i < names.length; i++) if (typeof g[names[i]] != 'undefined')"
                " found.push(names[i]); return found })()",
                true));
  EXPECT_EQ(doc.getCount(""), 0) << doc.serialize();
}

TEST(JsonDocumentThreads, CreatedParsedAndDestroyedOnThreeThreads) {
  std::unique_ptr<JsonDocument> doc;
  // Creation, parsing and destruction each happen on their own thread, and a read on the main
  // thread in between must work as well.
  std::thread([&doc] { doc = std::make_unique<JsonDocument>(); }).join();
  std::thread([&doc] {
    ASSERT_TRUE(doc->parse(kOneHit));
    EXPECT_EQ(doc->getCount("data.list"), 1);
    EXPECT_EQ(doc->getText("data.list[0].version"), "2");
  }).join();
  EXPECT_EQ(doc->getText("data.list[0].size"), "1");
  std::thread([&doc] { doc.reset(); }).join();
  EXPECT_FALSE(doc);
}

TEST(JsonDocumentThreads, AParseOnAWorkerCanBeInterrupted) {
  std::mutex mutex;
  std::shared_ptr<ScriptHost> latest;
  // The factory records each host it makes under the mutex, so the main thread can interrupt
  // whichever host the parse uses. The 60-second limit is far beyond the 10 s the test allows, so
  // only an interrupt can end the loop in time.
  auto factory = [&](const Text& progId) {
    auto host = ScriptHost::create(progId);
    host->setTimeLimit(60s);
    std::lock_guard lock(mutex);
    latest = host;
    return host;
  };
  JsonDocument doc(factory);
  std::atomic<bool> done{false};
  bool parsed = true;
  const auto start = std::chrono::steady_clock::now();
  std::thread worker([&] {
    parsed = doc.parse("'while(1){}'");
    done = true;
  });
  // Interrupts again every 20 ms until the worker reports done, so the test does not depend on
  // when the parse starts running script.
  while (!done) {
    std::this_thread::sleep_for(20ms);
    std::lock_guard lock(mutex);
    latest->interrupt();
  }
  worker.join();
  EXPECT_FALSE(parsed);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  // An interrupted parse leaves the document able to parse again.
  EXPECT_TRUE(doc.parse(kOneHit));
}

}  // namespace
}  // namespace vintrel
