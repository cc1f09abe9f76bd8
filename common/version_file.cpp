/*
 * Chooses the ELF or PE search by the file's first bytes and returns only a location, which
 * readBlock then uses. readBlock opens the file anew, so it checks the root node itself instead of
 * relying on the earlier look.
 */
#include "common/version_file.h"

#include "common/bounded_file.h"
#include "common/version_block.h"

namespace common::versionblock {

std::optional<Location> locate(const QString& path)
{
    BoundedFile file(path);
    const auto magic = file.read(0, 4);
    if (!magic)
        return std::nullopt;
    std::optional<Location> where;
    // The literal is split because E is a hex digit and would otherwise be read as part of the
    // \x7F escape.
    if (magic->startsWith("\x7F"
                          "ELF"))
        where = locateInElf(file);
    else if (magic->startsWith("MZ"))
        where = locateInPe(file);
    if (!where || where->size == 0 || where->size > kMaxBlockSize)
        return std::nullopt;
    return where;
}

std::optional<QByteArray> readBlock(const QString& path, const Location& where)
{
    BoundedFile file(path);
    auto data = file.read(where.offset, where.size, kMaxBlockSize);
    if (!data)
        return std::nullopt;
    const auto length = rootLength(*data);
    if (!length)
        return std::nullopt;
    data->truncate(*length);
    return data;
}

}  // namespace common::versionblock
