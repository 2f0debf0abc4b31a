#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace corvanta::time {

// Fills the buffer with bytes from the kernel's random source (getrandom(2)). Blocks only until
// the kernel's pool is first initialised. Throws std::system_error when the call fails.
void fillSecureRandom(std::span<std::byte> buffer);

std::vector<std::byte> secureRandomBytes(std::size_t count);
std::uint32_t secureRandomUint32();

// A random version-4 UUID in its 36-character lower-case text form, e.g.
// "0f6c3c8e-6b7a-4f0e-9d8a-1c2b3d4e5f60".
std::string randomUuidV4();

}  // namespace corvanta::time
