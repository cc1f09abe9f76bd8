// The real version viewer on a virtual display: its Clipboard button clicked as a user would, the
// clipboard read back with xclip, and the versions compared with the version blocks that readelf
// dumps from the programs themselves.
#include "tests/stampview/program_folder.h"

#include "stampview/twips.h"
#include "tests/support/lib/program_run.h"
#include "tests/support/lib/system_tools.h"
#include "tests/support/lib/xvfb.h"

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <fcntl.h>
#include <optional>

namespace {

using stampview::twips;

// Runs a program to its end; its standard output, or nothing when it failed or took too long.
std::optional<QString> output(const QString& program, const QStringList& args, const QString& display = {})
{
    QProcess p;
    if (!display.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", display);
        p.setProcessEnvironment(env);
    }
    p.start(twtest::systemTool(program), args);
    if (!p.waitForFinished(15000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        p.kill();
        p.waitForFinished(2000);
        return std::nullopt;
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The FileVersion text of the version block in the program's note section, from readelf's hex
// dump: the block's strings are UTF-16, each key followed by its value after 32-bit padding.
QString versionByReadelf(const QString& file)
{
    const std::optional<QString> dump = output("readelf", {"--hex-dump=.note.twp.version", file});
    if (!dump)
        return {};
    QByteArray bytes;
    static const QRegularExpression line(R"(^\s*0x[0-9a-f]+ ((?:[0-9a-f]{2,8} ){1,4}))");
    for (const QString& l : dump->split('\n')) {
        const auto m = line.match(l);
        if (m.hasMatch())
            bytes += QByteArray::fromHex(m.captured(1).remove(' ').toLatin1());
    }
    const QByteArray key = QByteArray("F\0i\0l\0e\0V\0e\0r\0s\0i\0o\0n\0\0\0", 24);
    qsizetype at = bytes.indexOf(key);
    if (at < 0)
        return {};
    at += key.size();
    while (at % 4 != 0 || (at + 1 < bytes.size() && bytes[at] == 0 && bytes[at + 1] == 0))
        ++at;  // padding to the value; the note's own header is a multiple of 4 long
    QString value;
    for (; at + 1 < bytes.size(); at += 2) {
        const char16_t c = char16_t(uchar(bytes[at])) | char16_t(uchar(bytes[at + 1]) << 8);
        if (c == 0)
            break;
        value += QChar(c);
    }
    return value;
}

QString pad(const QString& s, int n) { return s.left(n).leftJustified(n, ' '); }

// The viewer keeps none of the test's descriptors open: a lock the test process holds (a landing
// script's, say) must not live on in a program that outlives the test.
void dropInheritedDescriptors(QProcess& p)
{
    p.setChildProcessModifier([] {
        for (int fd = 3; fd < 1024; ++fd)
            ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    });
}

class VersionViewerOnDisplay : public ProgramFolder {
protected:
    void SetUp() override
    {
        ProgramFolder::SetUp();
        TWTEST_NEED_TOOLS("Xvfb", "xdotool", "xclip");
        xvfb.emplace(QStringLiteral("1024x768x24"));
        ASSERT_TRUE(xvfb->isValid()) << xvfb->error().toStdString();
        display = xvfb->display();
    }
    void TearDown() override
    {
        viewer.kill();
        viewer.waitForFinished(5000);
        xvfb.reset();
    }
    // Clicks the main window at a point given in twips of its client area.
    bool click(const QString& window, int xTwips, int yTwips)
    {
        return output("xdotool",
                      {"mousemove", "--window", window, QString::number(twips(xTwips)), QString::number(twips(yTwips)),
                       "click", "1"},
                      display)
            .has_value();
    }

    std::optional<twtest::Xvfb> xvfb;
    QProcess viewer;
    QString display;
};

TEST_F(VersionViewerOnDisplay, ClipboardListsProgramsLibrariesControlsWithTheirVersions)
{
    put("b.exe");
    put("a.dll");
    put("libtw.so.1");
    put("c.ocx");
    put("notes.txt");
    QFile::setPermissions(path("b.exe"), QFile::ReadOwner | QFile::WriteOwner);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display);
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("QT_ENABLE_HIGHDPI_SCALING", "0");  // twips to pixels at 15 to one, as the layout
    env.insert("QT_SCALE_FACTOR", "1");
    viewer.setProcessEnvironment(env);
    viewer.setWorkingDirectory(dir.path());
    dropInheritedDescriptors(viewer);
    viewer.start(path("stampview"), {});
    ASSERT_TRUE(viewer.waitForStarted(10000));
    // The window as soon as it is shown (it has its name before).
    std::optional<QString> found;
    ASSERT_TRUE(twtest::waitFor(
        [&] {
            found = output("xdotool", {"search", "--onlyvisible", "--name", "^File Version Information$"}, display);
            return found && !found->trimmed().isEmpty();
        },
        60000));
    const QString window = found->split('\n').first().trimmed();

    // A click that comes before the window takes input is lost: Clipboard is clicked again until
    // the clipboard holds the list.
    std::optional<QString> text;
    const auto copied = [&] {
        text = output("xclip", {"-o", "-selection", "clipboard"}, display);
        return text && !text->isEmpty();
    };
    for (int attempt = 0; attempt < 3 && !copied(); ++attempt) {
        ASSERT_TRUE(click(window, 2520 + 1095 / 2, 5880 + 375 / 2));  // Clipboard
        twtest::waitFor(copied, 20000);
    }
    ASSERT_TRUE(text && !text->isEmpty());

    QString expected = pad("File Name", 40) + pad("Version", 16) + "Modified\r\n";
    for (const char* name : {"b.exe", "stampview", "twp", "twpdial", "a.dll", "libtw.so.1", "c.ocx"}) {
        const QString version = versionByReadelf(path(name));
        if (QString(name).startsWith("tw") || QString(name) == "stampview") {
            EXPECT_FALSE(version.isEmpty()) << name;
        }
        const QDateTime modified = QFileInfo(path(name)).lastModified();
        expected += pad(name, 40) + pad(version, 16) + modified.toString("yyyy-MM-dd HH:mm:ss") + "\r\n";
    }
    EXPECT_EQ(*text, expected);

    ASSERT_TRUE(click(window, 4440 + 1095 / 2, 5880 + 375 / 2));  // Close ends the program
    EXPECT_TRUE(viewer.waitForFinished(10000));
    EXPECT_EQ(viewer.exitCode(), 0);
}

}  // namespace
