#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vintrel::fuzz {

// Seeds stay writable by hand: an input is a flag byte followed by fields separated by NUL bytes.
struct FuzzInput {
  std::uint8_t flags = 0;
  std::vector<std::string> fields;

  FuzzInput(const std::uint8_t* data, std::size_t size, std::size_t wanted) {
    if (size > 0) {
      flags = data[0];
      ++data;
      --size;
    }
    std::string current;
    for (std::size_t i = 0; i < size; ++i) {
      if (data[i] == 0 && fields.size() + 1 < wanted) {
        fields.push_back(current);
        current.clear();
      } else {
        current += static_cast<char>(data[i]);
      }
    }
    fields.push_back(current);
    fields.resize(wanted);
  }

  bool flag(int bit) const { return (flags >> bit) & 1; }
  // A small signed number from the flag byte's high bits, for start positions near the edges.
  int smallNumber(std::size_t textSize) const {
    const int pick = flags >> 4;
    const int size = static_cast<int>(textSize);
    switch (pick & 3) {
      case 0:
        return 0;
      case 1:
        return (pick >> 2) - 2;  // -2 .. 1
      case 2:
        return size - (pick >> 2) + 1;
      default:
        return -size - 1 + (pick >> 2);
    }
  }
};

}  // namespace vintrel::fuzz
