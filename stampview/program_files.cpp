/*
 * Builds the viewer's file list and the text of its Modified column. program_files reads the
 * folder once, sorted by name without regard to case, then passes over that list once per kind, so
 * the passes give the outer order and the listing the inner one. GetModifiedDate and modified_text
 * are used in turn, and an invalid time carries a failure through to an empty text.
 */
#include "stampview/program_files.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>

namespace stampview {
namespace {

enum class Kind { Program, Library, Control, Other };

Kind kindOf(const QFileInfo& file)
{
    const QString name = file.fileName();
    static const QRegularExpression sharedObject(QStringLiteral("\\.so(\\.[0-9]+)*$"));
    if (name.endsWith(QLatin1String(".ocx"), Qt::CaseInsensitive))
        return Kind::Control;
    if (name.endsWith(QLatin1String(".dll"), Qt::CaseInsensitive) || sharedObject.match(name).hasMatch())
        return Kind::Library;
    if (name.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive))
        return Kind::Program;
    // Tested last because shared objects often carry an execute bit too and would otherwise be
    // listed as programs.
    const auto anyExecute = QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther;
    if (file.permissions() & anyExecute)
        return Kind::Program;
    return Kind::Other;
}

}  // namespace

QStringList program_files(const QString& folder)
{
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::NoDotAndDotDot,
                                                           QDir::Name | QDir::IgnoreCase);
    QStringList names;
    for (const Kind kind : {Kind::Program, Kind::Library, Kind::Control})
        for (const QFileInfo& f : files)
            if (kindOf(f) == kind)
                names.append(f.fileName());
    return names;
}

QDateTime GetModifiedDate(const QString& file)
{
    const QFileInfo info(file);
    if (!info.exists())
        return {};
    return info.fileTime(QFileDevice::FileModificationTime).toLocalTime();
}

QString modified_text(const QDateTime& when)
{
    if (!when.isValid())
        return {};
    return QLocale::c().toString(when, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

}  // namespace stampview
