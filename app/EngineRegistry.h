#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "script/ScriptHost.h"

namespace vintrel {

// Remembers the engines a document makes, so that shut-down can interrupt whatever script a worker
// is running in them right now.
class EngineRegistry {
 public:
  // A factory for JsonDocument that makes engines as usual and records them.
  ScriptHost::Factory factory();
  void interruptAll();

 private:
  void add(const std::shared_ptr<ScriptHost>& engine);

  std::shared_ptr<std::mutex> mutex_ = std::make_shared<std::mutex>();
  std::shared_ptr<std::vector<std::weak_ptr<ScriptHost>>> engines_ =
      std::make_shared<std::vector<std::weak_ptr<ScriptHost>>>();
};

}  // namespace vintrel
