#include "script/ScriptHost.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "duktape.h"
#include "script/Cesu8.h"
#include "script/SimpleExpression.h"
#include "text/CodePage.h"

namespace vintrel {

using Clock = std::chrono::steady_clock;

struct ScriptHost::State {
  duk_context* ctx = nullptr;

  // Allocator bookkeeping; read from other threads only for reporting.
  std::atomic<std::size_t> used{0};
  std::atomic<std::size_t> memoryLimit{kDefaultMemoryLimit};

  std::atomic<long long> timeLimitMs{kDefaultTimeLimit.count()};
  Clock::time_point deadline{};
  bool hasDeadline = false;
  std::atomic<bool> evaluating{false};
  std::atomic<bool> interrupted{false};
  std::atomic<bool> expired{false};

  bool languageOk = true;
  unsigned allocations = 0;

  ~State() {
    if (ctx != nullptr) duk_destroy_heap(ctx);
  }

  // True once the running evaluation must stop: interrupted or past its deadline. Stays true
  // until the evaluation has unwound, so a script cannot catch its way out.
  bool mustStop() {
    if (!evaluating.load(std::memory_order_relaxed)) return false;
    if (expired.load(std::memory_order_relaxed)) return true;
    if (interrupted.load(std::memory_order_relaxed) || (hasDeadline && Clock::now() >= deadline)) {
      expired.store(true, std::memory_order_relaxed);
      return true;
    }
    return false;
  }
};

}  // namespace vintrel

extern "C" int vintrel_script_timeout_check(void* udata) {
  return static_cast<vintrel::ScriptHost::State*>(udata)->mustStop() ? 1 : 0;
}

// Collections before a refused allocation is given up: none once the evaluation must stop,
// since memory is refused then whatever a collection frees.
extern "C" int vintrel_script_gc_retries(void* udata) {
  return static_cast<vintrel::ScriptHost::State*>(udata)->mustStop() ? 0 : 10;
}

namespace vintrel {
namespace {

// Each block carries its size in front, so the engine's memory can be counted and capped.
constexpr std::size_t kHeader = alignof(std::max_align_t);

std::size_t BlockSize(void* block) {
  std::size_t size;
  std::memcpy(&size, static_cast<char*>(block) - kHeader, sizeof size);
  return size;
}

bool MayGrow(ScriptHost::State* s, std::size_t extra) {
  // Reading the clock on every small allocation costs more than the allocation; every 64th
  // and every large one will do, the executor's own check covers script code.
  if (s->evaluating.load(std::memory_order_relaxed) &&
      (s->expired.load(std::memory_order_relaxed) ||
       s->interrupted.load(std::memory_order_relaxed) || (++s->allocations & 63) == 0 ||
       extra >= 64 * 1024) &&
      s->mustStop()) {
    return false;
  }
  const std::size_t limit = s->memoryLimit.load(std::memory_order_relaxed);
  return limit == 0 || s->used.load(std::memory_order_relaxed) + extra <= limit;
}

void* Allocate(void* udata, duk_size_t size) {
  auto* s = static_cast<ScriptHost::State*>(udata);
  if (size > SIZE_MAX - kHeader || !MayGrow(s, size + kHeader)) return nullptr;
  char* raw = static_cast<char*>(std::malloc(size + kHeader));
  if (raw == nullptr) return nullptr;
  const std::size_t stored = size;
  std::memcpy(raw, &stored, sizeof stored);
  s->used.fetch_add(size + kHeader, std::memory_order_relaxed);
  return raw + kHeader;
}

void Release(void* udata, void* ptr) {
  if (ptr == nullptr) return;
  auto* s = static_cast<ScriptHost::State*>(udata);
  s->used.fetch_sub(BlockSize(ptr) + kHeader, std::memory_order_relaxed);
  std::free(static_cast<char*>(ptr) - kHeader);
}

void* Reallocate(void* udata, void* ptr, duk_size_t size) {
  if (ptr == nullptr) return Allocate(udata, size);
  auto* s = static_cast<ScriptHost::State*>(udata);
  const std::size_t old = BlockSize(ptr);
  if (size > SIZE_MAX - kHeader) return nullptr;
  if (size > old && !MayGrow(s, size - old)) return nullptr;
  char* raw = static_cast<char*>(std::realloc(static_cast<char*>(ptr) - kHeader, size + kHeader));
  if (raw == nullptr) return nullptr;
  const std::size_t stored = size;
  std::memcpy(raw, &stored, sizeof stored);
  if (size > old) {
    s->used.fetch_add(size - old, std::memory_order_relaxed);
  } else {
    s->used.fetch_sub(old - size, std::memory_order_relaxed);
  }
  return raw + kHeader;
}

[[noreturn]] void Fatal(void*, const char* message) {
  std::fprintf(stderr, "script engine: fatal error: %s\n", message ? message : "");
  std::abort();
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

bool IsAscii(std::string_view s) {
  for (char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// ASCII is the same in code page 936 and in CESU-8; everything else goes through UTF-16.
std::string ToEngine(const Text& text) {
  if (IsAscii(text)) return text;
  return Utf16ToCesu8(AnsiToUtf16(text, true));
}

Text FromEngine(std::string_view s) {
  if (IsAscii(s)) return Text(s);
  return Utf16ToAnsi(Cesu8ToUtf16(s));
}

enum class Action { kProgram, kEval, kCall, kHasGlobal, kAssignJson };
enum class Result { kNone, kText, kNumber, kLogical };

// Plain data only: Duktape unwinds errors with longjmp, so nothing with a destructor may live
// in the frames it crosses.
struct Request {
  Action action;
  Result result;
  const char* code;
  std::size_t codeSize;
  const char* argument;
  std::size_t argumentSize;
  // Compiled form to load instead of compiling, or a request to hand one back (malloc'ed; the
  // caller frees it).
  const char* bytecode = nullptr;
  std::size_t bytecodeSize = 0;
  bool dump = false;
  char* dumped = nullptr;
  std::size_t dumpedSize = 0;
};

// Compiled forms of texts that come back, such as the engine script every document adds:
// loading bytecode costs a twentieth of compiling the text. Kept only for small texts seen
// twice, and only a few; the bytecode never leaves the process that made it.
class BytecodeCache {
 public:
  static constexpr std::size_t kMaxText = 16 * 1024;

  std::shared_ptr<const std::string> find(Action action, const std::string& code) {
    std::lock_guard lock(mutex_);
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      if (it->action == action && it->code == code) {
        auto bytecode = it->bytecode;
        if (it != entries_.begin()) std::rotate(entries_.begin(), it, it + 1);
        return bytecode;
      }
    }
    return nullptr;
  }

  // True from the second time a text is met (among the last few texts).
  bool seenBefore(Action action, const std::string& code) {
    const std::size_t hash = std::hash<std::string>{}(code) ^ static_cast<std::size_t>(action);
    std::lock_guard lock(mutex_);
    for (std::size_t h : seen_) {
      if (h == hash) return true;
    }
    seen_[next_++ % seen_.size()] = hash;
    return false;
  }

  void keep(Action action, const std::string& code, std::string bytecode) {
    auto entry = Entry{action, code, std::make_shared<const std::string>(std::move(bytecode))};
    std::lock_guard lock(mutex_);
    if (entries_.size() == kMaxEntries) entries_.pop_back();
    entries_.insert(entries_.begin(), std::move(entry));
  }

 private:
  static constexpr std::size_t kMaxEntries = 16;
  struct Entry {
    Action action;
    std::string code;
    std::shared_ptr<const std::string> bytecode;
  };
  std::mutex mutex_;
  std::vector<Entry> entries_;
  std::array<std::size_t, 64> seen_{};
  std::size_t next_ = 0;
};

BytecodeCache& Cache() {
  static BytecodeCache cache;
  return cache;
}

duk_ret_t Evaluate(duk_context* ctx, void* udata) {
  auto* r = static_cast<Request*>(udata);
  switch (r->action) {
    case Action::kEval:
      if (EvaluateSimpleExpression(ctx, r->code, r->codeSize)) break;
      [[fallthrough]];
    case Action::kProgram: {
      if (r->bytecode != nullptr) {
        void* buffer = duk_push_fixed_buffer(ctx, r->bytecodeSize);
        std::memcpy(buffer, r->bytecode, r->bytecodeSize);
        duk_load_function(ctx);
      } else {
        const duk_uint_t flags = r->action == Action::kEval ? DUK_COMPILE_EVAL : 0;
        duk_push_lstring(ctx, r->code, r->codeSize);
        duk_push_string(ctx, "input");
        duk_compile(ctx, flags);
        if (r->dump) {
          duk_dup_top(ctx);
          duk_dump_function(ctx);
          duk_size_t size = 0;
          const void* data = duk_get_buffer(ctx, -1, &size);
          char* copy = static_cast<char*>(std::malloc(size));
          if (copy != nullptr) {
            std::memcpy(copy, data, size);
            r->dumped = copy;
            r->dumpedSize = size;
          }
          duk_pop(ctx);
        }
      }
      duk_call(ctx, 0);
      break;
    }
    case Action::kCall:
      duk_push_global_object(ctx);
      duk_get_prop_lstring(ctx, -1, r->code, r->codeSize);
      duk_remove(ctx, -2);
      duk_push_lstring(ctx, r->argument, r->argumentSize);
      duk_call(ctx, 1);
      break;
    case Action::kHasGlobal:
      // The global scope of ES5 is the global object and its prototype chain.
      duk_push_global_object(ctx);
      duk_push_boolean(ctx, duk_has_prop_lstring(ctx, -1, r->code, r->codeSize));
      duk_remove(ctx, -2);
      break;
    case Action::kAssignJson:
      duk_push_global_object(ctx);
      duk_push_lstring(ctx, r->argument, r->argumentSize);
      duk_json_decode(ctx, -1);
      duk_put_prop_lstring(ctx, -2, r->code, r->codeSize);
      duk_pop(ctx);
      duk_push_true(ctx);
      break;
  }
  switch (r->result) {
    case Result::kNone:
      break;
    case Result::kText:
      // String(value) for anything but undefined and null.
      if (duk_is_null_or_undefined(ctx, -1)) {
        duk_pop(ctx);
        duk_push_string(ctx, "");
      } else if (duk_is_symbol(ctx, -1)) {
        duk_get_global_string(ctx, "String");
        duk_swap(ctx, -1, -2);
        duk_call(ctx, 1);
      } else {
        duk_to_string(ctx, -1);
      }
      break;
    case Result::kNumber:
      if (duk_is_number(ctx, -1)) break;
      if (duk_is_string(ctx, -1) || duk_is_boolean(ctx, -1)) {
        const double d = duk_to_number(ctx, -1);
        duk_pop(ctx);
        duk_push_number(ctx, std::isnan(d) ? 0.0 : d);
      } else {
        duk_pop(ctx);
        duk_push_number(ctx, 0.0);
      }
      break;
    case Result::kLogical: {
      const bool b = duk_to_boolean(ctx, -1);
      duk_pop(ctx);
      duk_push_boolean(ctx, b);
      break;
    }
  }
  return 1;
}

// Removes what could reach beyond plain computation. The Duktape object can register
// finalizers, which would run at heap destruction outside any deadline, and inspect internals.
duk_ret_t Sandbox(duk_context* ctx, void*) {
  duk_push_global_object(ctx);
  duk_del_prop_string(ctx, -1, "Duktape");
  duk_pop(ctx);
  return 0;
}

}  // namespace

ScriptHost::ScriptHost(std::unique_ptr<State> state) : state_(std::move(state)) {}

ScriptHost::~ScriptHost() = default;

std::shared_ptr<ScriptHost> ScriptHost::create(const Text& progId) {
  if (!EqualsIgnoringCase(progId, "MSScriptControl.ScriptControl") &&
      !EqualsIgnoringCase(progId, "scriptcontrol")) {
    return nullptr;
  }
  auto state = std::make_unique<State>();
  state->ctx = duk_create_heap(Allocate, Reallocate, Release, state.get(), Fatal);
  if (state->ctx == nullptr) return nullptr;
  if (duk_safe_call(state->ctx, Sandbox, nullptr, 0, 1) != DUK_EXEC_SUCCESS) return nullptr;
  duk_pop(state->ctx);
  return std::shared_ptr<ScriptHost>(new ScriptHost(std::move(state)));
}

void ScriptHost::setLanguage(const Text& language) {
  state_->languageOk =
      EqualsIgnoringCase(language, "JavaScript") || EqualsIgnoringCase(language, "JScript");
}

namespace {

// Runs one request under the host's limits. On success the converted result is left on the
// value stack and true is returned; on failure the stack is as before.
bool Invoke(ScriptHost::State& s, Request& request) {
  if (s.ctx == nullptr || !s.languageOk) return false;
  const long long limit = s.timeLimitMs.load(std::memory_order_relaxed);
  s.hasDeadline = limit > 0;
  if (s.hasDeadline) s.deadline = Clock::now() + std::chrono::milliseconds(limit);
  s.expired.store(false, std::memory_order_relaxed);
  s.interrupted.store(false, std::memory_order_relaxed);
  s.evaluating.store(true, std::memory_order_seq_cst);
  const duk_int_t rc = duk_safe_call(s.ctx, Evaluate, &request, 0, 1);
  const bool stopped = s.mustStop();
  s.evaluating.store(false, std::memory_order_seq_cst);
  if (rc != DUK_EXEC_SUCCESS || stopped) {
    duk_pop(s.ctx);
    return false;
  }
  return true;
}

Text PopText(duk_context* ctx) {
  duk_size_t size = 0;
  const char* p = duk_get_lstring(ctx, -1, &size);
  Text result = p != nullptr ? FromEngine(std::string_view(p, size)) : Text();
  duk_pop(ctx);
  return result;
}

// Runs script text, loading its compiled form when the cache has it.
bool InvokeCode(ScriptHost::State& s, Action action, Result result, const std::string& code) {
  Request request{action, result, code.data(), code.size(), nullptr, 0};
  std::shared_ptr<const std::string> bytecode;
  if (code.size() <= BytecodeCache::kMaxText &&
      !(action == Action::kEval && IsSimpleExpression(code.data(), code.size()))) {
    bytecode = Cache().find(action, code);
    if (bytecode) {
      request.bytecode = bytecode->data();
      request.bytecodeSize = bytecode->size();
    } else {
      request.dump = Cache().seenBefore(action, code);
    }
  }
  const bool ok = Invoke(s, request);
  if (request.dumped != nullptr) {
    std::unique_ptr<char, decltype(&std::free)> dumped(request.dumped, &std::free);
    Cache().keep(action, code, std::string(dumped.get(), request.dumpedSize));
  }
  return ok;
}

}  // namespace

void ScriptHost::addCode(const Text& script) {
  const std::string code = ToEngine(script);
  if (InvokeCode(*state_, Action::kProgram, Result::kNone, code)) duk_pop(state_->ctx);
}

Text ScriptHost::evalText(const Text& script) {
  const std::string code = ToEngine(script);
  if (!InvokeCode(*state_, Action::kEval, Result::kText, code)) return Text();
  return PopText(state_->ctx);
}

double ScriptHost::evalNumber(const Text& script) {
  const std::string code = ToEngine(script);
  if (!InvokeCode(*state_, Action::kEval, Result::kNumber, code)) return 0.0;
  const double d = duk_get_number(state_->ctx, -1);
  duk_pop(state_->ctx);
  return d;
}

bool ScriptHost::evalLogical(const Text& script) {
  const std::string code = ToEngine(script);
  if (!InvokeCode(*state_, Action::kEval, Result::kLogical, code)) return false;
  const bool b = duk_get_boolean(state_->ctx, -1) != 0;
  duk_pop(state_->ctx);
  return b;
}

Text ScriptHost::run(const Text& functionName, const Text& argument) {
  const std::string name = ToEngine(functionName);
  const std::string arg = ToEngine(argument);
  Request request{Action::kCall, Result::kText, name.data(), name.size(), arg.data(), arg.size()};
  if (!Invoke(*state_, request)) return Text();
  return PopText(state_->ctx);
}

bool ScriptHost::hasGlobal(const Text& name) {
  const std::string key = ToEngine(name);
  Request request{Action::kHasGlobal, Result::kLogical, key.data(), key.size(), nullptr, 0};
  if (!Invoke(*state_, request)) return false;
  const bool b = duk_get_boolean(state_->ctx, -1) != 0;
  duk_pop(state_->ctx);
  return b;
}

bool ScriptHost::assignJson(const Text& name, const Text& json) {
  const std::string key = ToEngine(name);
  const std::string value = ToEngine(json);
  Request request{Action::kAssignJson, Result::kNone, key.data(),
                  key.size(),          value.data(),  value.size()};
  if (!Invoke(*state_, request)) return false;
  duk_pop(state_->ctx);
  return true;
}

void ScriptHost::interrupt() {
  if (state_->evaluating.load(std::memory_order_seq_cst)) {
    state_->interrupted.store(true, std::memory_order_seq_cst);
  }
}

void ScriptHost::setTimeLimit(std::chrono::milliseconds limit) {
  state_->timeLimitMs.store(limit.count() > 0 ? limit.count() : 0, std::memory_order_relaxed);
}

std::chrono::milliseconds ScriptHost::timeLimit() const {
  return std::chrono::milliseconds(state_->timeLimitMs.load(std::memory_order_relaxed));
}

void ScriptHost::setMemoryLimit(std::size_t bytes) {
  state_->memoryLimit.store(bytes, std::memory_order_relaxed);
}

std::size_t ScriptHost::memoryLimit() const {
  return state_->memoryLimit.load(std::memory_order_relaxed);
}

std::size_t ScriptHost::memoryUsed() const { return state_->used.load(std::memory_order_relaxed); }

}  // namespace vintrel
