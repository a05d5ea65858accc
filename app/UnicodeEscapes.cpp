/*
 * Two text helpers: one decodes escape sequences with a script engine made for each call, and the
 * other drops every percent sign.
 */
#include "app/UnicodeEscapes.h"

#include <algorithm>

#include "app/AppTexts.h"
#include "script/ScriptHost.h"

namespace vintrel {

Text decodeUnicodeEscapes(const Text& text) {
  const std::shared_ptr<ScriptHost> engine = ScriptHost::create("scriptcontrol");
  // Because the engine is created, loaded and released on each call, no state carries over between
  // calls.
  if (!engine) return Text();
  engine->setLanguage("JScript");
  engine->evalText(app_texts::kDecoderScript);
  return engine->run("unUnicode", text);
}

Text RemovePercentSigns(const Text& text) {
  Text result = text;
  result.erase(std::remove(result.begin(), result.end(), '%'), result.end());
  return result;
}

}  // namespace vintrel
