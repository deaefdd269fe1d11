// Quoting of module arguments: a value from elsewhere stays one argument.

#include "platform/pulse/PulseModules.h"

#include <gtest/gtest.h>

using platform::PulseModules;

TEST(PulseModuleArgument, QuotesWhatCouldBreakOutOfTheValue)
{
    struct Case {
        QString value;
        QString expected;
    };
    const Case cases[] = {
        {QStringLiteral("Speakers"), QStringLiteral("sink=Speakers")},
        {QStringLiteral("alsa_output.pci-0000_00_1f.3.analog-stereo"), QStringLiteral("sink=alsa_output.pci-0000_00_1f.3.analog-stereo")},
        {QStringLiteral("Brindleway_AudioDevice.monitor"), QStringLiteral("sink=Brindleway_AudioDevice.monitor")},
        {QStringLiteral("two words"), QStringLiteral("sink=\"two words\"")},
        {QStringLiteral("x sink_dont_move=false"), QStringLiteral("sink=\"x sink_dont_move=false\"")},
        {QStringLiteral("say \"hi\""), QStringLiteral("sink=\"say \\\"hi\\\"\"")},
        {QStringLiteral("back\\slash"), QStringLiteral("sink=\"back\\\\slash\"")},
        {QStringLiteral("it's"), QStringLiteral("sink=\"it's\"")},
        {QString(), QStringLiteral("sink=\"\"")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PulseModules::argument(QStringLiteral("sink"), c.value), c.expected) << c.value.toStdString();
}
