/*
 * Cookie-string helpers: merging lists incoming items first, keeps unmentioned old ones and drops
 * "=deleted" items, and IndexOfItem counts from 1.
 */
#pragma once

#include "text/Text.h"

namespace vintrel {

Text MergeCookies(const Text& existing, const Text& incoming);
Text CookieName(const Text& item);
bool HasCookieName(const TextList& items, const Text& name);
Text RemoveDuplicateItems(const Text& text, const Text& separator);
int IndexOfItem(const TextList& list, const Text& text);

}  // namespace vintrel
