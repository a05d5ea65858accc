#pragma once

#include <string>

namespace vintrel::bench {

// A search answer in the catalogue's format with `hits` hits, Chinese names included, as UTF-8
// text with its escapes already turned into characters.
std::string CatalogueAnswer(int hits);

}  // namespace vintrel::bench
