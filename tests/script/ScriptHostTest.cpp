/*
 * Drives a script host made by ScriptHost::create and set to JavaScript through its three
 * evaluators (text, number, logical), addCode and run. The tests check how one value looks in each
 * form, that failing scripts give empty values while the engine keeps working, and that all calls
 * share one global scope. Further suites set time and memory limits and run hostile scripts, which
 * must stop by the deadline, stay under the cap and leave the host usable. Other tests cover GBK
 * text crossing to UTF-16 and back, the absence of host objects among the globals, and use,
 * interruption and release of a host from other threads.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <thread>

#include "script/ScriptHost.h"
#include "tests/common/Gbk.h"

namespace vintrel {
namespace {

using namespace std::chrono_literals;
using testing::Gbk;
using testing::Utf8;

// Returns null when create refuses the ProgId, and calls setLanguage only on a host that was made,
// so tests that use it evaluate JavaScript without setting the language themselves.
std::shared_ptr<ScriptHost> NewHost() {
  auto host = ScriptHost::create("MSScriptControl.ScriptControl");
  if (host) host->setLanguage("JavaScript");
  return host;
}

// Names are compared without regard to letter case but otherwise exactly: a trailing space or a
// version suffix makes create return null, as does an unrelated ProgId.
TEST(ScriptHostCreate, KnowsTwoProgIdsInAnyLetterCase) {
  struct Case {
    const char* progId;
    bool made;
  } cases[] = {
      {"MSScriptControl.ScriptControl", true},
      {"scriptcontrol", true},
      {"SCRIPTCONTROL", true},
      {"msscriptcontrol.scriptcontrol", true},
      {"", false},
      {"VBScript.RegExp", false},
      {"scriptcontrol ", false},
      {"MSScriptControl.ScriptControl.1", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ScriptHost::create(c.progId) != nullptr, c.made) << c.progId;
  }
}

// A fresh host starts at 5000 ms and 256 MiB (256 shifted left by 20 is 268,435,456 bytes), and
// already reports some memory in use before anything is evaluated.
TEST(ScriptHostCreate, DefaultLimits) {
  auto host = NewHost();
  ASSERT_TRUE(host);
  EXPECT_EQ(host->timeLimit(), 5000ms);
  EXPECT_EQ(host->memoryLimit(), std::size_t{256} << 20);
  EXPECT_GT(host->memoryUsed(), 0u);
}

// One script and the value it gives in each of the three forms. The number form of a string that
// is no number, of an array or of an object is 0 here, not NaN, while leading and trailing spaces
// around digits are ignored (' 7 ' gives 7).
struct Form {
  const char* script;
  const char* text;
  double number;
  bool logical;
};

class ScriptHostForms : public ::testing::TestWithParam<Form> {};

// Each case gets a new host, so declarations such as var declared cannot leak into later cases.
TEST_P(ScriptHostForms, TextNumberAndLogicalOfOneValue) {
  const Form& f = GetParam();
  auto host = NewHost();
  ASSERT_TRUE(host);
  EXPECT_EQ(host->evalText(f.script), f.text);
  EXPECT_EQ(host->evalNumber(f.script), f.number);
  EXPECT_EQ(host->evalLogical(f.script), f.logical);
}

// Expected number for '1/0', whose text form is 'Infinity'; EXPECT_EQ compares infinities as
// equal.
const double kInf = std::numeric_limits<double>::infinity();

// Logical follows JavaScript truthiness: '0' and [] are true, '' and 0 are false. A var statement
// and undefined or null give empty text, and an if statement gives the value of the branch taken.
INSTANTIATE_TEST_SUITE_P(
    Values, ScriptHostForms,
    ::testing::Values(
        Form{"'abc'", "abc", 0, true}, Form{"''", "", 0, false}, Form{"'12.5'", "12.5", 12.5, true},
        Form{"' 7 '", " 7 ", 7, true}, Form{"'0'", "0", 0, true}, Form{"1.5", "1.5", 1.5, true},
        Form{"0", "0", 0, false}, Form{"-2", "-2", -2, true}, Form{"1/0", "Infinity", kInf, true},
        Form{"undefined", "", 0, false}, Form{"null", "", 0, false}, Form{"true", "true", 1, true},
        Form{"false", "false", 0, false}, Form{"[1,2]", "1,2", 0, true}, Form{"[]", "", 0, true},
        Form{"({a:1})", "[object Object]", 0, true}, Form{"var declared = 5", "", 0, false},
        Form{"if (1) { 'yes' } else { 'no' }", "yes", 0, true},
        Form{"(function(){})", "function () { [ecmascript code] }", 0, true}));

TEST(ScriptHost, NotANumberStaysANumber) {
  auto host = NewHost();
  // NaN itself is passed through as NaN, unlike a string that is no number, which the number form
  // turns into 0; NaN is falsy, so the logical form is false.
  EXPECT_TRUE(std::isnan(host->evalNumber("NaN")));
  EXPECT_FALSE(host->evalLogical("NaN"));
}

TEST(ScriptHost, FailuresGiveEmptyValuesAndTheEngineGoesOn) {
  // Syntax errors, a thrown value and reads through an undeclared name, undefined or null.
  const char* failing[] = {"1 +",        "undefined.x", "throw 1",
                           "noSuchName", "null.length", "function ("};
  auto host = NewHost();
  for (const char* script : failing) {
    EXPECT_EQ(host->evalText(script), "") << script;
    EXPECT_EQ(host->evalNumber(script), 0) << script;
    EXPECT_FALSE(host->evalLogical(script)) << script;
    // addCode returns nothing to check; it is run on each failing text only so the next evaluation
    // can show the engine still gives 42.
    host->addCode(script);
    EXPECT_EQ(host->evalNumber("6 * 7"), 42) << script;
  }
  // run with an unknown function name or with no name gives empty text rather than failing.
  EXPECT_EQ(host->run("noSuchFunction", "x"), "");
  EXPECT_EQ(host->run("", "x"), "");
}

TEST(ScriptHost, EffectsBeforeARunTimeErrorStay) {
  auto host = NewHost();
  // The run-time error comes after the first assignment, so before keeps 1 and the later
  // assignment to 2 never runs.
  EXPECT_EQ(host->evalText("var before = 1; undefined.x; before = 2"), "");
  EXPECT_EQ(host->evalNumber("before"), 1);
  // A syntax error stops the text before anything runs.
  EXPECT_EQ(host->evalText("var untouched = 1; )"), "");
  // Not even the hoisted var declaration exists: typeof on an undeclared name gives 'undefined'
  // instead of throwing.
  EXPECT_EQ(host->evalText("typeof untouched"), "undefined");
}

TEST(ScriptHost, OneGlobalScopeAcrossCalls) {
  auto host = NewHost();
  // Code added here defines a function and a variable and runs a statement, all in the global
  // scope that later evaluations read.
  host->addCode("function twice(s) { return s + s } var counter = 40; counter += 1");
  EXPECT_EQ(host->evalNumber("counter"), 41);
  EXPECT_EQ(host->run("twice", "ab"), "abab");
  // A var statement has no value, so the text is empty, yet the variable is created for later
  // calls.
  EXPECT_EQ(host->evalText("var later = 'kept'"), "");
  EXPECT_EQ(host->evalText("later"), "kept");
  EXPECT_EQ(host->evalText("twice(later)"), "keptkept");
  // run() hands over its argument as a string and gives the result as text.
  host->addCode("function kind(v) { return typeof v + ':' + v }");
  // typeof is 'string' even for digits, and an empty argument arrives as an empty string, not as
  // undefined.
  EXPECT_EQ(host->run("kind", "12"), "string:12");
  EXPECT_EQ(host->run("kind", ""), "string:");
}

// Texts met again are loaded in compiled form; each host must behave as if it compiled them.
TEST(ScriptHost, RepeatedTextsBehaveAsFreshlyCompiled) {
  // kept starts at 1 and bump adds one before returning, so the first bump on a fresh host gives
  // 'k2'; state carried over from an earlier host would give a larger number.
  const Text program =
      "var kept = 1; function bump(s) { kept += 1; return s + kept } var text = '\xD6\xD0';";
  // Each round makes a new host from the same program text, so every round after the first meets a
  // text already seen.
  for (int round = 0; round < 4; ++round) {
    auto host = NewHost();
    host->addCode(program);
    EXPECT_EQ(host->run("bump", "k"), "k2") << round;
    // The two raw bytes in text must come back unchanged, as the bytes Gbk gives for that
    // character.
    EXPECT_EQ(host->evalText("text"), Gbk("中")) << round;
    // A var declared by program code cannot be deleted, while one declared in eval code can; a
    // host that treated the program as eval code would make this delete succeed.
    EXPECT_FALSE(host->evalLogical("delete kept")) << round;  // declared by a program
    for (int i = 0; i < 3; ++i) {
      // After one bump kept is 2, so fromEval is 22 and the result 23; repeating the same text on
      // one host must give the same value each time.
      EXPECT_EQ(host->evalNumber("var fromEval = 20 + kept; fromEval + 1"), 23) << round;
    }
    EXPECT_TRUE(host->evalLogical("delete fromEval")) << round;  // declared by eval
    EXPECT_EQ(host->evalText("typeof fromEval"), "undefined") << round;
  }
}

TEST(ScriptHost, ChineseTextCrossesAsUtf16) {
  auto host = NewHost();
  const Text zhong = Gbk("中文");
  // The two GBK characters arrive as two UTF-16 units, the first being U+4E2D, not as four bytes.
  EXPECT_EQ(host->evalNumber("'" + zhong + "'.length"), 2);
  EXPECT_EQ(host->evalNumber("'" + zhong + "'.charCodeAt(0)"), 0x4E2D);
  // Results come back in GBK; Utf8 turns them into UTF-8 for comparison with the literal.
  EXPECT_EQ(Utf8(host->evalText("'" + zhong + "' + '!'")), "中文!");
  EXPECT_EQ(Utf8(host->evalText("String.fromCharCode(0x641C, 0x7D22)")), "搜索");
  host->addCode("function echo(s) { return s }");
  // run converts its argument in and its result out the same way, so GBK text survives unchanged.
  EXPECT_EQ(host->run("echo", Gbk("下载选中软件")), Gbk("下载选中软件"));
  // Characters code page 936 cannot hold come back as "?".
  EXPECT_EQ(host->evalText("'a' + String.fromCharCode(0x0E01) + 'b'"), "a?b");
  // Standard fromCharCode: the code is cut to 16 bits.
  EXPECT_EQ(host->evalNumber("String.fromCharCode(0x1F600).charCodeAt(0)"), 0xF600);
}

TEST(ScriptHost, DecoderTurnsUnicodeEscapesIntoCharacters) {
  // Made from the lower-case ProgId and set to the name JScript directly rather than through
  // NewHost.
  auto host = ScriptHost::create("scriptcontrol");
  ASSERT_TRUE(host);
  host->setLanguage("JScript");
  // In the JavaScript source the pattern matches a backslash followed by u; each becomes %u, so
  // unescape decodes %u4e2d and %u6587 into characters and leaves the rest of the JSON text as it
  // was.
  host->addCode("function unUnicode(s) { return unescape(s.replace(/\\\\u/g, '%u')) }");
  EXPECT_EQ(Utf8(host->run("unUnicode", "{\"softname\":\"\\u4e2d\\u6587 1.0\"}")),
            "{\"softname\":\"中文 1.0\"}");
}

TEST(ScriptHost, OnlyJavaScriptIsSpoken) {
  auto host = NewHost();
  host->setLanguage("VBScript");
  // Under VBScript the sum gives 0, the value of a failed evaluation; the lower-case name jscript
  // is then accepted and the same text gives 2.
  EXPECT_EQ(host->evalNumber("1 + 1"), 0);
  host->setLanguage("jscript");
  EXPECT_EQ(host->evalNumber("1 + 1"), 2);
}

TEST(ScriptHost, FindsNoHostObjects) {
  auto host = NewHost();
  const char* names[] = {"Duktape",    "print",          "alert",         "require", "console",
                         "setTimeout", "XMLHttpRequest", "ActiveXObject", "WScript", "process",
                         "load",       "readline",       "module",        "exports", "fs",
                         "os",         "navigator",      "window"};
  for (const char* name : names) {
    // typeof gives 'undefined' for a name that is not defined at all, so each of these must be
    // absent from the global scope.
    EXPECT_EQ(host->evalText(std::string("typeof ") + name), "undefined") << name;
  }
  // Every global is a standard built-in.
  const std::string globals =
      host->evalText("Object.getOwnPropertyNames((function(){ return this })()).sort().join(' ')");
  // Spaces at both ends let each name be looked up as ' name ', so a name cannot match part of a
  // longer one, as Int8Array inside Uint8Array.
  const std::string allowed =
      " globalThis NaN Infinity undefined Object Function Array String Boolean Number Date "
      "RegExp Error EvalError RangeError ReferenceError SyntaxError TypeError URIError Math JSON "
      "eval parseInt parseFloat isNaN isFinite decodeURI decodeURIComponent encodeURI "
      "encodeURIComponent escape unescape Proxy Reflect Symbol Promise ArrayBuffer DataView "
      "Int8Array Uint8Array Uint8ClampedArray Int16Array Uint16Array Int32Array Uint32Array "
      "Float32Array Float64Array TextEncoder TextDecoder performance Buffer CBOR ";
  // An empty list would leave the loop below nothing to check.
  ASSERT_FALSE(globals.empty());
  std::size_t start = 0;
  // Splits on single spaces; the last name has no space after it, so find gives npos and the end
  // is the string's size.
  while (start < globals.size()) {
    std::size_t end = globals.find(' ', start);
    if (end == std::string::npos) end = globals.size();
    const std::string name = globals.substr(start, end - start);
    EXPECT_NE(allowed.find(" " + name + " "), std::string::npos) << name;
    start = end + 1;
  }
}

// Scripts that would otherwise run for ever or take all memory.
struct Hostile {
  // Becomes the test name suffix through the instantiation's name generator, so it must be a
  // valid, unique test name.
  const char* name;
  std::string script;
};

class ScriptHostLimits : public ::testing::TestWithParam<Hostile> {};

TEST_P(ScriptHostLimits, FailWithinTheDeadlineAndLeaveTheEngineUsable) {
  auto host = NewHost();
  // 500 ms and 32 MiB (32 shifted left by 20 is 33,554,432 bytes); each hostile script must give
  // empty text under these limits.
  host->setTimeLimit(500ms);
  host->setMemoryLimit(32u << 20);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(host->evalText(GetParam().script), "");
  const auto elapsed = std::chrono::steady_clock::now() - start;
  // Native steps (one regexp run) are not interrupted; sanitizer builds on a busy machine are slow.
  EXPECT_LT(elapsed, 500ms + 5s);
  EXPECT_LE(host->memoryUsed(), host->memoryLimit());
  // The host must still evaluate and accept new code after the failure.
  EXPECT_EQ(host->evalNumber("6 * 7"), 42);
  host->addCode("var afterwards = 'fine'");
  EXPECT_EQ(host->evalText("afterwards"), "fine");
}

// The cases cover loops that catch or continue past a stop, string and array growth, one large
// native allocation, a backtracking regular expression, endless recursion including recursion that
// catches its own failure, a comparator that never returns, and nesting 100,000 or 50,000 deep in
// the parser, JSON and RegExp.
INSTANTIATE_TEST_SUITE_P(
    Scripts, ScriptHostLimits,
    ::testing::Values(
        Hostile{"EndlessLoop", "while (1) {}"},
        Hostile{"CatchingLoop", "for (;;) { try { while (1) {} } catch (e) {} }"},
        Hostile{"FinallyLoop", "for (;;) { try { while (1) {} } finally { continue; } }"},
        Hostile{"StringBomb", "var bomb = 'x'; for (;;) bomb += bomb;"},
        Hostile{
            "CaughtBomb",
            "var keep = []; for (;;) { try { keep.push(new Array(1e6).join('x')) } catch (e) {} }"},
        Hostile{"NativeBomb", "'x'.repeat(1e9)"},
        Hostile{"CatastrophicRegexp",
                "/^(a+)+$/.test('aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa!')"},
        Hostile{"Recursion", "function down() { return down() + 1 } down()"},
        Hostile{"RecursionThatCatches", "function r() { try { r() } catch (e) { r() } } r()"},
        Hostile{"EndlessComparator", "[3, 2, 1].sort(function () { for (;;) {} })"},
        Hostile{"DeepNesting", std::string(100000, '(') + "1" + std::string(100000, ')')},
        Hostile{"DeepJson", "JSON.parse('" + std::string(100000, '[') + "')"},
        Hostile{"DeepRegexp", "new RegExp('" + std::string(50000, '(') + "')"}),
    [](const ::testing::TestParamInfo<Hostile>& info) { return info.param.name; });

TEST(ScriptHost, MemoryCapIsPerHostAndCanBeRaised) {
  auto tight = NewHost();
  auto roomy = NewHost();
  // 64 KiB (65,536 bytes) above what tight already uses is too little for the string below.
  tight->setMemoryLimit(tight->memoryUsed() + (64u << 10));
  // Joining 1 << 18 empty slots gives 262,143 separators, so the length is (1 << 18) - 1.
  const char* big = "new Array(1 << 18).join('x').length";
  EXPECT_EQ(tight->evalNumber(big), 0);
  EXPECT_LE(tight->memoryUsed(), tight->memoryLimit());
  EXPECT_EQ(roomy->evalNumber(big), (1 << 18) - 1);
  // Raising the cap on tight lets the same script succeed, so a failed evaluation leaves no
  // lasting limit behind.
  tight->setMemoryLimit(ScriptHost::kDefaultMemoryLimit);
  EXPECT_EQ(tight->evalNumber(big), (1 << 18) - 1);
}

TEST(ScriptHost, InterruptFromAnotherThreadStopsTheRunningEvaluation) {
  auto host = NewHost();
  // 60 s is far beyond the 10 s bound checked below, so only interrupt can end the loop in time.
  host->setTimeLimit(60s);
  host->interrupt();  // nothing runs: no effect on the next evaluation
  EXPECT_EQ(host->evalNumber("1 + 1"), 2);
  // The lambda holds its own copy of the shared_ptr, so the host stays alive on the stopper thread
  // until it is joined.
  std::thread stopper([host] {
    std::this_thread::sleep_for(200ms);
    host->interrupt();
  });
  const auto start = std::chrono::steady_clock::now();
  // The inner catch swallows ordinary exceptions, so the interrupt has to end the whole
  // evaluation, not just the innermost loop.
  EXPECT_EQ(host->evalText("for (;;) { try { while (1) {} } catch (e) {} }"), "");
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  stopper.join();
  // The interrupt spent on the loop must not carry over to the next evaluation.
  EXPECT_EQ(host->evalNumber("1 + 1"), 2);
}

TEST(ScriptHost, UsableFromAnotherThreadAndReleasedOnAThird) {
  auto host = NewHost();
  host->addCode("var made = 'here'");
  std::thread([&host] {
    EXPECT_EQ(host->evalText("made + ' and there'"), "here and there");
  }).join();
  // The pointer is moved into the third thread, whose reset drops the last owner there; the
  // moved-from pointer left here is empty.
  std::thread([moved = std::move(host)]() mutable { moved.reset(); }).join();
  EXPECT_FALSE(host);
}

}  // namespace
}  // namespace vintrel
