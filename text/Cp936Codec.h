#pragma once

#include <cstddef>
#include <cstdint>

namespace vintrel::cp936 {

// Table-driven conversion between code page 936 and UTF-16LE, built once from ICU's
// windows-936-2000 converter so that it gives exactly ICU's results, at several times its speed.

// Whether the tables could be built; when false, convert with ICU instead.
bool Available();

// Decodes bytes (none of them zero) into UTF-16LE at `out`, which has room for 2 * size bytes.
// Stops before the first sequence the tables do not cover (an unassigned or broken one), which is
// for ICU to convert together with the rest. Returns the bytes consumed; `units` gets the units
// written.
std::size_t Decode(const std::uint8_t* bytes, std::size_t size, std::uint8_t* out,
                   std::size_t& units);

// Encodes UTF-16LE units up to the first zero unit at `out`, which has room for 2 * units bytes.
// Characters code page 936 cannot hold, surrogate pairs and lone surrogates become "?".
// Returns the bytes written.
std::size_t Encode(const std::uint8_t* utf16le, std::size_t units, char* out);

}  // namespace vintrel::cp936
