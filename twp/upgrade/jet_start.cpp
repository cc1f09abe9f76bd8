/*
 * Replaces a Jet file by its converted form under the same name, through a side file and two
 * renames, so the path holds the old database until a whole new one is ready. Both public
 * converters test the file first and share one routine that reports failure as a text: one shows
 * that text and ends the program, the other drops it and returns false. The converter is also
 * handed the set of auto number fields.
 */
#include "twp/upgrade/jet_start.h"

#include "platform/db/jet_converter.h"
#include "platform/seams/program_exit.h"
#include "platform/seams/prompt.h"
#include "twp/schema/global_layout.h"

#include <QFile>
#include <QFileInfo>

namespace upgrade {

namespace {

const QString kTitle = QStringLiteral("Database Conversion");

[[noreturn]] void stop(const QString& text)
{
    platform::msgbox(text, platform::Buttons::Ok, kTitle);
    platform::end_program(1);
}

// twp.mdb.jet, or the first of twp.mdb.jet.2, .3, ... that is free.
QString keptName(const QString& path)
{
    // With twp.mdb.jet and twp.mdb.jet.2 present the result is twp.mdb.jet.3, so an original kept
    // by an earlier conversion is not lost.
    QString name = path + QStringLiteral(".jet");
    for (int n = 2; QFileInfo::exists(name); ++n)
        name = path + QStringLiteral(".jet.%1").arg(n);
    return name;
}

}  // namespace

QSet<QString> layout_auto_numbers()
{
    // Keys are "table.field" in lower case, so a lookup has to use lower case too.
    QSet<QString> out;
    for (const platform::db::TableDef& t : schema::globalTables())
        for (const platform::db::FieldDef& f : t.fields)
            if (f.type == platform::db::FieldType::AutoLong)
                out << (t.name + QLatin1Char('.') + f.name).toLower();
    return out;
}

namespace {

// Converts the Jet file at path in place: empty on success, else why not (the file as it was).
QString convertInPlace(const QString& path)
{
    platform::db::JetTools tools;
    tools.autoNumbers = layout_auto_numbers();
    const QString converted = path + QStringLiteral(".converting");
    QFile::remove(converted);  // what an interrupted earlier start left
    try {
        platform::db::convertJetFile(path, converted, tools);
    } catch (const platform::db::JetToolsMissing&) {
        return QStringLiteral("The database %1 comes from the Windows version of Tidewell Pro. Reading it needs the "
                              "programs of the Debian package %2: install it (apt install %2) and start Tidewell Pro "
                              "again. Nothing was changed.")
            .arg(path, QLatin1String(platform::db::kJetToolsPackage));
    } catch (const platform::TwError& e) {
        return QStringLiteral("The database %1 from the Windows version of Tidewell Pro could not be converted: %2 "
                              "Nothing was changed.")
            .arg(path, e.description());
    }
    // The original leaves its name first because QFile::rename does not overwrite an existing
    // file. The converted file can then move in, and if that fails the original is renamed back.
    const QString kept = keptName(path);
    if (!QFile::rename(path, kept)) {
        QFile::remove(converted);
        return QStringLiteral("The database %1 could not be renamed to %2. Nothing was changed.").arg(path, kept);
    }
    if (!QFile::rename(converted, path)) {
        QFile::rename(kept, path);
        QFile::remove(converted);
        return QStringLiteral("The converted database could not take the place of %1. Nothing was changed.").arg(path);
    }
    return {};
}

}  // namespace

void convert_jet_database(const QString& path)
{
    if (!platform::db::isJetFile(path))
        return;
    const QString why = convertInPlace(path);
    if (!why.isEmpty())
        stop(why);
}

bool convert_taken_over_database(const QString& path)
{
    // A file that is not Jet counts as success and is not touched.
    return !platform::db::isJetFile(path) || convertInPlace(path).isEmpty();
}

}  // namespace upgrade
