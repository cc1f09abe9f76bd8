#pragma once
// The TAP wire format the engine writes: the control-character escape of message texts, the
// blocks of a page with their framing and three-character checksum. Texts become bytes in the
// single-byte code page.
#include "twpdial/engine/wire_id.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace twpdial::tap {

inline constexpr char STX = 2;
inline constexpr char ETX = 3;
inline constexpr char EOT = 4;
inline constexpr char ACK = 6;
inline constexpr char CR = 13;
inline constexpr char NAK = 21;
inline constexpr char SUB = 26;
inline constexpr char ESC = 27;
inline constexpr char RS = 30;
inline constexpr char US = 31;

// The checksum digits: the value v is written as the character 48 + v.
inline constexpr char kChecksumDigits[] = "0123456789:;<=>?";
// A block holds 248 characters less the pager id's length of text.
inline constexpr int kBlockRoom = 248;
// The most blocks one packet may take.
inline constexpr int kMaxBlocks = 11;

// Every control character (codes 0 to 31) as SUB followed by the character 64 higher: a line
// break becomes SUB "M" SUB "J". The field terminators and block separators can then never
// appear inside a text.
QString escape_controls(const QString& text);

// The text room of each block for a pager id (may be 0 or less for an overlong id).
int block_size(const QString& pagerId);

// The text cut into blocks of blockSize characters (the last one shorter); a block that would
// end between SUB and its character ends one character earlier.
QStringList split_blocks(const QString& text, int blockSize);

// The three checksum digits of the bytes from STX through ETX or US.
QByteArray checksum(const QByteArray& framed);

// The pager ID as a block carries it: printable ASCII, as the protocol's seven bits hold it and
// with nothing that could end its field; else the reason it fails its message.
WireId pager_id(const QString& pagerId);

// One block: STX, for the first block the pager id and CR, the text, then CR ETX for the last
// block or US for the others, the checksum and CR.
QByteArray build_block(const WireId& pagerId, const QString& text, bool first, bool last);

}  // namespace twpdial::tap
