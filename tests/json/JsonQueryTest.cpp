/*
 * Tests the reading side of JsonDocument against one catalogue answer holding three hits and
 * members of each JSON kind. A query first resolves its path: a failing path gets "da." put in
 * front, while one that already resolves from the root name or from a global name is kept as
 * written. Reads through a path that does not resolve give empty text, zero or an empty list. The
 * tests cover this rewriting, text and JSON reads, type codes, counts, member names, element
 * reads, numbers, leaf values, and documents made from parts of the answer.
 */
#include <gtest/gtest.h>

#include <limits>

#include "json/JsonDocument.h"
#include "tests/common/Gbk.h"

namespace vintrel {
namespace {

using testing::Gbk;
using testing::Utf8;

// A catalogue answer with three hits and members of every kind.
Text Answer() {
  // The first hit's name is Chinese and "bs" holds U+2400, so the answer is converted to the
  // narrow encoding the document reads.
  return Gbk(
      R"({"errno":0,"errmsg":"","data":{"list":[)"
      R"({"softname":"中文软件","soft_download":"https://dl.example/a.exe","size":"1.2MB","version":"1.0"},)"
      R"({"softname":"Second","soft_download":"https://dl.example/b.exe","size":"3MB","version":"2.5"},)"
      R"({"softname":"Third","soft_download":"","size":"","version":"0"}],"total":3},)"
      R"("num":1.5,"arr":[1,2],"nul":null,"flag":true,"txt":"abc","numtxt":"12","empty":"",)"
      R"("obj":{"b":1,"a":2},"texts":["one"],"numbers":[7],"bs":"x\u2400y"})");
}

class JsonQuery : public ::testing::Test {
 protected:
  // The answer is parsed in the non-direct form before each test.
  void SetUp() override { ASSERT_TRUE(doc.parse(Answer())); }
  JsonDocument doc;
};

TEST_F(JsonQuery, ResolvePathRewritesToFullPaths) {
  struct Case {
    const char* path;
    const char* full;
    bool result;
  } cases[] = {
      {"", "da", true},
      {"[\"data\"]", "da[\"data\"]", true},
      {"data.list", "da.data.list", true},
      {"data.list[0].softname", "da.data.list[0].softname", true},
      {"da", "da", true},
      {"da.data", "da.data", true},
      {"da[\"num\"]", "da[\"num\"]", true},
      {"da.missing", "da.da.missing", false},  // the name goes in front twice
      {"missing", "da.missing", false},
      {"nul", "da.nul", false},
      {"missing.deeper", "da.missing.deeper", false},
  };
  // A path starting with "da" keeps it when it resolves, while any failing path gets "da." in
  // front, even one that already had it. exists agrees with the result, so a null member counts as
  // absent.
  for (const Case& c : cases) {
    Text path = c.path;
    EXPECT_EQ(doc.resolvePath(path), c.result) << c.path;
    EXPECT_EQ(path, c.full) << c.path;
    EXPECT_EQ(doc.exists(c.path), c.result) << c.path;
  }
}

TEST_F(JsonQuery, PathsStartingWithAGlobalNameStayAsTheyAre) {
  // addCode runs script in the document's engine, here defining globals, one of which has the same
  // name as the root member "data".
  doc.getEngine()->addCode("var data = {list: 'global'}, dat = null");
  // A path whose first name resolves as a global is left as written and reads the global. If it
  // does not resolve, it is prefixed like any other path.
  struct Case {
    const char* path;
    const char* full;
    bool result;
  } cases[] = {
      {"data.list", "data.list", true},           {"data", "data", true},
      {"data.missing", "da.data.missing", false}, {"dat", "da.dat", false},
      {"datum = 1", "datum = 1", true},  // an assignment, not a read: it runs as written
  };
  for (const Case& c : cases) {
    Text path = c.path;
    EXPECT_EQ(doc.resolvePath(path), c.result) << c.path;
    EXPECT_EQ(path, c.full) << c.path;
  }
  EXPECT_EQ(doc.getText("data.list"), "global");
  EXPECT_EQ(doc.getText("datum"), "true");  // the global the assignment made
}

TEST_F(JsonQuery, GetTextInBothForms) {
  struct Case {
    const char* path;
    const char* text;
    const char* json;
  } cases[] = {
      {"missing", "", ""},
      {"nul", "", "null"},
      {"missing.deeper", "", ""},
      {"num", "1.5", "1.5"},
      {"arr", "1,2", "[1,2]"},
      {"obj", "[object Object]", "{\"b\":1,\"a\":2}"},
      {"flag", "true", "true"},
      {"txt", "abc", "\"abc\""},
      {"empty", "", "\"\""},
      {"data.total", "3", "3"},
      {"data.list[1].version", "2.5", "\"2.5\""},
      {"bs", "x\\y", "\"x\\y\""},  // U+2400 in loaded data reads as a backslash
  };
  // Without the flag, getText gives the script's string form of a value, so an array reads "1,2".
  // With the flag it gives the same JSON form as getJson. A missing member is empty in both forms,
  // but null is empty as text and "null" as JSON.
  for (const Case& c : cases) {
    EXPECT_EQ(doc.getText(c.path), c.text) << c.path;
    EXPECT_EQ(doc.getText(c.path, true), c.json) << c.path;
    EXPECT_EQ(doc.getJson(c.path), c.json) << c.path;
  }
}

TEST_F(JsonQuery, ReadsTheHitsAsTheListFillingDoes) {
  // Reads the four members of a hit by index, as a list filling would; an index past the last hit
  // reads empty.
  ASSERT_EQ(doc.getCount("data.list"), 3);
  EXPECT_EQ(Utf8(doc.getText("data.list[0].softname")), "中文软件");
  EXPECT_EQ(doc.getText("data.list[0].soft_download"), "https://dl.example/a.exe");
  EXPECT_EQ(doc.getText("data.list[0].size"), "1.2MB");
  EXPECT_EQ(doc.getText("data.list[0].version"), "1.0");
  EXPECT_EQ(doc.getText("data.list[2].soft_download"), "");
  EXPECT_EQ(doc.getText("data.list[3].softname"), "");
}

TEST_F(JsonQuery, TypeCodes) {
  struct Case {
    const char* path;
    int type;
  } cases[] = {
      {"", kJsonObject},    {"missing", kJsonNull},    {"missing.deeper", kJsonUnknown},
      {"nul", kJsonNull},   {"flag", kJsonBoolean},    {"num", kJsonNumber},
      {"obj", kJsonObject}, {"arr", kJsonArray},       {"txt", kJsonText},
      {"empty", kJsonText}, {"data.list", kJsonArray}, {"da.missing", kJsonUnknown},
  };
  // A missing member under an existing object has null type, but one under a missing parent is
  // unknown, and so is a function value.
  for (const Case& c : cases) EXPECT_EQ(doc.typeOf(c.path), c.type) << c.path;
  ASSERT_TRUE(doc.setJson("fn", "(function () {})"));
  EXPECT_EQ(doc.typeOf("fn"), kJsonUnknown);
}

TEST_F(JsonQuery, CountsOnlyArrays) {
  struct Case {
    const char* path;
    int count;
  } cases[] = {
      {"data.list", 3}, {"arr", 2}, {"obj", 0}, {"txt", 0},
      {"missing", 0},   {"nul", 0}, {"", 0},    {"missing.deeper", 0},
  };
  // Only arrays give a non-zero count; objects, text, null, the root object and missing paths give
  // 0.
  for (const Case& c : cases) EXPECT_EQ(doc.getCount(c.path), c.count) << c.path;
}

TEST_F(JsonQuery, CountBeyondIntIsClampedNotWrapped) {
  // An array of length 4294967295 is longer than int can hold, and the count is clamped to the int
  // maximum instead of wrapping.
  ASSERT_TRUE(doc.setJson("huge", "new Array(4294967295)"));
  EXPECT_EQ(doc.getCount("huge"), std::numeric_limits<int>::max());
  // Redefining get__count in the engine changes what getCount returns, and a negative result is
  // clamped to 0.
  doc.getEngine()->addCode("get__count = function () { return -7 }");
  EXPECT_EQ(doc.getCount("arr"), 0);
}

TEST_F(JsonQuery, MemberNamesOfObjectsOnly) {
  TextList names{"stale"};
  // Names come in the order written and replace the list's contents; non-objects and missing paths
  // give 0 and an empty list.
  EXPECT_EQ(doc.getMemberNames(names, "obj"), 2);
  EXPECT_EQ(names, (TextList{"b", "a"}));  // as written, b first
  for (const char* path : {"arr", "txt", "missing", "missing.deeper"}) {
    names = {"stale"};
    EXPECT_EQ(doc.getMemberNames(names, path), 0) << path;
    EXPECT_TRUE(names.empty()) << path;
  }
  EXPECT_EQ(doc.getMemberNames(names, "data"), 2);
  EXPECT_EQ(names, (TextList{"list", "total"}));
}

TEST_F(JsonQuery, ElementTextReadsOnlyTextElementsPlainly) {
  struct Case {
    int index;
    const char* path;
    const char* text;
    const char* json;
  } cases[] = {
      {0, "texts", "one", "\"one\""},
      {0, "numbers", "", "7"},
      {1, "arr", "", "2"},
      {5, "arr", "", ""},
      {-1, "arr", "", ""},
      {0, "missing", "", ""},
      {0, "txt", "a", "\"a\""},
  };
  // Without the flag only text elements read as text, so numbers read empty. An index out of
  // range, a negative index or a missing array reads empty in both forms, and indexing a text
  // gives one character.
  for (const Case& c : cases) {
    EXPECT_EQ(doc.getElementText(c.index, c.path), c.text) << c.path << c.index;
    EXPECT_EQ(doc.getElementText(c.index, c.path, true), c.json) << c.path << c.index;
  }
}

TEST_F(JsonQuery, Numbers) {
  struct Case {
    const char* path;
    double number;
  } cases[] = {
      {"num", 1.5},   {"data.total", 3}, {"numtxt", 12}, {"txt", 0}, {"flag", 1},
      {"missing", 0}, {"nul", 0},        {"obj", 0},     {"arr", 0}, {"missing.deeper", 0},
  };
  // Numeric text converts, true reads as 1, and any other non-number reads as 0.
  for (const Case& c : cases) EXPECT_EQ(doc.getNumber(c.path), c.number) << c.path;
}

TEST(JsonLeafValues, ScalarsInForInOrder) {
  JsonDocument doc;
  ASSERT_TRUE(doc.parse(R"({"n":5,"o":{"t":"text"},"a":[true,null]})"));
  TextList list{"stale"};
  // Leaves come in for-in order. true descends into nested objects and arrays, false keeps only
  // top-level scalars, and null is never a leaf.
  EXPECT_EQ(doc.getLeafValues(list, "", true), 3);
  EXPECT_EQ(list, (TextList{"5", "text", "true"}));
  EXPECT_EQ(doc.getLeafValues(list, "", false), 1);
  EXPECT_EQ(list, (TextList{"5"}));
  EXPECT_EQ(doc.getLeafValues(list, "missing.deeper", true), 0);
  EXPECT_TRUE(list.empty());

  struct Case {
    const char* json;
    TextList items;
  } cases[] = {
      {R"({"a":"","b":"x"})", {"", "x"}},
      {R"({"a":"x","b":""})", {"x"}},
      {R"({"a":"p[2020年7月20日20时0分0秒]q"})", {"p", "q"}},
      {R"({"a":"中文","b":"\u2400"})", {Gbk("中文"), "?"}},  // U+2400 stays as it is
  };
  // An empty text before another leaf is kept but a trailing empty one is dropped, and a bracketed
  // run splits a text into the parts around it. U+2400 comes out as "?" in narrow text.
  for (const Case& c : cases) {
    ASSERT_TRUE(doc.parse(Gbk(c.json))) << c.json;
    EXPECT_EQ(doc.getLeafValues(list, ""), static_cast<int>(c.items.size())) << c.json;
    EXPECT_EQ(list, c.items) << c.json;
  }
}

TEST_F(JsonQuery, SubDocumentsAreIndependentCopies) {
  struct Case {
    const char* path;
    bool exists;
    const char* serialized;
  } cases[] = {
      {"obj", true, "{\"b\":1,\"a\":2}"},
      {"num", true, "1.5"},
      {"txt", false, "null"},  // "abc" runs as script: no such name, root null
      {"numtxt", true, "12"},  // "12" runs as script and gives a number
      {"missing", false, ""},
      {"data.list[1]", true,
       "{\"softname\":\"Second\",\"soft_download\":\"https://dl.example/b.exe\",\"size\":\"3MB\","
       "\"version\":\"2.5\"}"},
  };
  for (const Case& c : cases) {
    // getSubDocument parses the member's value into a new document, so a text member runs as
    // script. The new document has its own engine, so writes to it leave the parent unchanged.
    auto sub = doc.getSubDocument(c.path);
    ASSERT_TRUE(sub) << c.path;
    EXPECT_EQ(sub->exists(""), c.exists) << c.path;
    EXPECT_EQ(sub->serialize(), c.serialized) << c.path;
  }
  auto sub = doc.getSubDocument("obj");
  ASSERT_TRUE(sub->setNumber("b", 9));
  EXPECT_EQ(sub->getText("b"), "9");
  EXPECT_EQ(doc.getText("obj.b"), "1");
  EXPECT_NE(sub->getEngine(), doc.getEngine());
}

TEST_F(JsonQuery, ElementDocuments) {
  // getElementDocument does the same for one array element; past the end it gives an empty
  // document rather than a null pointer.
  auto hit = doc.getElementDocument(0, "data.list");
  ASSERT_TRUE(hit);
  EXPECT_EQ(Utf8(hit->getText("softname")), "中文软件");
  EXPECT_EQ(hit->getText("version"), "1.0");
  auto number = doc.getElementDocument(1, "arr");
  EXPECT_EQ(number->getNumber(""), 2);
  auto past = doc.getElementDocument(7, "arr");
  ASSERT_TRUE(past);
  EXPECT_FALSE(past->exists(""));
  EXPECT_EQ(past->serialize(), "");
}

}  // namespace
}  // namespace vintrel
