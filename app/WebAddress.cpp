/*
 * Checks that an address begins with an http or https scheme, and only then hands it to the
 * desktop to open.
 */
#include "app/WebAddress.h"

#include <QDesktopServices>
#include <QUrl>

#include "app/QtText.h"

namespace vintrel {

namespace {

bool StartsWithNoCase(const Text& text, const char* prefix) {
  std::size_t i = 0;
  // Only the text's capitals are lowered, so the prefix must be given in lower case; a text
  // shorter than the prefix fails.
  for (; prefix[i] != '\0'; ++i) {
    if (i >= text.size()) return false;
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

}  // namespace

bool IsWebAddress(const Text& address) {
  return StartsWithNoCase(address, "http://") || StartsWithNoCase(address, "https://");
}

void OpenWebAddress(const Text& address) {
  if (!IsWebAddress(address)) return;
  QDesktopServices::openUrl(QUrl(ToQString(address), QUrl::TolerantMode));
}

}  // namespace vintrel
