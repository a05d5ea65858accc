#include "regex/CompiledPattern.h"

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace vintrel::regex {
namespace {

using Clock = std::chrono::steady_clock;

struct CodeFree {
  void operator()(pcre2_code* p) const { pcre2_code_free(p); }
};
struct CompileContextFree {
  void operator()(pcre2_compile_context* p) const { pcre2_compile_context_free(p); }
};
struct MatchContextFree {
  void operator()(pcre2_match_context* p) const { pcre2_match_context_free(p); }
};
struct MatchDataFree {
  void operator()(pcre2_match_data* p) const { pcre2_match_data_free(p); }
};
struct JitStackFree {
  void operator()(pcre2_jit_stack* p) const { pcre2_jit_stack_free(p); }
};
using CodePtr = std::unique_ptr<pcre2_code, CodeFree>;
using CompileContextPtr = std::unique_ptr<pcre2_compile_context, CompileContextFree>;
using MatchContextPtr = std::unique_ptr<pcre2_match_context, MatchContextFree>;
using MatchDataPtr = std::unique_ptr<pcre2_match_data, MatchDataFree>;
using JitStackPtr = std::unique_ptr<pcre2_jit_stack, JitStackFree>;

// UTF mode gives Unicode case folding (Greek, Cyrillic, full-width letters) while \w \d \s stay
// ASCII without PCRE2_UCP. Unset backreferences match empty and "[]"/"[^]" mean nothing/anything,
// as in ECMAScript; "$" without multi-line means the very end.
constexpr std::uint32_t kDialect = PCRE2_UTF | PCRE2_ALT_BSUX | PCRE2_MATCH_UNSET_BACKREF |
                                   PCRE2_ALLOW_EMPTY_CLASS | PCRE2_DOLLAR_ENDONLY |
                                   PCRE2_USE_OFFSET_LIMIT;
// The subject is checked once per search (HasSurrogates), not by PCRE2 on every call, which
// would scan the rest of the subject each time and make a search with many matches quadratic.
constexpr std::uint32_t kMatchOptions = PCRE2_NO_UTF_CHECK;

// The fast path runs without callouts. PCRE2 applies its match limit per start position, so a
// search is cut into windows of start positions, and the clock is read between windows; a start
// position that needs more steps than this is retried on the guarded path, which reads the clock
// from callouts. Together they bound the work done after the budget is spent to one window.
constexpr std::uint32_t kFastMatchLimit = 20000;
constexpr PCRE2_SIZE kWindow = 1024;
constexpr unsigned kCalloutsPerClockRead = 1024;
constexpr std::uint32_t kHeapLimitKib = 64 * 1024;
constexpr PCRE2_SIZE kJitStackStart = 32 * 1024;
constexpr PCRE2_SIZE kJitStackMax = 16 * 1024 * 1024;
constexpr std::size_t kJitSubjectUnits = 16 * 1024;
// Offsets kept for one search (128 MiB): many groups times a match at every unit of a long
// subject would otherwise take all memory.
constexpr std::size_t kMaxOffsets = std::size_t{16} << 20;

struct Deadline {
  Clock::time_point at;
  unsigned callouts = 0;
};

int CheckDeadline(pcre2_callout_block*, void* data) {
  auto* deadline = static_cast<Deadline*>(data);
  if (++deadline->callouts % kCalloutsPerClockRead == 0 && Clock::now() >= deadline->at) {
    return PCRE2_ERROR_CALLOUT;
  }
  return 0;
}

// One stack per thread for machine-code matching, larger than the default 32 KiB.
pcre2_jit_stack* ThreadJitStack() {
  thread_local JitStackPtr stack(pcre2_jit_stack_create(kJitStackStart, kJitStackMax, nullptr));
  return stack.get();
}

bool IsLimit(int rc) {
  return rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT ||
         rc == PCRE2_ERROR_HEAPLIMIT || rc == PCRE2_ERROR_JIT_STACKLIMIT;
}

// Without surrogates every unit is a whole character, so the text is valid UTF-16 and every
// start offset falls on a character boundary.
bool HasSurrogates(Utf16Units units) {
  const std::uint8_t* bytes = units.bytes();
  const std::size_t size = units.size();
  // Four units at a time: a lane of `tops ^ 0xD800...` is zero exactly for a surrogate.
  constexpr std::uint64_t kTop = 0xF800F800F800F800;
  constexpr std::uint64_t kSurrogate = 0xD800D800D800D800;
  constexpr std::uint64_t kLow = 0x0001000100010001;
  constexpr std::uint64_t kHigh = 0x8000800080008000;
  std::size_t i = 0;
  for (; i + 4 <= size; i += 4) {
    std::uint64_t word;
    std::memcpy(&word, bytes + 2 * i, sizeof word);
    const std::uint64_t lanes = (word & kTop) ^ kSurrogate;
    if (((lanes - kLow) & ~lanes & kHigh) != 0) return true;
  }
  for (; i < size; ++i) {
    if ((bytes[2 * i + 1] & 0xF8) == 0xD8) return true;
  }
  return false;
}

static_assert(std::endian::native == std::endian::little,
              "PCRE2 reads UTF-16LE bytes as native 16-bit code units");

// PCRE2 is a C library reading the buffer as 16-bit units; it is never written through. An
// empty text may have no buffer at all, which PCRE2 would take for a missing argument.
PCRE2_SPTR UnitsOf(Utf16Units units) {
  static const PCRE2_UCHAR kEmpty[1] = {0};
  return units.bytes() ? reinterpret_cast<PCRE2_SPTR>(units.bytes()) : kEmpty;
}

CodePtr Compile(const ByteData& pattern, std::uint32_t options, pcre2_compile_context* ctx) {
  int error = 0;
  PCRE2_SIZE errorOffset = 0;
  const Utf16Units units(pattern.data(), pattern.size() / 2);
  return CodePtr(pcre2_compile(UnitsOf(units), units.size(), options, &error, &errorOffset, ctx));
}

}  // namespace

struct CompiledPattern::Impl {
  ByteData pattern;  // UTF-16LE
  std::uint32_t options = 0;
  CompileContextPtr compileContext;
  CodePtr fast;     // interpreted
  CodePtr machine;  // the same pattern as machine code, once that pays off
  bool jitTried = false;
  CodePtr guarded;  // compiled with callouts on first need
  bool guardedTried = false;
  MatchContextPtr fastContext;
  MatchContextPtr guardedContext;
  MatchDataPtr data;
  std::size_t groups = 0;
  unsigned searches = 0;
  // PCRE2's machine code (10.42) fails a repeated backreference to an unset group, which must
  // match empty as it does in the interpreter; such patterns stay interpreted.
  bool jitAllowed = true;

  // Machine code pays off once a pattern is reused or the subject is long; a one-off search of
  // a short text is quicker in the interpreter than the compilation would be.
  void prepareJit(std::size_t subjectUnits) {
    if (!jitAllowed || jitTried || (searches < 2 && subjectUnits < kJitSubjectUnits)) return;
    jitTried = true;
    // Built for possibly broken UTF, the machine code runs faster and checks nothing per call.
    // The interpreter serves when compilation fails.
    CodePtr code = Compile(pattern, options | PCRE2_MATCH_INVALID_UTF, compileContext.get());
    if (code && pcre2_jit_compile(code.get(), PCRE2_JIT_COMPLETE) == 0) machine = std::move(code);
  }

  bool prepareGuarded() {
    if (guardedTried) return guarded != nullptr;
    guardedTried = true;
    CodePtr code = Compile(pattern, options | PCRE2_AUTO_CALLOUT, compileContext.get());
    MatchContextPtr context(pcre2_match_context_create(nullptr));
    if (!code || !context) return false;
    // The interpreter serves when this fails.
    if (jitAllowed) pcre2_jit_compile(code.get(), PCRE2_JIT_COMPLETE);
    pcre2_set_match_limit(context.get(), UINT32_MAX);
    pcre2_set_heap_limit(context.get(), kHeapLimitKib);
    guarded = std::move(code);
    guardedContext = std::move(context);
    return true;
  }

  // The leftmost match starting in [start, last], or a negative PCRE2 code.
  int matchWindow(Utf16Units subject, PCRE2_SIZE start, PCRE2_SIZE last, Deadline& deadline) {
    const PCRE2_SPTR s = UnitsOf(subject);
    pcre2_set_offset_limit(fastContext.get(), last);
    int rc = pcre2_match(machine ? machine.get() : fast.get(), s, subject.size(), start,
                         kMatchOptions, data.get(), fastContext.get());
    if (!IsLimit(rc) || !prepareGuarded()) return rc;
    pcre2_set_offset_limit(guardedContext.get(), last);
    pcre2_set_callout(guardedContext.get(), CheckDeadline, &deadline);
    pcre2_jit_stack_assign(guardedContext.get(), nullptr, ThreadJitStack());
    rc = pcre2_match(guarded.get(), s, subject.size(), start, kMatchOptions, data.get(),
                     guardedContext.get());
    if (rc == PCRE2_ERROR_JIT_STACKLIMIT) {
      // The interpreter keeps its backtracking state on the heap, which allows far more.
      rc = pcre2_match(guarded.get(), s, subject.size(), start, kMatchOptions | PCRE2_NO_JIT,
                       data.get(), guardedContext.get());
    }
    return rc;
  }
};

CompiledPattern::CompiledPattern(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
CompiledPattern::~CompiledPattern() = default;

std::unique_ptr<CompiledPattern> CompiledPattern::compile(Utf16Units pattern, bool ignoreCase,
                                                          bool multiLine) {
  auto impl = std::make_unique<Impl>();
  pattern.appendTo(impl->pattern, 0, pattern.size());
  impl->options =
      kDialect | (ignoreCase ? PCRE2_CASELESS : 0u) | (multiLine ? PCRE2_MULTILINE : 0u);
  impl->compileContext.reset(pcre2_compile_context_create(nullptr));
  if (!impl->compileContext) return nullptr;
  // CR and LF (and CR LF) end lines for "." and for "^"/"$" in multi-line mode.
  pcre2_set_newline(impl->compileContext.get(), PCRE2_NEWLINE_ANYCRLF);
  impl->fast = Compile(impl->pattern, impl->options, impl->compileContext.get());
  if (!impl->fast) return nullptr;
  impl->fastContext.reset(pcre2_match_context_create(nullptr));
  impl->data.reset(pcre2_match_data_create_from_pattern(impl->fast.get(), nullptr));
  if (!impl->fastContext || !impl->data) return nullptr;
  pcre2_set_match_limit(impl->fastContext.get(), kFastMatchLimit);
  pcre2_set_heap_limit(impl->fastContext.get(), kHeapLimitKib);
  std::uint32_t captures = 0;
  pcre2_pattern_info(impl->fast.get(), PCRE2_INFO_CAPTURECOUNT, &captures);
  impl->groups = captures;
  std::uint32_t highestBackreference = 0;
  pcre2_pattern_info(impl->fast.get(), PCRE2_INFO_BACKREFMAX, &highestBackreference);
  impl->jitAllowed = highestBackreference == 0;
  return std::unique_ptr<CompiledPattern>(new CompiledPattern(std::move(impl)));
}

std::size_t CompiledPattern::groupCount() const { return impl_->groups; }

bool CompiledPattern::findMatches(Utf16Units subject, bool global,
                                  std::chrono::steady_clock::duration budget,
                                  std::vector<std::size_t>& spans) {
  Deadline deadline{Clock::now() + budget};
  if (HasSurrogates(subject)) return false;
  ++impl_->searches;
  impl_->prepareJit(subject.size());
  pcre2_jit_stack_assign(impl_->fastContext.get(), nullptr, ThreadJitStack());
  const PCRE2_SIZE length = subject.size();
  const std::size_t pairs = impl_->groups + 1;
  PCRE2_SIZE start = 0;
  while (start <= length) {
    if (Clock::now() >= deadline.at) return false;
    const PCRE2_SIZE last = length - start < kWindow ? length : start + kWindow - 1;
    const int rc = impl_->matchWindow(subject, start, last, deadline);
    if (rc == PCRE2_ERROR_NOMATCH) {
      if (last >= length) break;
      start = last + 1;
      continue;
    }
    if (rc <= 0) return false;
    if (spans.size() + 2 * pairs > kMaxOffsets) return false;
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(impl_->data.get());
    // \K can put the reported start after the end; the match then counts as empty there.
    const std::size_t matchStart = ovector[0];
    const std::size_t matchEnd = std::max(ovector[0], ovector[1]);
    spans.push_back(matchStart);
    spans.push_back(matchEnd);
    for (std::size_t i = 2; i < 2 * pairs; ++i) {
      // Groups beyond the highest one set are left over from earlier matches: unset them.
      spans.push_back(i < 2 * static_cast<std::size_t>(rc) ? ovector[i] : kUnset);
    }
    if (!global) break;
    // After an empty match the next try starts one unit further.
    start = matchEnd > matchStart ? matchEnd : matchStart + 1;
  }
  return true;
}

}  // namespace vintrel::regex
