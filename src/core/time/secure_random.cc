/*
 * Draws random bytes from the kernel and shapes them into byte vectors, 32-bit numbers and UUID
 * text. The other functions all fill their buffers through fillSecureRandom, so its exception
 * reaches their callers too.
 */
#include "core/time/secure_random.h"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <system_error>

namespace corvanta::time {

void fillSecureRandom(std::span<std::byte> buffer) {
  std::size_t filled = 0;
  while (filled < buffer.size()) {
    ssize_t n = getrandom(buffer.data() + filled, buffer.size() - filled, 0);
    if (n < 0) {
      // A signal interrupted the call before any bytes arrived, so it is simply repeated.
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category(), "getrandom");
    }
    // getrandom may return fewer bytes than asked; the loop requests the rest.
    filled += static_cast<std::size_t>(n);
  }
}

std::vector<std::byte> secureRandomBytes(std::size_t count) {
  std::vector<std::byte> bytes(count);
  fillSecureRandom(bytes);
  return bytes;
}

std::uint32_t secureRandomUint32() {
  std::array<std::byte, 4> b;
  fillSecureRandom(b);
  return std::to_integer<std::uint32_t>(b[0]) << 24 | std::to_integer<std::uint32_t>(b[1]) << 16 |
         std::to_integer<std::uint32_t>(b[2]) << 8 | std::to_integer<std::uint32_t>(b[3]);
}

std::string randomUuidV4() {
  std::array<std::byte, 16> b;
  fillSecureRandom(b);
  b[6] = (b[6] & std::byte{0x0f}) | std::byte{0x40};  // version 4
  b[8] = (b[8] & std::byte{0x3f}) | std::byte{0x80};  // RFC 4122 variant
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (std::size_t i = 0; i < b.size(); ++i) {
    // Hyphens before these bytes give the 8-4-4-4-12 grouping.
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    auto v = std::to_integer<unsigned>(b[i]);
    out.push_back(kHex[v >> 4]);
    out.push_back(kHex[v & 0xf]);
  }
  return out;
}

}  // namespace corvanta::time
