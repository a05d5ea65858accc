/*
 * Builds the window's configuration from three values fixed at build time.
 */
#include "app/AppConfig.h"

namespace vintrel {

AppConfig AppConfig::fromBuild() {
  return AppConfig{VINTREL_CATALOGUE_HOST, VINTREL_SERVICE_PAGE, VINTREL_FORUM_PAGE};
}

}  // namespace vintrel
