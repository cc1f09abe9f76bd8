// Build-time generator: writes a C source file that places a version block (the VS_VERSIONINFO
// tree with its fixed part, one string table and one translation) in an ELF note section of the
// program that compiles it. The reader is common/version_info.cpp; both agree on the note through
// common/version_note.h.
//
//   make_version_block OUT.c VERSION NAME VALUE [NAME VALUE ...]
//
// VERSION is four dot-separated numbers (5.0.2.0); each NAME VALUE pair becomes one string of the
// table (CompanyName "Corvane", ...). Values are UTF-8 on the command line, UTF-16 in the block.
#include "common/version_note.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

[[noreturn]] void fail(const std::string& why)
{
    std::fprintf(stderr, "make_version_block: %s\n", why.c_str());
    std::exit(1);
}

std::u16string utf16(const std::string& s)
{
    std::u16string out;
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::uint32_t cp = 0;
        int extra = 0;
        if (c < 0x80) {
            cp = c;
        } else if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F;
            extra = 1;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F;
            extra = 2;
        } else if ((c & 0xF8) == 0xF0) {
            cp = c & 0x07;
            extra = 3;
        } else
            fail("text is not UTF-8: " + s);
        if (i + extra >= s.size() && extra > 0)
            fail("text is not UTF-8: " + s);
        for (int k = 1; k <= extra; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80)
                fail("text is not UTF-8: " + s);
            cp = (cp << 6) | (cc & 0x3F);
        }
        i += extra + 1;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

void put16(Bytes& b, std::uint32_t v)
{
    b.push_back(static_cast<std::uint8_t>(v & 0xFF));
    b.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}

void put32(Bytes& b, std::uint32_t v)
{
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

void putText(Bytes& b, const std::u16string& s)
{
    for (char16_t c : s)
        put16(b, c);
    put16(b, 0);
}

void align4(Bytes& b)
{
    while (b.size() % 4)
        b.push_back(0);
}

// One node of the tree: length, value length, type, zero-terminated key, padding, value, padding,
// children. Text values count their length in UTF-16 units, binary ones in bytes.
struct Node {
    std::u16string key;
    Bytes value;
    std::uint16_t valueLength = 0;
    bool text = true;
    std::vector<Node> children;

    void write(Bytes& out) const
    {
        const std::size_t start = out.size();
        put16(out, 0);
        put16(out, valueLength);
        put16(out, text ? 1 : 0);
        putText(out, key);
        align4(out);
        out.insert(out.end(), value.begin(), value.end());
        for (const Node& c : children) {
            align4(out);
            c.write(out);
        }
        const std::size_t length = out.size() - start;
        if (length > 0xFFFF)
            fail("version block too large");
        out[start] = static_cast<std::uint8_t>(length & 0xFF);
        out[start + 1] = static_cast<std::uint8_t>(length >> 8);
    }
};

Node textNode(const std::string& key, const std::string& value)
{
    Node n;
    n.key = utf16(key);
    const std::u16string v = utf16(value);
    putText(n.value, v);
    n.valueLength = static_cast<std::uint16_t>(v.size() + 1);
    return n;
}

Node groupNode(const std::string& key)
{
    Node n;
    n.key = utf16(key);
    return n;
}

std::vector<std::uint32_t> parseVersion(const std::string& text)
{
    std::vector<std::uint32_t> parts;
    std::stringstream ss(text);
    std::string part;
    while (std::getline(ss, part, '.')) {
        if (part.empty() || part.find_first_not_of("0123456789") != std::string::npos)
            fail("bad version " + text);
        const unsigned long v = std::stoul(part);
        if (v > 0xFFFF)
            fail("bad version " + text);
        parts.push_back(static_cast<std::uint32_t>(v));
    }
    if (parts.size() != 4)
        fail("version needs four numbers: " + text);
    return parts;
}

Bytes versionBlock(const std::vector<std::uint32_t>& v, const std::vector<std::pair<std::string, std::string>>& strings)
{
    char tableKey[9];
    std::snprintf(tableKey, sizeof tableKey, "%04X%04X", common::versionnote::kLanguage,
                  common::versionnote::kCodePage);

    Node root;
    root.key = utf16("VS_VERSION_INFO");
    root.text = false;
    const std::uint32_t ms = (v[0] << 16) | v[1];
    const std::uint32_t ls = (v[2] << 16) | v[3];
    const std::uint32_t fixedInfo[13] = {
        0xFEEF04BD,  // signature
        0x00010000,  // structure version 1.0
        ms,         ls,  // file version
        ms,         ls,  // product version
        0x3F,  // flags mask
        0,  // flags: a release build
        0,  // OS: none of the defined ones applies to an ELF program
        1,  // type: application
        0,  // subtype
        0,          0,  // date
    };
    for (std::uint32_t x : fixedInfo)
        put32(root.value, x);
    root.valueLength = static_cast<std::uint16_t>(root.value.size());

    Node table = groupNode(tableKey);
    for (const auto& [name, value] : strings)
        table.children.push_back(textNode(name, value));
    Node stringInfo = groupNode("StringFileInfo");
    stringInfo.children.push_back(table);

    Node translation;
    translation.key = utf16("Translation");
    translation.text = false;
    put16(translation.value, common::versionnote::kLanguage);
    put16(translation.value, common::versionnote::kCodePage);
    translation.valueLength = 4;
    Node varInfo = groupNode("VarFileInfo");
    varInfo.children.push_back(translation);

    root.children = {stringInfo, varInfo};
    Bytes out;
    root.write(out);
    return out;
}

// The ELF note: name size, descriptor size, type, owner name, the block; each part 4-aligned.
Bytes note(const Bytes& block)
{
    Bytes out;
    const std::string owner = common::versionnote::kOwnerName;
    put32(out, static_cast<std::uint32_t>(owner.size() + 1));
    put32(out, static_cast<std::uint32_t>(block.size()));
    put32(out, common::versionnote::kNoteType);
    out.insert(out.end(), owner.begin(), owner.end());
    out.push_back(0);
    align4(out);
    out.insert(out.end(), block.begin(), block.end());
    align4(out);
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3 || (argc - 3) % 2 != 0)
        fail("usage: make_version_block OUT.c VERSION NAME VALUE [NAME VALUE ...]");
    const std::vector<std::uint32_t> version = parseVersion(argv[2]);
    std::vector<std::pair<std::string, std::string>> strings;
    for (int i = 3; i < argc; i += 2)
        strings.emplace_back(argv[i], argv[i + 1]);

    const Bytes bytes = note(versionBlock(version, strings));
    std::ostringstream src;
    src << "/* Written by make_version_block at build time; do not edit. */\n"
        << "__attribute__((section(\"" << common::versionnote::kSectionName << "\"), used, aligned(4)))\n"
        << "static const unsigned char tw_version_note[" << bytes.size() << "] = {";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i % 16 == 0)
            src << "\n   ";
        src << ' ' << static_cast<unsigned>(bytes[i]) << ',';
    }
    src << "\n};\n";

    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out << src.str();
    if (!out)
        fail(std::string("cannot write ") + argv[1]);
    return 0;
}
