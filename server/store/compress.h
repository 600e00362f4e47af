// The stores keep a verified replay deflated (zlib), and give it back as it was uploaded.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace scores {

std::vector<uint8_t> Deflate(std::span<const uint8_t> bytes);
// `size`: the bytes it was made from. None when the data is damaged or of another size.
std::optional<std::vector<uint8_t>> Inflate(std::span<const uint8_t> deflated, size_t size);

}  // namespace scores
