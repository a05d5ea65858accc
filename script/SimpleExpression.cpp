/*
 * Recognises a narrow form of expression and evaluates it straight on the Duktape value stack,
 * without compiling. The form is a global name, then member reads, quoted keys, number indexes and
 * calls whose arguments are nested chains or single-quoted texts, optionally ending in " != null"
 * or " == null". Parse turns the text into a flat array of Op in evaluation order, and
 * EvaluateSimpleExpression replays them as stack operations. IsSimpleExpression runs only the
 * parse. Any text outside the form returns false, so the caller falls back to compiling it.
 * Spacing must match exactly.
 */
#include "script/SimpleExpression.h"

#include <cstring>

namespace vintrel {
namespace {

// Everything here is plain data: Duktape unwinds errors with longjmp.
enum OpKind : unsigned char {
  kGlobal,        // push the value of a global name; ReferenceError when none resolves
  kGlobalCallee,  // push a global function and an undefined "this"
  kGet,           // replace the top value by its member
  kGetIndex,      // same, with a number key
  kMethod,        // [base] -> [base.member, base]
  kString,        // push a text literal
  kBackslash,     // push a text of one backslash
  kCall,          // call with `count` arguments
  kNotNull,
  kIsNull,
};

// `text` and `size` point into the parsed code and are not copied. For kCall, `size` holds the
// argument count; `number` is used only by kGetIndex.
struct Op {
  OpKind kind;
  const char* text;
  std::size_t size;
  double number;
};

// A text that needs more ops, or nests calls deeper than kMaxDepth, is refused rather than partly
// parsed.
constexpr int kMaxOps = 48;
constexpr int kMaxDepth = 4;

struct Parser {
  const char* p;
  const char* end;
  Op ops[kMaxOps];
  int count = 0;

  bool add(OpKind kind, const char* text = nullptr, std::size_t size = 0, double number = 0) {
    if (count == kMaxOps) return false;
    ops[count++] = Op{kind, text, size, number};
    return true;
  }
  // Checks that enough bytes remain before comparing, so a token is never read past `end`.
  bool at(const char* token) const {
    const std::size_t n = std::strlen(token);
    return static_cast<std::size_t>(end - p) >= n && std::memcmp(p, token, n) == 0;
  }
  bool take(const char* token) {
    if (!at(token)) return false;
    p += std::strlen(token);
    return true;
  }
};

bool IsNameStart(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$';
}
bool IsNamePart(char c) { return IsNameStart(c) || (c >= '0' && c <= '9'); }

// Words that are not plain identifier references in an expression, and the names whose calls
// or reads differ from a plain lookup.
bool IsReserved(const char* s, std::size_t n) {
  // A name from this list at the start of a chain rejects the whole text, so forms like "this",
  // "true" or "eval(...)" go to the full compiler. Member names after "." are not checked.
  static const char* const kWords[] = {
      "break",   "case",       "catch",     "class",    "const",     "continue",   "debugger",
      "default", "delete",     "do",        "else",     "enum",      "export",     "extends",
      "false",   "finally",    "for",       "function", "if",        "implements", "import",
      "in",      "instanceof", "interface", "let",      "new",       "null",       "package",
      "private", "protected",  "public",    "return",   "static",    "super",      "switch",
      "this",    "throw",      "true",      "try",      "typeof",    "var",        "void",
      "while",   "with",       "yield",     "eval",     "arguments", "await",      "async",
      "of",      "get",        "set"};
  for (const char* w : kWords) {
    if (std::strlen(w) == n && std::memcmp(w, s, n) == 0) return true;
  }
  return false;
}

// Only ASCII names are recognised; a name starting with any other byte fails the parse.
bool ParseName(Parser& ps, const char*& start, std::size_t& size) {
  if (ps.p == ps.end || !IsNameStart(*ps.p)) return false;
  start = ps.p;
  while (ps.p != ps.end && IsNamePart(*ps.p)) ++ps.p;
  size = static_cast<std::size_t>(ps.p - start);
  return true;
}

bool ParseChain(Parser& ps, int depth);

// Arguments up to and including ")": chains or single-quoted texts, separated by ", ".
bool ParseArguments(Parser& ps, int depth, int& count) {
  // Each argument's ops come before the kCall op, so its value sits on the stack in argument
  // order.
  count = 0;
  if (ps.take(")")) return true;
  for (;;) {
    if (ps.p != ps.end && *ps.p == '\'') {
      const char* start = ++ps.p;
      while (ps.p != ps.end && *ps.p != '\'') {
        const unsigned char c = static_cast<unsigned char>(*ps.p);
        if (c < 0x20 || c >= 0x80) return false;
        // The only text that may hold a backslash is exactly '\\'. Skipping two units leaves `p`
        // on the closing quote with a size of 2. Example: for '\\' the size is 2 and start[0] is a
        // backslash.
        if (c == '\\') {
          // Only the one escape the documents use: '\\', a single backslash.
          if (ps.p != start || ps.end - ps.p < 3 || ps.p[1] != '\\' || ps.p[2] != '\'') {
            return false;
          }
          ps.p += 2;
          break;
        }
        ++ps.p;
      }
      if (ps.p == ps.end) return false;
      const std::size_t size = static_cast<std::size_t>(ps.p - start);
      ++ps.p;  // closing quote
      // Those two source characters stand for one backslash, hence kBackslash instead of a copied
      // literal.
      const bool backslash = size == 2 && start[0] == '\\';
      if (!(backslash ? ps.add(kBackslash) : ps.add(kString, start, size))) return false;
    } else if (!ParseChain(ps, depth + 1)) {
      return false;
    }
    ++count;
    if (ps.take(")")) return true;
    // The separator must be exactly ", ", so "f(a,b)" is refused.
    if (!ps.take(", ")) return false;
  }
}

bool ParseCallIfAny(Parser& ps, int depth) {
  int count = 0;
  if (!ParseArguments(ps, depth, count)) return false;
  // The argument count travels in the op's `size` field.
  return ps.add(kCall, nullptr, static_cast<std::size_t>(count));
}

bool ParseChain(Parser& ps, int depth) {
  if (depth > kMaxDepth) return false;
  const char* name;
  std::size_t size;
  if (!ParseName(ps, name, size) || IsReserved(name, size)) return false;
  if (ps.take("(")) {
    // kGlobalCallee leaves [function, undefined]; the arguments then follow, which is the layout
    // duk_call_method expects.
    if (!ps.add(kGlobalCallee, name, size) || !ParseCallIfAny(ps, depth)) return false;
  } else if (!ps.add(kGlobal, name, size)) {
    return false;
  }
  for (;;) {
    if (ps.take(".")) {
      if (!ParseName(ps, name, size)) return false;
      if (ps.take("(")) {
        // kMethod leaves [member, base], so the base becomes `this` for the call.
        if (!ps.add(kMethod, name, size) || !ParseCallIfAny(ps, depth)) return false;
      } else if (!ps.add(kGet, name, size)) {
        return false;
      }
    } else if (ps.take("[")) {
      if (ps.take("\"")) {
        const char* start = ps.p;
        while (ps.p != ps.end && *ps.p != '"') {
          const unsigned char c = static_cast<unsigned char>(*ps.p);
          // Keys accept no escapes and only printable ASCII, so the quoted bytes are the property
          // name as they stand.
          if (c < 0x20 || c >= 0x80 || c == '\\') return false;
          ++ps.p;
        }
        if (ps.p == ps.end) return false;
        const std::size_t keySize = static_cast<std::size_t>(ps.p - start);
        ++ps.p;
        if (!ps.add(kGet, start, keySize)) return false;
      } else {
        // "[-1]" is accepted; its value -1 is used as the key.
        const bool negative = ps.take("-");
        const char* start = ps.p;
        while (ps.p != ps.end && *ps.p >= '0' && *ps.p <= '9') ++ps.p;
        const std::size_t digits = static_cast<std::size_t>(ps.p - start);
        // No leading zeros (old octal forms) and no lengths where doubles lose digits.
        if (digits == 0 || digits > 9 || (digits > 1 && *start == '0')) return false;
        double value = 0;
        // Nine digits at most keep the value below 1e9, where a double holds it exactly.
        for (const char* d = start; d != ps.p; ++d) value = value * 10 + (*d - '0');
        if (negative) value = -value;
        if (!ps.add(kGetIndex, nullptr, 0, value)) return false;
      }
      if (!ps.take("]")) return false;
    } else {
      return true;
    }
  }
}

// The name is pushed so that duk_error receives a zero-terminated copy. duk_error does not return.
void ThrowUnresolvable(duk_context* ctx, const Op& op) {
  duk_push_lstring(ctx, op.text, op.size);
  duk_error(ctx, DUK_ERR_REFERENCE_ERROR, "identifier '%s' undefined", duk_get_string(ctx, -1));
}

void PushGlobal(duk_context* ctx, const Op& op) {
  duk_push_global_object(ctx);
  // A missing global throws ReferenceError rather than yielding undefined, as a lookup in compiled
  // code would.
  if (!duk_has_prop_lstring(ctx, -1, op.text, op.size)) ThrowUnresolvable(ctx, op);
  duk_get_prop_lstring(ctx, -1, op.text, op.size);
  duk_remove(ctx, -2);
}

// `test` stays kGet when there is no null comparison. Any unconsumed trailing text fails the
// parse.
bool Parse(Parser& ps, const char* code, std::size_t size, OpKind& test) {
  ps.p = code;
  ps.end = code + size;
  if (!ParseChain(ps, 0)) return false;
  test = kGet;
  if (ps.take(" != null")) {
    test = kNotNull;
  } else if (ps.take(" == null")) {
    test = kIsNull;
  }
  return ps.p == ps.end;
}

}  // namespace

bool IsSimpleExpression(const char* code, std::size_t size) {
  Parser ps;
  OpKind test;
  return Parse(ps, code, size, test);
}

bool EvaluateSimpleExpression(duk_context* ctx, const char* code, std::size_t size) {
  Parser ps;
  OpKind test;
  if (!Parse(ps, code, size, test)) return false;

  // Engine errors raised by an op, such as an unresolvable name or a call on a non-function,
  // unwind out of this loop.
  for (int i = 0; i < ps.count; ++i) {
    const Op& op = ps.ops[i];
    switch (op.kind) {
      case kGlobal:
        PushGlobal(ctx, op);
        break;
      case kGlobalCallee:
        PushGlobal(ctx, op);
        duk_push_undefined(ctx);
        break;
      case kGet:
        duk_get_prop_lstring(ctx, -1, op.text, op.size);
        duk_remove(ctx, -2);
        break;
      case kGetIndex:
        duk_push_number(ctx, op.number);
        duk_get_prop(ctx, -2);
        duk_remove(ctx, -2);
        break;
      case kMethod:
        duk_dup_top(ctx);
        duk_get_prop_lstring(ctx, -1, op.text, op.size);
        duk_remove(ctx, -2);
        duk_swap_top(ctx, -2);
        break;
      case kString:
        duk_push_lstring(ctx, op.text, op.size);
        break;
      case kBackslash:
        duk_push_lstring(ctx, "\\", 1);
        break;
      case kCall:
        // This consumes [function, this, arguments...] and leaves only the call's result.
        duk_call_method(ctx, static_cast<duk_idx_t>(op.size));
        break;
      // kNotNull and kIsNull are never stored as ops; they live only in `test`.
      default:
        break;
    }
  }
  // Example: with a.b undefined, "a.b == null" pops the value and pushes true, and "a.b != null"
  // pushes false.
  if (test != kGet) {
    const bool isNull = duk_is_null_or_undefined(ctx, -1) != 0;
    duk_pop(ctx);
    duk_push_boolean(ctx, test == kIsNull ? isNull : !isNull);
  }
  return true;
}

}  // namespace vintrel
