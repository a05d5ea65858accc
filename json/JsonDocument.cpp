#include "json/JsonDocument.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "text/TextSearch.h"

namespace vintrel {
namespace {

// The support functions every document's engine holds. "kind" is the text that
// Object.prototype.toString gives for a value.
const char kEngineScript[] = R"JS(
function get__nodeValue(str_json, recursion) {
  for (var key in str_json) {
    var kind = Object.prototype.toString.call(str_json[key]);
    if (kind == '[object Object]' || kind == '[object Array]') {
      if (recursion) get__nodeValue(str_json[key], recursion);
    } else if (kind == '[object String]' || kind == '[object Number]' || kind == '[object Boolean]') {
      str_all.push(str_json[key]);
    }
  }
  return str_all;
}
function get__count(value) {
  return Object.prototype.toString.call(value) == '[object Array]' ? value.length : 0;
}
function get__name_All(value) {
  if (Object.prototype.toString.call(value) != '[object Object]') return '';
  var names = [];
  for (var key in value) {
    if (typeof value[key] != 'function') names.push(key);
  }
  return names.join('\r\n');
}
function get__extend(target, source) {
  if (Object.prototype.toString.call(target) == '[object Array]') {
    for (var i = 0; i < source.length; i++) target.push(source[i]);
    return target;
  }
  for (var key in source) {
    switch (typeof target[key]) {
      case 'string':
      case 'boolean':
      case 'undefined':
      case 'number':
        target[key] = source[key];
        break;
      case 'object':
        target[key] = get__extend(target[key], source[key]);
        break;
    }
  }
  return target;
}
if (typeof JSON == 'undefined') {
  JSON = {};
}
if (!Object.prototype.toJSONString) {
  Object.prototype.toJSONString = function (filter) {
    return JSON.stringify(this, filter);
  };
  Object.prototype.parseJSON = function (filter) {
    return JSON.parse(this, filter);
  };
}
)JS";

const char kProgId[] = "MSScriptControl.ScriptControl";
// Turns each U+2400 that stands for a stored backslash back into one backslash.
const char kUnprotect[] = ".replace(str_reg, '\\\\')";
// Separator of getLeafValues: "[2020年7月20日20时0分0秒]" in code page 936.
const char kLeafSeparator[] =
    "[2020\xC4\xEA"
    "7\xD4\xC2"
    "20\xC8\xD5"
    "20\xCA\xB1"
    "0\xB7\xD6"
    "0\xC3\xEB]";

Text IndexText(int index) { return std::to_string(index); }

bool IsIdentifierByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '$';
}

// The name a path starts with, when "path != null" is sure to read that name before anything
// else happens: one expression statement (no declarations to hoist), the name followed by a
// member access or nothing (so it is read, not assigned). Empty when that cannot be told.
Text LeadingName(const Text& path) {
  std::size_t n = 0;
  while (n < path.size() && IsIdentifierByte(path[n])) ++n;
  if (n == 0 || (path[0] >= '0' && path[0] <= '9')) return Text();
  if (n < path.size() && path[n] != '.' && path[n] != '[') return Text();
  if (path.find_first_of(";{}\r\n") != Text::npos) return Text();
  return path.substr(0, n);
}

// An object or array text: only then does the eval form give the value of the text itself.
bool StartsAsContainer(const Text& text) {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  return first != Text::npos && (text[first] == '{' || text[first] == '[');
}

// Single quotes around the value, without escaping.
Text Quoted(const Text& value) { return "'" + value + "'"; }

}  // namespace

JsonDocument::JsonDocument(ScriptHost::Factory factory)
    : varName_("da"), factory_(std::move(factory)) {
  if (!factory_) factory_ = [](const Text& progId) { return ScriptHost::create(progId); };
  init();
}

JsonDocument::JsonDocument(Shared, const JsonDocument& source)
    : varName_(source.varName_), engine_(source.engine_), factory_(source.factory_) {}

JsonDocument::~JsonDocument() { destroy(); }

void JsonDocument::destroy() {
  engine_.reset();
  pristine_ = false;
}

std::unique_ptr<JsonDocument> JsonDocument::copy() {
  pristine_ = false;
  return std::unique_ptr<JsonDocument>(new JsonDocument(Shared{}, *this));
}

void JsonDocument::init() {
  pristine_ = false;
  engine_ = factory_(kProgId);
  if (!engine_) return;
  engine_->setLanguage("JavaScript");
  engine_->addCode(kEngineScript);
  engine_->evalLogical("var " + varName_ +
                       " = {}, str_Code = String.fromCharCode(9216), str_reg = new "
                       "RegExp(str_Code, 'g')");
  pristine_ = true;
}

bool JsonDocument::parse(const Text& text, bool direct) {
  // A fresh engine for every parse; one that nothing has touched since init is fresh already.
  if (engine_ && !(pristine_ && engine_.use_count() == 1)) {
    engine_.reset();
    init();
  }
  if (!engine_) return false;
  pristine_ = false;
  engine_->evalLogical("var " + varName_ + " = null");
  // A JSON object or array gives the same root as script, where compiling it as script costs
  // ten times more. Anything the JSON reader refuses runs as script, as before.
  const bool readAsJson = StartsAsContainer(text) && engine_->assignJson(varName_, text);
  if (!readAsJson) {
    engine_->addCode("var " + varName_ + " = " + (direct ? text : "eval(" + text + ")"));
  }
  return engine_->evalLogical(varName_ + " != null");
}

bool JsonDocument::clear() { return evalLogical(varName_ + " = {}"); }

Text JsonDocument::serialize() { return evalText("JSON.stringify(" + varName_ + ")" + kUnprotect); }

bool JsonDocument::setValue(const Text& path, const Text& value, bool asJson) {
  Text p = path;
  const bool exists = resolvePath(p);
  if (asJson) {
    // An empty value is an empty object, for the merge and the assignment alike.
    const Text json = value.empty() ? Text("{}") : value;
    const Text kind = evalText("Object.prototype.toString.call(" + p + ")");
    if (exists && kind == "[object Object]") {
      return evalLogical(p + " = get__extend(" + p + ", " + json + "); true");
    }
    return evalLogical(p + " = eval(" + json + "); true");
  }
  Text escaped = ReplaceAll(value, "\\", "\\\\");
  escaped = ReplaceAll(escaped, "'", "\\'");
  escaped = ReplaceAll(escaped, "\"", "\\\"");
  escaped = ReplaceAll(escaped, "\r", "\\r");
  escaped = ReplaceAll(escaped, "\n", "\\n");
  return evalLogical(p + " = '" + escaped + "'.replace(/\\\\/g, str_Code); true");
}

bool JsonDocument::setJson(const Text& path, const Text& json) {
  return evalLogical(fullPath(path) + " = eval(" + json + "); true");
}

bool JsonDocument::resolvePath(Text& path) {
  if (path.starts_with(varName_) && nameMayResolve(path) && evalLogical(path + " != null")) {
    return true;
  }
  if (path.empty()) {
    path = varName_;
  } else if (path[0] == '[') {
    path = varName_ + path;
  } else {
    path = varName_ + "." + path;
  }
  return evalLogical(path + " != null");
}

bool JsonDocument::exists(const Text& path) {
  Text p = path;
  return resolvePath(p);
}

int JsonDocument::typeOf(const Text& path) {
  const Text p = fullPath(path);
  if (evalLogical(p + " == null")) return kJsonNull;
  const Text kind = evalText("Object.prototype.toString.call(" + p + ")");
  if (kind == "[object String]") return kJsonText;
  if (kind == "[object Array]") return kJsonArray;
  if (kind == "[object Object]") return kJsonObject;
  if (kind == "[object Number]") return kJsonNumber;
  if (kind == "[object Boolean]") return kJsonBoolean;
  return kJsonUnknown;
}

Text JsonDocument::getText(const Text& path, bool asJson) {
  const Text p = fullPath(path);
  if (asJson) return evalText("JSON.stringify(" + p + ")" + kUnprotect);
  return evalText(p + ".toString()" + kUnprotect);
}

int JsonDocument::getMemberNames(TextList& list, const Text& path) {
  const Text p = fullPath(path);
  list = SplitText(evalText("get__name_All(" + p + ")"), "\r\n");
  return static_cast<int>(list.size());
}

int JsonDocument::getCount(const Text& path) {
  const double count = evalNumber("get__count(" + fullPath(path) + ")");
  // Clamped, never wrapped: a length beyond the int range is not a small or negative count.
  // Only a script that replaced the support function can give less than zero.
  if (std::isnan(count) || count <= 0) return 0;
  if (count >= static_cast<double>(std::numeric_limits<int>::max())) {
    return std::numeric_limits<int>::max();
  }
  return static_cast<int>(count);
}

std::unique_ptr<JsonDocument> JsonDocument::getSubDocument(const Text& path) {
  const Text p = fullPath(path);
  return documentOf(evalText("JSON.stringify(" + p + ")" + kUnprotect));
}

bool JsonDocument::addToArray(const Text& value, const Text& path, bool asJson, bool atFront) {
  const Text p = fullPath(path);
  const Text v = asJson ? value : Quoted(value);
  return evalLogical("if (Object.prototype.toString.call(" + p + ") != '[object Array]') { " + p +
                     " = new Array() } " + p + (atFront ? ".unshift(" : ".push(") + v + ")");
}

std::unique_ptr<JsonDocument> JsonDocument::getElementDocument(int index, const Text& path) {
  const Text p = fullPath(path);
  return documentOf(evalText("JSON.stringify(" + p + "[" + IndexText(index) + "])" + kUnprotect));
}

Text JsonDocument::getElementText(int index, const Text& path, bool asJson) {
  const Text p = fullPath(path);
  if (asJson) return evalText("JSON.stringify(" + p + "[" + IndexText(index) + "])" + kUnprotect);
  return evalText(p + "[" + IndexText(index) + "]" + kUnprotect);
}

bool JsonDocument::setElement(int index, const Text& path, const Text& value, bool asJson) {
  const Text p = fullPath(path);
  const Text v = asJson ? value : Quoted(value);
  return evalLogical(p + "[" + IndexText(index) + "] = " + v + "; true");
}

bool JsonDocument::removeElement(int index, const Text& path) {
  return evalLogical(fullPath(path) + ".splice(" + IndexText(index) + ", 1)");
}

bool JsonDocument::remove(const Text& path) { return evalLogical("delete " + fullPath(path)); }

bool JsonDocument::setNumber(const Text& path, double number) {
  const Text p = fullPath(path);
  // JSON has no form for these; "%.13g" would write nan or inf, which are not numbers in script.
  if (!std::isfinite(number)) return false;
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.13g", number);
  return evalLogical(p + " = " + buffer + "; true");
}

double JsonDocument::getNumber(const Text& path) { return evalNumber(fullPath(path)); }

Text JsonDocument::getJson(const Text& path) {
  return evalText("JSON.stringify(" + fullPath(path) + ")" + kUnprotect);
}

std::shared_ptr<ScriptHost> JsonDocument::getEngine() {
  pristine_ = false;
  return engine_;
}

int JsonDocument::getLeafValues(TextList& list, const Text& path, bool recursive) {
  const Text p = fullPath(path);
  evalLogical("var str_all = new Array()");
  evalLogical("get__nodeValue(" + p + ", " + (recursive ? "true" : "false") + ")");
  list = SplitText(evalText(Text("str_all.join('") + kLeafSeparator + "')"), kLeafSeparator);
  return static_cast<int>(list.size());
}

// False only when evaluating the path would fail at its first name, which no global holds
// ("data.list" on the root "da"): the evaluation and its error are spared.
bool JsonDocument::nameMayResolve(const Text& path) {
  if (!engine_) return false;
  const Text name = LeadingName(path);
  return name.empty() || engine_->hasGlobal(name);
}

Text JsonDocument::fullPath(const Text& path) {
  Text p = path;
  resolvePath(p);
  return p;
}

Text JsonDocument::evalText(const Text& script) {
  if (!engine_) return Text();
  pristine_ = false;
  return engine_->evalText(script);
}

double JsonDocument::evalNumber(const Text& script) {
  if (!engine_) return 0.0;
  pristine_ = false;
  return engine_->evalNumber(script);
}

bool JsonDocument::evalLogical(const Text& script) {
  if (!engine_) return false;
  pristine_ = false;
  return engine_->evalLogical(script);
}

// A new document whose root is the value of the JSON text, parsed in the eval form.
std::unique_ptr<JsonDocument> JsonDocument::documentOf(const Text& json) {
  auto document = std::make_unique<JsonDocument>(factory_);
  document->parse(json, false);
  return document;
}

}  // namespace vintrel
