// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// WAV files for the sound tests: 16-bit PCM whose header claims `rate` and `channels`; `samples`
// holds each frame's channels one after the other.

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

inline std::string wavFile(const std::vector<std::int16_t>& samples, std::uint32_t rate,
                           std::uint16_t channels = 1) {
  std::string bytes;
  const auto put16 = [&](std::uint16_t v) {
    bytes += static_cast<char>(v & 0xff);
    bytes += static_cast<char>(v >> 8);
  };
  const auto put32 = [&](std::uint32_t v) {
    put16(static_cast<std::uint16_t>(v & 0xffff));
    put16(static_cast<std::uint16_t>(v >> 16));
  };
  const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
  bytes += "RIFF";
  put32(36 + dataBytes);
  bytes += "WAVEfmt ";
  put32(16);
  put16(1);  // PCM
  put16(channels);
  put32(rate);
  put32(static_cast<std::uint32_t>(std::uint64_t{rate} * 2 * channels));
  put16(static_cast<std::uint16_t>(2 * channels));
  put16(16);
  bytes += "data";
  put32(dataBytes);
  for (const std::int16_t s : samples) put16(static_cast<std::uint16_t>(s));
  return bytes;
}

}  // namespace testsupport
