#pragma once

namespace vintrel {

// What JsonDocument::typeOf reports for the value at a path. There is no code 3.
enum JsonType : int {
  kJsonUnknown = -1,  // anything else, or a missing member earlier on the path
  kJsonNull = 0,      // null or undefined, also a missing last member
  kJsonBoolean = 1,
  kJsonNumber = 2,
  kJsonObject = 4,
  kJsonArray = 5,
  kJsonText = 6,
};

}  // namespace vintrel
