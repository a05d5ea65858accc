#pragma once

#include "text/Text.h"

namespace vintrel {

// Where the window searches and what its two pictures open. The program itself always runs with
// the build's values; tests point a window at a local server.
struct AppConfig {
  Text catalogueHost;  // host[:port] of the search service, without scheme
  Text servicePage;    // the service's public web page (emblem)
  Text forumPage;      // the forum's home page (wordmark)

  static AppConfig fromBuild();
};

}  // namespace vintrel
