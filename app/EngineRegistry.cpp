/*
 * Wraps ScriptHost::create in a factory that records each engine it makes as a weak pointer, so
 * interruptAll can reach every engine still alive without keeping any of them alive.
 */
#include "app/EngineRegistry.h"

#include <algorithm>

namespace vintrel {

ScriptHost::Factory EngineRegistry::factory() {
  // Shares the list, not `this`: documents may outlive a moved-from registry.
  auto mutex = mutex_;
  auto engines = engines_;
  return [mutex, engines](const Text& progId) {
    std::shared_ptr<ScriptHost> engine = ScriptHost::create(progId);
    if (engine) {
      std::lock_guard lock(*mutex);
      // Expired entries are pruned on each creation, so the list does not grow with freed engines.
      std::erase_if(*engines, [](const std::weak_ptr<ScriptHost>& e) { return e.expired(); });
      engines->push_back(engine);
    }
    return engine;
  };
}

void EngineRegistry::interruptAll() {
  // Strong references are taken under the lock and the engines are interrupted after it is
  // released, so no engine is freed mid-call and the factory is not blocked.
  std::vector<std::shared_ptr<ScriptHost>> live;
  {
    std::lock_guard lock(*mutex_);
    for (const auto& weak : *engines_) {
      if (auto engine = weak.lock()) live.push_back(std::move(engine));
    }
  }
  for (const auto& engine : live) engine->interrupt();
}

}  // namespace vintrel
