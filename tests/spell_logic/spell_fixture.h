#pragma once
// Dictionaries for the spell-check tests: the installed en_US one, and small ones written on the
// spot in a given encoding.
#include "twp/spell/spell_checker.h"

#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace spelltest {

// Writes <dir>/<name>.aff and .dic in `encoding`; answers the path without the extension.
inline QString writeDictionary(const QTemporaryDir& dir, const QString& name, const char* encoding,
                               const QStringList& words, const QString& extraAff = {})
{
    // Hunspell names the Windows code pages its own way.
    const QByteArray codec(encoding);
    QStringEncoder enc(codec.startsWith("microsoft-cp") ? "windows-" + codec.mid(12) : codec);
    const QString base = dir.filePath(name);
    QFile aff(base + QStringLiteral(".aff"));
    if (!aff.open(QIODevice::WriteOnly))
        return {};
    aff.write(enc.encode(QStringLiteral("SET %1\n%2").arg(QString::fromLatin1(encoding), extraAff)));
    QFile dic(base + QStringLiteral(".dic"));
    if (!dic.open(QIODevice::WriteOnly))
        return {};
    dic.write(enc.encode(QString::number(words.size()) + u'\n' + words.join(u'\n') + u'\n'));
    return base;
}

// The installed English dictionary; each test starts with an empty session word list.
class EnglishDictionary : public ::testing::Test {
protected:
    void SetUp() override
    {
        spell::SpellChecker::clearSession();
        ASSERT_TRUE(checker.available()) << "scripts/setup installs the en_US dictionary (hunspell-en-us)";
    }
    void TearDown() override { spell::SpellChecker::clearSession(); }

    spell::SpellChecker checker;
};

}  // namespace spelltest
