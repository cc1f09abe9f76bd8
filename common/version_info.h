#pragma once
// Reads the version block of one file and offers its fields. Setting FileName (or ModuleName)
// reads the block; every other property answers from what was read. A program chooses what a
// failed read does: go on quietly, leaving what could not be read empty (the delivery engine's
// start-up log), or stop at the first failure with a VersionInfoError (the version viewer).
#include "platform/seams/tw_error.h"

#include <QByteArray>
#include <QString>
#include <cstdint>

namespace common {

// The fixed part of the block, in its published order.
struct FixedFileInfo {
    std::uint32_t signature = 0;
    std::uint32_t structureVersion = 0;
    std::uint32_t fileVersionMS = 0;
    std::uint32_t fileVersionLS = 0;
    std::uint32_t productVersionMS = 0;
    std::uint32_t productVersionLS = 0;
    std::uint32_t fileFlagsMask = 0;
    std::uint32_t fileFlags = 0;
    std::uint32_t fileOS = 0;
    std::uint32_t fileType = 0;
    std::uint32_t fileSubtype = 0;
    std::uint32_t fileDateMS = 0;
    std::uint32_t fileDateLS = 0;
};

// A failed read; its source is always "VersionInfo".
class VersionInfoError : public platform::TwError {
public:
    using platform::TwError::TwError;
    static QString source() { return QStringLiteral("VersionInfo"); }
};

class VersionInfo {
public:
    enum class OnFailure {
        Continue,  // skip what depends on the failed step, raise nothing
        Raise,  // stop at the first failure and throw VersionInfoError
    };

    // The failures of a read (negative as 32-bit numbers).
    static constexpr int NoModuleHandle = static_cast<int>(0x812E7845u);
    static constexpr int NoModuleFileName = static_cast<int>(0x812E7846u);
    static constexpr int NoFileName = static_cast<int>(0x812E7847u);
    static constexpr int NoVersionInfoSize = static_cast<int>(0x812E7848u);
    static constexpr int NoVersionInfo = static_cast<int>(0x812E7849u);
    static constexpr int NoTranslation = static_cast<int>(0x812E784Au);
    static constexpr int NoFixedInfo = static_cast<int>(0x812E784Bu);

    explicit VersionInfo(OnFailure onFailure = OnFailure::Continue) : m_onFailure(onFailure) {}

    // A name without a folder is taken from the current folder.
    void setFileName(const QString& fileName);
    QString FileName() const { return m_fileName; }
    // A module loaded in this program (its file name or full path); once set, every read takes
    // that module's file, whatever FileName is set to later.
    void setModuleName(const QString& moduleName);
    QString ModuleName() const { return m_moduleName; }

    std::int32_t Language() const;
    std::int32_t CodePage() const;

    QString CompanyName() const { return get_string_info(QStringLiteral("CompanyName")); }
    QString FileDescription() const { return get_string_info(QStringLiteral("FileDescription")); }
    QString FileVersion() const { return get_string_info(QStringLiteral("FileVersion")); }
    QString InternalName() const { return get_string_info(QStringLiteral("InternalName")); }
    QString LegalCopyright() const { return get_string_info(QStringLiteral("LegalCopyright")); }
    QString OriginalFileName() const { return get_string_info(QStringLiteral("OriginalFileName")); }
    QString ProductName() const { return get_string_info(QStringLiteral("ProductName")); }
    QString ProductVersion() const { return get_string_info(QStringLiteral("ProductVersion")); }
    QString LegalTrademarks() const { return get_string_info(QStringLiteral("LegalTrademarks")); }
    QString LegalTrademarks1() const { return get_string_info(QStringLiteral("LegalTrademarks1")); }
    QString LegalTrademarks2() const { return get_string_info(QStringLiteral("LegalTrademarks2")); }
    QString Comments() const { return get_string_info(QStringLiteral("Comments")); }
    QString PrivateBuild() const { return get_string_info(QStringLiteral("PrivateBuild")); }
    QString SpecialBuild() const { return get_string_info(QStringLiteral("SpecialBuild")); }

    std::int32_t FileFlagsRaw() const;
    QString FileFlags() const;
    std::int32_t FileOSRaw() const;
    QString FileOS() const;
    std::int32_t FileTypeRaw() const;
    QString FileType() const;
    std::int32_t FileSubTypeRaw() const;
    QString FileSubType() const;

    // What the last read left: the whole block, its first translation as eight upper-case hex
    // digits (language, then code page), and its fixed part.
    const QByteArray& version_data() const { return m_versionData; }
    const QString& translation() const { return m_translation; }
    const FixedFileInfo& fixed_info() const { return m_fixedInfo; }

private:
    QString get_string_info(const QString& valueName) const;
    void load_version_info();
    void fail(int number) const;
    static QString cut_at_nul(const QString& text);
    static QString zero_pad(const QString& text, int width);

    OnFailure m_onFailure;
    QString m_moduleName;
    QString m_fileName;
    QByteArray m_versionData;
    QString m_translation;
    FixedFileInfo m_fixedInfo;
};

}  // namespace common
