#pragma once

#include <QString>

#include "text/Text.h"

namespace vintrel {

// The one place where the program's code page 936 texts meet Qt's UTF-16 strings.
QString ToQString(const Text& text);
Text FromQString(const QString& text);

}  // namespace vintrel
