/*
 * Turns a file's version block into texts and numbers ready to show. Both setters run
 * load_version_info, which settles the file, keeps its block in m_versionData and derives the
 * translation and the fixed part from it. The string properties search the kept block again on
 * each call, under the stored translation, while the flags, system and type texts are decoded from
 * m_fixedInfo. Read failures go through fail, which throws or returns according to the mode chosen
 * at construction.
 */
#include "common/version_info.h"

#include "common/loaded_module.h"
#include "common/version_block.h"
#include "common/version_file.h"

namespace common {

namespace {

QString describe(int number)
{
    switch (number) {
    case VersionInfo::NoModuleHandle: return QStringLiteral("Unable to retrieve module handle.");
    case VersionInfo::NoModuleFileName: return QStringLiteral("Unable to retrieve module file name.");
    case VersionInfo::NoFileName:
        return QStringLiteral("Either you haven't specified a valid file name, or the module you "
                              "specified can't be associated with a file.");
    case VersionInfo::NoVersionInfoSize:
        return QStringLiteral("Unable to retrieve the version info size. Perhaps the module name "
                              "or file name is invalid.");
    case VersionInfo::NoVersionInfo: return QStringLiteral("Unable to retrieve version information.");
    case VersionInfo::NoTranslation: return QStringLiteral("Unable to retrieve language and code page information.");
    case VersionInfo::NoFixedInfo: return QStringLiteral("Unable to retrieve fixed file version information.");
    default: return {};
    }
}

// The caller must make sure that four bytes exist from i on. Going through unsigned char keeps a
// byte such as 0xFE from sign-extending; bytes BD 04 EF FE give 0xFEEF04BD.
std::uint32_t le32(const QByteArray& b, int i)
{
    const auto byte = [&](int k) { return std::uint32_t(static_cast<unsigned char>(b[i + k])); };
    return byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24;
}

}  // namespace

void VersionInfo::setFileName(const QString& fileName)
{
    // Stored before the read, so the new name stays even when the read throws.
    m_fileName = fileName;
    load_version_info();
}

void VersionInfo::setModuleName(const QString& moduleName)
{
    m_moduleName = moduleName;
    load_version_info();
}

// In Continue mode this returns normally, so the caller must itself leave or skip the steps that
// depend on the failed one.
void VersionInfo::fail(int number) const
{
    if (m_onFailure == OnFailure::Raise)
        throw VersionInfoError(number, describe(number));
}

// Each step replaces only what it reads. When a step fails, the steps that need its result do
// nothing, so the object keeps what it held before for those parts.
void VersionInfo::load_version_info()
{
    if (!m_moduleName.isEmpty()) {
        const common::loadedmodule::Result module = common::loadedmodule::find(m_moduleName);
        if (module.lookup == common::loadedmodule::Lookup::NotLoaded)
            return fail(NoModuleHandle);
        if (module.lookup == common::loadedmodule::Lookup::NoFileName)
            return fail(NoModuleFileName);
        // The module's path overwrites m_fileName, so FileName() reports it afterwards.
        m_fileName = module.path;
    }
    if (m_fileName.isEmpty())
        return fail(NoFileName);

    const auto where = common::versionblock::locate(m_fileName);
    if (!where)
        return fail(NoVersionInfoSize);
    const auto block = common::versionblock::readBlock(m_fileName, *where);
    if (!block)
        return fail(NoVersionInfo);
    m_versionData = *block;

    // Only the first translation of the list counts: language word, then code-page word, each
    // written high byte first.
    const auto list = common::versionblock::query(m_versionData, QStringLiteral("\\VarFileInfo\\Translation"));
    if (!list || list->bytes.size() < 4) {
        // In Continue mode this failure does not end the read, because the fixed part does not
        // depend on the translation.
        fail(NoTranslation);
    } else {
        const auto hex = [&](int i) {
            return zero_pad(QString::number(static_cast<unsigned char>(list->bytes[i]), 16).toUpper(), 2);
        };
        // Both words are stored low byte first, so each pair is swapped: bytes 09 04 B0 04 become
        // "040904B0", the form of the keys under StringFileInfo.
        m_translation = hex(1) + hex(0) + hex(3) + hex(2);
        if (m_translation == QLatin1String("00000000"))
            m_translation = QStringLiteral("040904E4");  // U.S. English, Western European
    }

    // Thirteen 32-bit fields make up the 52 bytes required here; a longer value is accepted and
    // its rest ignored.
    const auto fixed = common::versionblock::query(m_versionData, QStringLiteral("\\"));
    if (!fixed || fixed->bytes.size() < 52)
        return fail(NoFixedInfo);
    const auto at = [&](int field) { return le32(fixed->bytes, 4 * field); };
    // Filled by position, so the order must match the declaration order in FixedFileInfo.
    m_fixedInfo = {at(0), at(1), at(2), at(3), at(4), at(5), at(6), at(7), at(8), at(9), at(10), at(11), at(12)};
}

QString VersionInfo::get_string_info(const QString& valueName) const
{
    if (m_versionData.isEmpty())
        return {};
    const QString path = QStringLiteral("\\StringFileInfo\\") + m_translation + QLatin1Char('\\') + valueName;
    const auto value = common::versionblock::query(m_versionData, path);
    if (!value)
        return {};
    // A stored value can include its terminating zero, which must not end up in the returned text.
    return cut_at_nul(common::versionblock::utf16Text(value->bytes));
}

QString VersionInfo::cut_at_nul(const QString& text)
{
    const qsizetype nul = text.indexOf(QChar(0));
    return nul < 0 ? text : text.left(nul);
}

// Puts width zeros in front and keeps the rightmost width characters: "9" becomes "009", then
// "09". A text longer than width would lose its leading characters.
QString VersionInfo::zero_pad(const QString& text, int width)
{
    return (QString(width, QLatin1Char('0')) + text).right(width);
}

// "040904B0" gives 0x0409, which is 1033; 0 means that no translation has been read.
std::int32_t VersionInfo::Language() const
{
    return m_translation.size() == 8 ? m_translation.left(4).toInt(nullptr, 16) : 0;
}

std::int32_t VersionInfo::CodePage() const
{
    return m_translation.size() == 8 ? m_translation.right(4).toInt(nullptr, 16) : 0;
}

// Only bits that the mask marks as valid count: flags 0x03 with mask 0x01 give 1.
std::int32_t VersionInfo::FileFlagsRaw() const
{
    return static_cast<std::int32_t>(m_fixedInfo.fileFlags & m_fixedInfo.fileFlagsMask);
}

QString VersionInfo::FileFlags() const
{
    // The inferred-information flag (0x10) is not shown.
    static const std::pair<std::int32_t, const char*> words[] = {
        {0x01, "Debug "}, {0x04, "Patched "}, {0x02, "Pre-release "}, {0x08, "Private "}, {0x20, "Special "}};
    QString text;
    // Words follow the table's order, not the bit order, and each brings its own trailing blank:
    // 0x03 gives "Debug Pre-release ".
    for (const auto& [bit, word] : words)
        if (FileFlagsRaw() & bit)
            text += QLatin1String(word);
    return text;
}

std::int32_t VersionInfo::FileOSRaw() const { return static_cast<std::int32_t>(m_fixedInfo.fileOS); }

// The low 16 bits name the API and the high 16 bits the system beneath it: 0x40004 gives "Win32
// API on Windows NT". An unlisted system adds nothing.
QString VersionInfo::FileOS() const
{
    const std::uint32_t os = m_fixedInfo.fileOS;
    QString text;
    switch (os & 0xFFFF) {
    case 1: text = QStringLiteral("Win16 API"); break;
    case 2: text = QStringLiteral("PM16 API"); break;
    case 3: text = QStringLiteral("PM32 API"); break;
    case 4: text = QStringLiteral("Win32 API"); break;
    default: text = QStringLiteral("Unknown API"); break;
    }
    switch (os & 0xFFFF0000u) {
    case 0x10000: text += QLatin1String(" on DOS"); break;
    case 0x20000: text += QLatin1String(" on OS2/16"); break;
    case 0x30000: text += QLatin1String(" on OS2/32"); break;
    case 0x40000: text += QLatin1String(" on Windows NT"); break;
    default: break;
    }
    return text;
}

std::int32_t VersionInfo::FileTypeRaw() const { return static_cast<std::int32_t>(m_fixedInfo.fileType); }

// Type 0 reads "Unknown", but an unlisted number such as 6 gives an empty text.
QString VersionInfo::FileType() const
{
    switch (m_fixedInfo.fileType) {
    case 0: return QStringLiteral("Unknown");
    case 1: return QStringLiteral("Application");
    case 2: return QStringLiteral("DLL");
    case 3: return QStringLiteral("Driver");
    case 4: return QStringLiteral("Font");
    case 5: return QStringLiteral("VXD");
    case 7: return QStringLiteral("Static-link library");
    default: return {};
    }
}

std::int32_t VersionInfo::FileSubTypeRaw() const { return static_cast<std::int32_t>(m_fixedInfo.fileSubtype); }

// The number's meaning depends on the file type: 3 is "Language" for a driver and "TrueType" for a
// font. Both tables start at subtype 1, hence the sub - 1, and the range checks keep 0 and larger
// numbers from indexing outside them.
QString VersionInfo::FileSubType() const
{
    const std::uint32_t sub = m_fixedInfo.fileSubtype;
    switch (m_fixedInfo.fileType) {
    case 3: {  // driver
        static const char* const kinds[] = {"Printer", "Keyboard",       "Language",    "Display",
                                            "Mouse",   "Network",        "System",      "Installable",
                                            "Sound",   "Communications", "Input Method"};
        return sub >= 1 && sub <= 11 ? QLatin1String(kinds[sub - 1]) : QStringLiteral("Unknown");
    }
    case 4: {  // font
        static const char* const kinds[] = {"Raster", "Vector", "TrueType"};
        return sub >= 1 && sub <= 3 ? QLatin1String(kinds[sub - 1]) : QStringLiteral("Unknown");
    }
    case 5:  // virtual device: the device identifier
        return QString::number(static_cast<std::int32_t>(sub));
    default: return QStringLiteral("Unknown");
    }
}

}  // namespace common
