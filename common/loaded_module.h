#pragma once
// The file of a module (the program itself or a shared library) loaded in this process, found by
// its file name (the last part of its path) or by its full path.
#include <QString>
#include <optional>

namespace common::loadedmodule {

enum class Lookup { Found, NotLoaded, NoFileName };

struct Result {
    Lookup lookup = Lookup::NotLoaded;
    QString path;  // when found: the module's file, an absolute path
};

Result find(const QString& name);

}  // namespace common::loadedmodule
