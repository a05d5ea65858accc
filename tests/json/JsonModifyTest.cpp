/*
 * Tests the writing side of JsonDocument on a fixture answer that is parsed fresh before each
 * test. It covers storing text and numbers, merging JSON into objects, replacing values, adding,
 * setting and removing array elements, and removing members. Paths are the same expressions the
 * reads accept, so each write is checked by reading it back through getText or getJson. Several
 * cases pin down how escapes, empty values and failed merges behave.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "json/JsonDocument.h"
#include "tests/common/Gbk.h"

namespace vintrel {
namespace {

using testing::Gbk;
using testing::Utf8;

class JsonModify : public ::testing::Test {
 protected:
  // Gives each test an object "o" holding text, a boolean, a number, a nested object, an array and
  // a null, plus top-level array, text and number members.
  void SetUp() override {
    ASSERT_TRUE(doc.parse(R"({"o":{"s":"old","b":false,"n":1,"inner":{"x":1,"y":2},"list":[1],)"
                          R"("keep":"k","nul":null},"arr":[1,2,3],"txt":"t","num":4})"));
  }
  JsonDocument doc;
};

TEST_F(JsonModify, TextRoundTripsUnchanged) {
  // Quotes, backslashes and line breaks must read back unchanged, both from an existing member and
  // from a new one.
  const Text cases[] = {
      "it's",
      "say \"hi\"",
      "back\\slash",
      "line\r\nbreak\nand\rreturn",
      "all ' \" \\ \r \n together",
      "\\u0041 stays as typed",
      "",
      Gbk("中文软件 1.0"),
  };
  for (const Text& value : cases) {
    ASSERT_TRUE(doc.setValue("o.s", value)) << value;
    EXPECT_EQ(doc.getText("o.s"), value) << value;
    ASSERT_TRUE(doc.setValue("fresh", value)) << value;
    EXPECT_EQ(doc.getText("fresh"), value) << value;
  }
}

TEST_F(JsonModify, StoredBackslashIsWrittenOnceInJson) {
  ASSERT_TRUE(doc.setValue("p", "a\\b"));
  // The stored text is a single backslash, which getJson shows escaped once, as in any JSON
  // string.
  EXPECT_EQ(doc.getJson("p"), "\"a\\b\"");
  // A backslash, u and four digits thus stand in the JSON text as an escape.
  ASSERT_TRUE(doc.setValue("e", "\\u0041"));
  EXPECT_EQ(doc.getJson("e"), "\"\\u0041\"");
  // Parsing that JSON directly reads the escape, so the root becomes "A".
  ASSERT_TRUE(doc.parse(doc.getJson("e"), true));
  EXPECT_EQ(doc.getText(""), "A");
}

// Merging an object into an object recurses: nested objects merge key by key, arrays are appended
// to, scalars are replaced, and members absent from the value are kept.
TEST_F(JsonModify, MergeIntoAnExistingObject) {
  ASSERT_TRUE(doc.setValue(
      "o", R"({"s":"new","b":true,"n":7,"inner":{"y":3,"z":4},"list":[2,3],"added":"a"})", true));
  EXPECT_EQ(doc.getJson("o"),
            R"({"s":"new","b":true,"n":7,"inner":{"x":1,"y":3,"z":4},"list":[1,2,3],)"
            R"("keep":"k","nul":null,"added":"a"})");
}

TEST_F(JsonModify, MergeIntoNullMemberFailsAfterEarlierMembersChanged) {
  // The merge is not atomic. "s" is changed before the merge reaches "nul", whose null value
  // cannot take members, and the failure leaves that change in place.
  EXPECT_FALSE(doc.setValue("o", R"({"s":"changed","nul":{"a":1}})", true));
  EXPECT_EQ(doc.getText("o.s"), "changed");
  EXPECT_EQ(doc.getJson("o.nul"), "null");
}

TEST_F(JsonModify, AssignWhereThereIsNoObject) {
  struct Case {
    const char* path;
    const char* value;
    const char* json;
  } cases[] = {
      {"arr", "[9]", "[9]"},
      {"txt", "{\"a\":1}", "{\"a\":1}"},
      {"missing", "{\"a\":1}", "{\"a\":1}"},
      {"num", "[1]", "[1]"},
      {"missing2", "", "{}"},  // an empty value is an empty object, not undefined
      {"o", "",
       "{\"s\":\"old\",\"b\":false,\"n\":1,\"inner\":{\"x\":1,\"y\":2},\"list\":[1],"
       "\"keep\":\"k\",\"nul\":null}"},  // merging nothing changes nothing
      {"zero", "0", "0"},
  };
  // Where the target is not an object, or is missing, the value replaces it; "0" stays a number
  // rather than becoming an empty object.
  for (const Case& c : cases) {
    EXPECT_TRUE(doc.setValue(c.path, c.value, true)) << c.path;
    EXPECT_EQ(doc.getJson(c.path), c.json) << c.path;
  }
  // Broken JSON fails, and so does a path whose parent member is missing.
  EXPECT_FALSE(doc.setValue("x", "{", true));
  EXPECT_FALSE(doc.setValue("absent.deeper", "1", true));
}

TEST_F(JsonModify, SetJsonNeverMerges) {
  ASSERT_TRUE(doc.setJson("o", R"({"only":1})"));
  EXPECT_EQ(doc.getJson("o"), R"({"only":1})");
  EXPECT_TRUE(doc.setJson("f", "false"));  // succeeded, whatever the value
  EXPECT_EQ(doc.getJson("f"), "false");
  // A failed setJson creates no member.
  EXPECT_FALSE(doc.setJson("bad", "[1,"));
  EXPECT_FALSE(doc.exists("bad"));
}

TEST_F(JsonModify, AddToArray) {
  struct Case {
    const char* path;
    const char* value;
    bool asJson;
    bool atFront;
    const char* json;
  } cases[] = {
      {"arr", "x", false, false, "[1,2,3,\"x\"]"},   {"arr", "0", true, true, "[0,1,2,3]"},
      {"missing", "v", false, false, "[\"v\"]"},     {"o", "{\"a\":1}", true, false, "[{\"a\":1}]"},
      {"txt", "a\\tb", false, false, "[\"a\\tb\"]"},  // backslash sequences are script escapes
  };
  // Each row re-parses the same small answer. asJson stores the value as JSON rather than text,
  // and atFront adds it at the start. A missing or non-array target becomes a new array holding
  // only the value.
  for (const Case& c : cases) {
    ASSERT_TRUE(doc.parse(R"({"o":{"k":1},"arr":[1,2,3],"txt":"t"})"));
    EXPECT_TRUE(doc.addToArray(c.value, c.path, c.asJson, c.atFront)) << c.path;
    EXPECT_EQ(doc.getJson(c.path), c.json) << c.path;
  }
  // Plain text with a quote or a line break is refused here, and the array stays as it was.
  EXPECT_FALSE(doc.addToArray("it's", "arr"));
  EXPECT_FALSE(doc.addToArray("two\nlines", "arr"));
  EXPECT_EQ(doc.getJson("arr"), "[1,2,3]");
}

TEST_F(JsonModify, SetAndRemoveElements) {
  // setElement replaces the element at an index with text or, with the flag, JSON; with the flag,
  // "0" goes in as a number.
  EXPECT_TRUE(doc.setElement(1, "arr", "b"));
  EXPECT_TRUE(doc.setElement(0, "arr", "{\"a\":0}", true));
  EXPECT_TRUE(doc.setElement(2, "arr", "0", true));
  EXPECT_EQ(doc.getJson("arr"), "[{\"a\":0},\"b\",0]");
  // A quote in plain text is refused here too, and so is a missing array.
  EXPECT_FALSE(doc.setElement(0, "arr", "it's"));
  EXPECT_FALSE(doc.setElement(0, "missing", "x"));

  struct Case {
    int index;
    const char* json;
  } cases[] = {{0, "[2,3]"}, {2, "[1,2]"}, {5, "[1,2,3]"}, {-1, "[1,2]"}, {-3, "[2,3]"}};
  for (const Case& c : cases) {
    ASSERT_TRUE(doc.setJson("arr", "[1,2,3]"));
    EXPECT_TRUE(doc.removeElement(c.index, "arr")) << c.index;
    EXPECT_EQ(doc.getJson("arr"), c.json) << c.index;
  }
  // A text member is not an array, so removing an element from it fails.
  EXPECT_FALSE(doc.removeElement(0, "txt"));
}

TEST_F(JsonModify, RemoveMembers) {
  EXPECT_TRUE(doc.remove("txt"));
  EXPECT_FALSE(doc.exists("txt"));
  // Removing a missing member succeeds; only a missing parent makes it fail.
  EXPECT_TRUE(doc.remove("missing"));
  EXPECT_FALSE(doc.remove("missing.deeper"));
  EXPECT_TRUE(doc.remove("o.inner.x"));
  EXPECT_EQ(doc.getJson("o.inner"), "{\"y\":2}");
}

TEST_F(JsonModify, NumbersKeepThirteenDigits) {
  struct Case {
    double number;
    const char* text;
  } cases[] = {{1.0 / 3, "0.3333333333333"},
               {0, "0"},
               {-2.5, "-2.5"},
               {1e21, "1e+21"},
               {123456789012345.0, "123456789012300"}};
  for (const Case& c : cases) {
    EXPECT_TRUE(doc.setNumber("n", c.number)) << c.text;
    EXPECT_EQ(doc.getJson("n"), c.text) << c.text;
  }
  EXPECT_FALSE(doc.setNumber("missing.deeper", 1));
  // NaN and infinity are refused and leave the previous value in place.
  EXPECT_FALSE(doc.setNumber("n", std::numeric_limits<double>::quiet_NaN()));
  EXPECT_FALSE(doc.setNumber("n", std::numeric_limits<double>::infinity()));
  EXPECT_EQ(doc.getJson("n"), "123456789012300");
}

TEST_F(JsonModify, NumberMemberIsReplacedByMerge) {
  // The empty path merges into the root, and the number member, which is not an object, is
  // replaced outright by the object.
  ASSERT_TRUE(doc.setValue("", R"({"num":{"a":1},"txt":"u"})", true));
  EXPECT_EQ(doc.getJson("num"), "{\"a\":1}");
  EXPECT_EQ(doc.getText("txt"), "u");
}

TEST_F(JsonModify, RootByItsName) {
  // The root's own name as a path writes the root itself, replacing the object with a text.
  ASSERT_TRUE(doc.setValue("da", "plain"));
  EXPECT_EQ(doc.serialize(), "\"plain\"");
  ASSERT_TRUE(doc.clear());
  EXPECT_EQ(doc.serialize(), "{}");
  // A missing member under the root's own name gets the name twice and cannot be written.
  EXPECT_FALSE(doc.setValue("da.x", "v"));
  EXPECT_FALSE(doc.exists("x"));
}

TEST_F(JsonModify, ChineseTextInAndOut) {
  // A bracketed path lets a member name be any text, written in the same narrow encoding as the
  // value.
  ASSERT_TRUE(doc.setValue(Gbk("o[\"名称\"]"), Gbk("下载选中软件")));
  EXPECT_EQ(Utf8(doc.getText(Gbk("o[\"名称\"]"))), "下载选中软件");
  TextList names;
  doc.getMemberNames(names, "o");
  // The new member is added after the existing ones, so it comes last in the name list.
  EXPECT_EQ(Utf8(names.back()), "名称");
  EXPECT_NE(Utf8(doc.getJson("o")).find("\"名称\":\"下载选中软件\"}"), std::string::npos);
}

}  // namespace
}  // namespace vintrel
