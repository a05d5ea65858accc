#pragma once

#include <memory>

#include "json/JsonType.h"
#include "script/ScriptHost.h"
#include "text/Text.h"

namespace vintrel {

// One JSON value, the root, held as a variable inside a script engine of the document's own. Every
// operation composes a short script from fixed pieces and the caller's texts and has the engine
// evaluate it. A path is member-access syntax relative to the root ("data.list[0].softname"); the
// empty path is the root. Failures give empty text, 0, false or an empty list.
//
// A document is used by one thread at a time; it may be created, parsed and destroyed on different
// threads.
class JsonDocument {
 public:
  // An empty factory means ScriptHost::create. Documents made by getSubDocument and
  // getElementDocument use the same factory.
  explicit JsonDocument(ScriptHost::Factory factory = {});
  virtual ~JsonDocument();
  JsonDocument(const JsonDocument&) = delete;
  JsonDocument& operator=(const JsonDocument&) = delete;

  virtual void destroy();
  // A second document on the same engine: both see one root until one of them parses.
  virtual std::unique_ptr<JsonDocument> copy();
  virtual void init();
  // Makes the value of the text the root, on a fresh engine. The text runs as script; with
  // direct false it goes through eval() first.
  virtual bool parse(const Text& text, bool direct = false);
  virtual bool clear();
  virtual Text serialize();
  virtual bool setValue(const Text& path, const Text& value, bool asJson = false);
  virtual bool setJson(const Text& path, const Text& json);
  virtual bool resolvePath(Text& path);
  virtual bool exists(const Text& path);
  virtual int typeOf(const Text& path);
  virtual Text getText(const Text& path, bool asJson = false);
  virtual int getMemberNames(TextList& list, const Text& path);
  virtual int getCount(const Text& path);
  virtual std::unique_ptr<JsonDocument> getSubDocument(const Text& path);
  virtual bool addToArray(const Text& value, const Text& path, bool asJson = false,
                          bool atFront = false);
  virtual std::unique_ptr<JsonDocument> getElementDocument(int index, const Text& path);
  virtual Text getElementText(int index, const Text& path, bool asJson = false);
  virtual bool setElement(int index, const Text& path, const Text& value, bool asJson = false);
  virtual bool removeElement(int index, const Text& path);
  virtual bool remove(const Text& path);
  virtual bool setNumber(const Text& path, double number);
  virtual double getNumber(const Text& path);
  virtual Text getJson(const Text& path);
  virtual std::shared_ptr<ScriptHost> getEngine();
  virtual int getLeafValues(TextList& list, const Text& path, bool recursive = false);

 private:
  struct Shared {};
  JsonDocument(Shared, const JsonDocument& source);

  bool nameMayResolve(const Text& path);
  Text fullPath(const Text& path);
  Text evalText(const Text& script);
  double evalNumber(const Text& script);
  bool evalLogical(const Text& script);
  std::unique_ptr<JsonDocument> documentOf(const Text& value);

  Text varName_;
  std::shared_ptr<ScriptHost> engine_;
  ScriptHost::Factory factory_;
  // The engine is as init left it and nobody else holds it, so parse need not make a new one.
  bool pristine_ = false;
};

}  // namespace vintrel
