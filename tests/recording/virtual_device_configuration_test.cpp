/*
 * Checks the text that keeps the virtual device across sound server restarts, and the files it is
 * written to. The table cases compare strings only: a script goes in, and the script holding one
 * block must come out. The other tests write real files below the test's home, read them back and,
 * for both servers, persist a second time to see that nothing changes. The paths follow
 * environment variables, so the tests set or read those before asking for a path.
 */
#include "recording/audio/VirtualDeviceConfiguration.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

namespace vdc = VirtualDeviceConfiguration;

// Spelled out here instead of taken from the code under test, so that a changed sink name or
// argument fails the tests.
QString loadLine()
{
    return QStringLiteral("load-module module-null-sink sink_name=Brindleway_AudioDevice "
                          "sink_properties=device.description=Brindleway_AudioDevice");
}

// The markers come from the code under test, so their place is checked but not their wording. With
// .nofail PulseAudio goes on with the script when the load after it fails.
QString ourBlock()
{
    return vdc::blockBeginMarker() + QStringLiteral("\n.nofail\n") + loadLine() + QStringLiteral("\n")
        + vdc::blockEndMarker() + QStringLiteral("\n");
}

// A file that cannot be opened reads as a null string, so a missing script shows as a failed
// comparison.
QString readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

// The folder is made first because opening a QFile creates the file but no parents. Sizes are
// compared in UTF-8 bytes, which is what write() counts.
bool writeAll(const QString& path, const QString& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) == text.toUtf8().size();
}

struct ScriptCase {
    const char* name;
    QString existing; // null: the file does not exist
    QString expected;
};

// Lets gtest name the case in its messages instead of dumping the struct's bytes.
void PrintTo(const ScriptCase& c, std::ostream* os) { *os << c.name; }

class ScriptWithBlock : public testing::TestWithParam<ScriptCase> {};

TEST_P(ScriptWithBlock, KeepsTheUsersTextAndHoldsOneBlock)
{
    const ScriptCase& c = GetParam();
    const QString result = vdc::scriptWithBlock(c.existing);
    EXPECT_EQ(result, c.expected);
    EXPECT_EQ(result.count(vdc::blockBeginMarker()), 1);
    // Applying it again changes nothing.
    EXPECT_EQ(vdc::scriptWithBlock(result), result);
}

// A null and an empty QString compare equal, so the first and fourth cases hold only if the code
// asks for null itself: no file gets the .include line, an empty file does not. In the last two
// cases the end marker is missing, and the block ends where the lines stop being ours: ".nofail"
// and the load of our sink are replaced, while "load-module module-x11-bell" and "last" stay after
// the new block.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScriptWithBlock,
    testing::Values(
        ScriptCase {"new_file_includes_the_system_script_first", QString(),
                    QStringLiteral(".include /etc/pulse/default.pa\n") + ourBlock()},
        ScriptCase {"existing_file_gets_the_block_appended", QStringLiteral(".include /etc/pulse/default.pa\nload-module module-x\n"),
                    QStringLiteral(".include /etc/pulse/default.pa\nload-module module-x\n") + ourBlock()},
        ScriptCase {"a_last_line_without_newline_is_ended_first", QStringLiteral("set-default-sink a"),
                    QStringLiteral("set-default-sink a\n") + ourBlock()},
        ScriptCase {"an_empty_file_gets_only_the_block", QStringLiteral(""), ourBlock()},
        ScriptCase {"an_old_block_is_replaced_in_place",
                    QStringLiteral("first\n") + vdc::blockBeginMarker()
                        + QStringLiteral("\nload-module module-null-sink sink_name=old\n") + vdc::blockEndMarker()
                        + QStringLiteral("\nlast\n"),
                    QStringLiteral("first\n") + ourBlock() + QStringLiteral("last\n")},
        ScriptCase {"a_block_without_its_end_marker_is_completed",
                    QStringLiteral("first\n") + vdc::blockBeginMarker()
                        + QStringLiteral("\n.nofail\nload-module module-null-sink sink_name=Brindleway_AudioDevice\n"),
                    QStringLiteral("first\n") + ourBlock()},
        ScriptCase {"the_users_lines_after_a_cut_block_stay",
                    QStringLiteral("first\n") + vdc::blockBeginMarker()
                        + QStringLiteral("\n.nofail\nload-module module-x11-bell\nlast\n"),
                    QStringLiteral("first\n") + ourBlock() + QStringLiteral("load-module module-x11-bell\nlast\n")}),
    [](const testing::TestParamInfo<ScriptCase>& info) { return std::string(info.param.name); });

// PulseAudio reads a user's default.pa in place of the system's, so a newly made one has to
// include the system script or the usual devices would be lost.
TEST(VirtualDeviceConfiguration, PulseAudioScriptIsWrittenOnceUnderHome)
{
    const QString path = vdc::pulseAudioScriptPath();
    EXPECT_EQ(path, QDir(testenv::home()).filePath(QStringLiteral(".config/pulse/default.pa")));

    bool changed = false;
    platform::Error error;
    ASSERT_TRUE(vdc::persistForPulseAudio(&changed, &error)) << error.localizedDescription().toStdString();
    EXPECT_TRUE(changed);
    const QString first = readAll(path);
    EXPECT_TRUE(first.startsWith(QStringLiteral(".include /etc/pulse/default.pa\n")));
    EXPECT_EQ(first.count(loadLine()), 1);

    // The second call finds its own block, so it must report no change and leave the text as it
    // was.
    ASSERT_TRUE(vdc::persistForPulseAudio(&changed, &error));
    EXPECT_FALSE(changed);
    EXPECT_EQ(readAll(path), first);
}

TEST(VirtualDeviceConfiguration, ExistingUserScriptKeepsItsLines)
{
    const QString path = vdc::pulseAudioScriptPath();
    ASSERT_TRUE(writeAll(path, QStringLiteral("# mine\nload-module module-echo-cancel\n")));
    bool changed = false;
    ASSERT_TRUE(vdc::persistForPulseAudio(&changed));
    EXPECT_TRUE(changed);
    const QString text = readAll(path);
    EXPECT_TRUE(text.startsWith(QStringLiteral("# mine\nload-module module-echo-cancel\n")));
    // A script that was already there decides for itself whether to include the system's; adding
    // the line could load modules twice.
    EXPECT_FALSE(text.contains(QStringLiteral(".include")));
    EXPECT_EQ(text.count(vdc::blockBeginMarker()), 1);
}

// Replacing the file by renaming a new one over it would turn the link into a plain file and leave
// the target stale, so both the link and the target's text are checked.
TEST(VirtualDeviceConfiguration, LinkedUserScriptIsWrittenAtItsTarget)
{
    const QString target = QDir(testenv::home()).filePath(QStringLiteral("dotfiles/default.pa"));
    ASSERT_TRUE(writeAll(target, QStringLiteral("# kept in dotfiles\n")));
    const QString path = vdc::pulseAudioScriptPath();
    // QFile::link does not create the folder the link goes in.
    QDir().mkpath(QFileInfo(path).absolutePath());
    ASSERT_TRUE(QFile::link(target, path));

    ASSERT_TRUE(vdc::persistForPulseAudio());
    EXPECT_TRUE(QFileInfo(path).isSymLink());
    EXPECT_EQ(readAll(target).count(vdc::blockBeginMarker()), 1);
}

TEST(VirtualDeviceConfiguration, PulseConfigPathVariableWins)
{
    const QString folder = QDir(testenv::home()).filePath(QStringLiteral("pulse-config"));
    qputenv("PULSE_CONFIG_PATH", folder.toUtf8());
    EXPECT_EQ(vdc::pulseAudioScriptPath(), QDir(folder).filePath(QStringLiteral("default.pa")));
    // Reached even when the check above fails, since EXPECT does not return; otherwise later tests
    // in this process would get this folder's path.
    qunsetenv("PULSE_CONFIG_PATH");
}

TEST(VirtualDeviceConfiguration, PipeWireDropInHoldsOneLoadCommand)
{
    const QString path = vdc::pipeWireDropInPath();
    EXPECT_EQ(path, QDir(qEnvironmentVariable("XDG_CONFIG_HOME"))
                        .filePath(QStringLiteral("pipewire/pipewire-pulse.conf.d/brindleway-audio-device.conf")));

    bool changed = false;
    ASSERT_TRUE(vdc::persistForPipeWire(&changed));
    EXPECT_TRUE(changed);
    const QString text = readAll(path);
    // The whole text is compared, as the drop-in is a file of our own with no user lines to keep.
    // The "nofail" flag does here what .nofail does in the script.
    EXPECT_EQ(text,
              QStringLiteral("# Written by Reelwright: its virtual audio device, a null sink.\n"
                             "pulse.cmd = [\n"
                             "    { cmd = \"load-module\" args = \"module-null-sink sink_name=Brindleway_AudioDevice "
                             "sink_properties=device.description=Brindleway_AudioDevice\" flags = [ \"nofail\" ] }\n"
                             "]\n"));

    ASSERT_TRUE(vdc::persistForPipeWire(&changed));
    EXPECT_FALSE(changed);
    EXPECT_EQ(readAll(path), text);
}

TEST(VirtualDeviceConfiguration, UnwritableFolderFailsWithAnError)
{
    // A file where the folder should be: nothing can be written below it.
    const QString configHome = QDir(testenv::home()).filePath(QStringLiteral("blocked"));
    ASSERT_TRUE(writeAll(configHome + QStringLiteral("/pipewire"), QStringLiteral("not a folder")));
    qputenv("XDG_CONFIG_HOME", configHome.toUtf8());
    platform::Error error;
    // Starts as true so that the check below proves the failed call sets it to false.
    bool changed = true;
    EXPECT_FALSE(vdc::persistForPipeWire(&changed, &error));
    EXPECT_FALSE(changed);
    EXPECT_EQ(error.domain, QStringLiteral("NSCocoaErrorDomain"));
}

} // namespace
