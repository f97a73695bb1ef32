// The value of a Content-Length header as a 32-bit size. Windows-free: the
// text comes from the network.
#pragma once

#include <cstdint>

namespace lumora {

enum class ContentLength {
  kOk,        // *value holds the length
  kMissing,   // no decimal digit where the value should start
  kTooLarge,  // 4 GiB or more: no 32-bit size can hold it
};

// Reads the leading decimal digits of `text` (after any spaces or tabs) into
// `*value`, refusing a value that does not fit in 32 bits instead of letting
// it wrap. Works on narrow and wide text; `text` may be null.
template <typename Char>
ContentLength ParseContentLength(const Char* text, uint32_t* value) {
  *value = 0;
  if (!text) return ContentLength::kMissing;
  while (*text == Char(' ') || *text == Char('\t')) ++text;
  if (*text < Char('0') || *text > Char('9')) return ContentLength::kMissing;
  uint64_t total = 0;
  for (; *text >= Char('0') && *text <= Char('9'); ++text) {
    total = total * 10 + static_cast<uint64_t>(*text - Char('0'));
    if (total > UINT32_MAX) return ContentLength::kTooLarge;
  }
  *value = static_cast<uint32_t>(total);
  return ContentLength::kOk;
}

}  // namespace lumora
