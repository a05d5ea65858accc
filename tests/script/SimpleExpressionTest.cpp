// Plain reads are run without compiling; these tests hold that path to what compiled script
// gives for the same text. Wrapping a text in parentheses sends it to the compiler.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "script/ScriptHost.h"

namespace vintrel {
namespace {

using namespace std::chrono_literals;

// Each test gets a new host holding the same program: nested data with null, zero, true, an empty
// string and keys that are no identifiers, a global regexp on one character, a function that
// reports its this and arguments, and getters that count, throw or never end.
class SimpleExpression : public ::testing::Test {
 protected:
  void SetUp() override {
    host = ScriptHost::create("scriptcontrol");
    ASSERT_TRUE(host);
    host->addCode(R"JS(
      var o = {a: {b: 1, s: 'text', n: null, arr: [1, 'two', {c: 3}], 'sp ace': 5, '-1': 'neg',
                   zero: 0, t: true},
               e: ''};
      var str_reg = new RegExp(String.fromCharCode(9216), 'g');
      var marked = 'a' + String.fromCharCode(9216) + 'b';
      function f(x, y) { return typeof this + ':' + x + ':' + y }
      String.prototype.kind = function () { return typeof this };
      var reads = 0;
      Object.defineProperty(o, 'counted', {get: function () { reads++; return {v: reads} }});
      Object.defineProperty(o, 'boom', {get: function () { throw new Error('boom') }});
      Object.defineProperty(o, 'spin', {get: function () { for (;;) {} }});
      var notAFunction = 3;
    )JS");
  }
  std::shared_ptr<ScriptHost> host;
};

// Each text is evaluated bare and in parentheses, and both must agree in all three forms; the list
// mixes plain property and index reads with calls, comparisons, odd spacing, literals, escapes and
// empty text. o.counted is left out, since each read changes its value.
TEST_F(SimpleExpression, GivesWhatCompiledScriptGives) {
  const char* expressions[] = {
      "o",
      "o.a",
      "o.a.b",
      "o.a.s",
      "o.a.n",
      "o.e",
      "o.a.zero",
      "o.a.t",
      "o.a.missing",
      "o.a.missing.deeper",
      "nope",
      "nope.x",
      "o.a.arr[0]",
      "o.a.arr[1]",
      "o.a.arr[2].c",
      "o.a.arr[5]",
      "o.a.arr[-1]",
      "o.a[\"-1\"]",
      "o.a[\"sp ace\"]",
      "o[\"a\"][\"b\"]",
      "o.a.arr.length",
      "o.a.s.length",
      "o.a.s.toString()",
      "o.a.b.toString()",
      "o.a.arr.toString()",
      "o.a.toString()",
      "o.a.n.toString()",
      "o.a.missing.toString()",
      "marked.replace(str_reg, '\\\\')",
      "o.a.s.replace(str_reg, '\\\\')",
      "JSON.stringify(o.a)",
      "JSON.stringify(o.a.arr[2]).replace(str_reg, '\\\\')",
      "JSON.stringify(o.nothing).replace(str_reg, '\\\\')",
      "Object.prototype.toString.call(o.a.arr)",
      "Object.prototype.toString.call(o.a.n)",
      "Object.prototype.toString.call(o.a.missing.x)",
      "f(o.a.s, o.a.b)",
      "f()",
      "f(o.a.arr, 'lit')",
      "o.a.s.kind()",
      "o.a.s.charAt(1)",
      "notAFunction()",
      "nope()",
      "o.a.b != null",
      "o.a.n != null",
      "o.a.missing != null",
      "o.a.missing == null",
      "o.a.zero == null",
      "nope != null",
      "o.a.missing.x != null",
      "o.boom",
      "o.boom != null",
      "undefined",
      "Infinity",
      "o.a.arr[01]",
      "o.a['b']",
      "eval('o.a.b')",
      "o.a.b+1",
      "o.a .b",
      "",
      "   ",
      "'lone'",
      "f('it\\'s')",
      "f('\\n')",
  };
  // Each form is evaluated again for each view, so every text runs six times; the texts listed
  // must give the same result each time.
  for (const char* e : expressions) {
    const std::string compiled = std::string("(") + e + ")";
    EXPECT_EQ(host->evalText(e), host->evalText(compiled)) << e;
    EXPECT_EQ(host->evalLogical(e), host->evalLogical(compiled)) << e;
    EXPECT_EQ(host->evalNumber(e), host->evalNumber(compiled)) << e;
  }
}

TEST_F(SimpleExpression, RunsGettersOnceAndStopsThemInTime) {
  // The getter runs once per evaluation on either path: the bare read gives v 1, the parenthesised
  // read 2, and reads is then 2.
  EXPECT_EQ(host->evalNumber("o.counted.v"), 1);
  EXPECT_EQ(host->evalNumber("(o.counted.v)"), 2);
  EXPECT_EQ(host->evalNumber("reads"), 2);
  // With 300 ms, both reads of o.spin must be stopped by the timer, giving empty text and false,
  // within 600 ms plus slack, and a plain read must work afterwards.
  host->setTimeLimit(300ms);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(host->evalText("o.spin"), "");
  EXPECT_FALSE(host->evalLogical("o.spin != null"));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 600ms + 5s);
  EXPECT_EQ(host->evalText("o.a.s"), "text");
}

}  // namespace
}  // namespace vintrel
