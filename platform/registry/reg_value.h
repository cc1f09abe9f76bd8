#pragma once
// What the registry store holds: keys under two roots, each key with named values that are a
// text, a 32-bit number or (only when a file written elsewhere has one) another type, which the
// programs read as nothing.
#include <QString>

namespace platform::reg {

enum class Root { LocalMachine, CurrentUser };

enum class Type { Missing, Text, Dword, Other };

struct Value {
    Type type = Type::Missing;
    QString text;  // Text; for Other the data as the file spells it (kept when rewritten)
    quint32 dword = 0;  // Dword

    static Value ofText(const QString& t) { return {Type::Text, t, 0}; }
    static Value ofDword(quint32 d) { return {Type::Dword, {}, d}; }
    bool exists() const { return type != Type::Missing; }
    bool isText() const { return type == Type::Text; }
    bool isDword() const { return type == Type::Dword; }
    // The number as the signed 32-bit integer the programs compute with.
    qint32 asInt() const { return qint32(dword); }
    bool operator==(const Value&) const = default;
};

struct NamedValue {
    QString name;
    Value value;
    bool operator==(const NamedValue&) const = default;
};

// Outcome of a change. NotFound: the key (or the value to delete) does not exist; Failed: the
// store cannot be read or written, or a name is not allowed.
enum class Status { Ok, NotFound, Failed };

// The text of a root in the files: HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER.
QString rootName(Root r);

}  // namespace platform::reg
