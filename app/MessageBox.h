#pragma once

#include "text/Text.h"

namespace vintrel {

// The program's message box: title "提示", no icon, no owner, modal for the whole program, one OK
// button. Returns when the user has closed it.
void ShowMessage(const Text& text);

}  // namespace vintrel
