#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

#include "text/Text.h"

namespace vintrel {

// One JavaScript engine (Duktape) with one global scope that persists between calls. The engine
// offers no host objects: scripts can compute and nothing else. Every evaluation runs under a
// deadline and every engine under a memory cap, because documents evaluate text that arrives from
// the network. One thread at a time may use a host; interrupt() may be called from any thread.
class ScriptHost {
 public:
  using Factory = std::function<std::shared_ptr<ScriptHost>(const Text& progId)>;

  static constexpr std::chrono::milliseconds kDefaultTimeLimit{5000};
  static constexpr std::size_t kDefaultMemoryLimit = std::size_t{256} << 20;

  // "MSScriptControl.ScriptControl" or "scriptcontrol", letter case ignored; nullptr for any
  // other name or when no engine can be made.
  static std::shared_ptr<ScriptHost> create(const Text& progId);

  ~ScriptHost();
  ScriptHost(const ScriptHost&) = delete;
  ScriptHost& operator=(const ScriptHost&) = delete;

  void setLanguage(const Text& language);  // "JavaScript" or "JScript"
  void addCode(const Text& script);
  Text evalText(const Text& script);      // the completion value as text; failure -> ""
  double evalNumber(const Text& script);  // failure -> 0
  bool evalLogical(const Text& script);   // failure -> false
  Text run(const Text& functionName, const Text& argument);
  void interrupt();  // any thread: the evaluation running now fails

  // Whether a name resolves in the global scope, without running any script text.
  bool hasGlobal(const Text& name);
  // Sets the global `name` to the value of the JSON text, read by the engine's JSON parser
  // (no script runs); false when the text is not JSON, and then nothing changes.
  bool assignJson(const Text& name, const Text& json);

  // Limits, per host. A limit of zero means none.
  void setTimeLimit(std::chrono::milliseconds limit);
  std::chrono::milliseconds timeLimit() const;
  void setMemoryLimit(std::size_t bytes);
  std::size_t memoryLimit() const;
  // Bytes the engine holds now.
  std::size_t memoryUsed() const;

  struct State;  // engine internals, shared with the allocator and the timeout check

 private:
  explicit ScriptHost(std::unique_ptr<State> state);

  std::unique_ptr<State> state_;
};

}  // namespace vintrel
