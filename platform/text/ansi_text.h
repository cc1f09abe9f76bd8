#pragma once
// The single-byte code page both programs use where a character has to be one byte: Base64, hex
// texts and byte filters on the wire, the byte codes of passwords and counted strings. It is the
// Western Windows code page (1252), so texts keep the codes the peers and stored data expect; its
// five unassigned bytes map to the control characters of the same value, as the Windows
// conversion does.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace platform {

// Code of a Unicode code point in the code page (0..255), or -1 when it has none.
int ansi_code(char32_t ch);
// The character of a code (0..255).
QChar ansi_char(unsigned char code);

// One byte per code point; a code point without a code becomes '?' and clears *ok.
QByteArray to_ansi(const QString& text, bool* ok = nullptr);
// One character per byte; never fails.
QString from_ansi(QByteArrayView bytes);

// Text files that other programs hand over (drop files, templates): UTF-8 when the bytes are
// valid UTF-8, as Linux programs write them, otherwise the single-byte code page (*utf8 says
// which).
QString decode_text_file(QByteArrayView bytes, bool* utf8 = nullptr);
// The other way, so that decode_text_file reads the text back whole: the single-byte code page,
// unless a character has no code there or the code-page bytes would pass for UTF-8 (and so be
// read as UTF-8); then UTF-8.
QByteArray encode_text_file(const QString& text);

}  // namespace platform
