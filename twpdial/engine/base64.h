#pragma once
// Base64 (RFC 4648, section 4) over texts whose characters are bytes of the single-byte code page:
// the SMTP sender's authentication texts and challenges, the WCTP sender's packets.
// Decoding takes text from peers, so it is strict and bounded: anything but the alphabet and
// correctly placed "=" pads, or more than kBase64MaxInput characters, is an error.
#include <QString>
#include <array>
#include <cstdint>

namespace twpdial::mdlRHSched {

// Largest Base64 text decoded (far beyond any challenge or packet).
constexpr qsizetype kBase64MaxInput = 1 << 20;

// The Base64 form of a text, on one line. A character without a single-byte code raises
// TwError InvalidArgument.
QString base64_encode(const QString& text);
// The decoded text. A character outside the alphabet, a misplaced "=", anything after a padded
// group, or too long an input raises TwError InvalidArgument. Characters after the last complete
// group of four are checked but otherwise ignored.
QString base64_decode(const QString& text);

// Four Base64 characters of three bytes.
std::array<char, 4> base64_encode_group(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2);
// Three bytes of four 6-bit values.
std::array<std::uint8_t, 3> base64_decode_group(int v0, int v1, int v2, int v3);
// Value of each character code: 0..63 for the alphabet, 64 for "=", -1 for anything else.
std::array<int, 256> base64_decode_table();

constexpr std::uint8_t byte_shl2(std::uint8_t b) { return std::uint8_t((b & 63) * 4); }
constexpr std::uint8_t byte_shl4(std::uint8_t b) { return std::uint8_t((b & 15) * 16); }
constexpr std::uint8_t byte_shl6(std::uint8_t b) { return std::uint8_t((b & 3) * 64); }
constexpr std::uint8_t byte_shr2(std::uint8_t b) { return std::uint8_t((b / 4) & 63); }
constexpr std::uint8_t byte_shr4(std::uint8_t b) { return std::uint8_t((b / 16) & 15); }
constexpr std::uint8_t byte_shr6(std::uint8_t b) { return std::uint8_t((b / 64) & 3); }

}  // namespace twpdial::mdlRHSched

namespace twpdial::frmRHSched {

// base64_encode of the text; the empty text when it cannot be encoded.
QString EncodeBase64(const QString& DataIn);
// base64_decode of the text without its carriage returns and line feeds; the empty text when it
// cannot be decoded.
QString DecodeBase64(const QString& DataIn);

}  // namespace twpdial::frmRHSched
