// Quoting of module arguments: a value from elsewhere stays one argument, and
// the text the module reads is the value itself, in the forms of both servers.

#include "platform/pulse/PulseModules.h"

#include <gtest/gtest.h>

using platform::PulseArgumentDialect;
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
        // No escapes where one kind of quote is free: some modules read the raw text.
        {QStringLiteral("say \"hi\""), QStringLiteral("sink='say \"hi\"'")},
        {QStringLiteral("it's"), QStringLiteral("sink=\"it's\"")},
        {QStringLiteral("device.description=\"System Sound\""), QStringLiteral("sink='device.description=\"System Sound\"'")},
        // Both quotes, or a backslash: escaped inside double quotes.
        {QStringLiteral("it's \"x\""), QStringLiteral("sink=\"it's \\\"x\\\"\"")},
        {QStringLiteral("back\\slash"), QStringLiteral("sink=\"back\\\\slash\"")},
        {QString(), QStringLiteral("sink=\"\"")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PulseModules::argument(QStringLiteral("sink"), c.value, PulseArgumentDialect::PulseAudio), c.expected)
            << c.value.toStdString();
}

TEST(PulseModuleArgument, PropertyListsQuoteEachValueForThePropertyParser)
{
    struct Case {
        QList<std::pair<QString, QString>> properties;
        QString expected;
    };
    const Case cases[] = {
        {{{QStringLiteral("device.description"), QStringLiteral("Speakers")}},
         QStringLiteral("p='device.description=\"Speakers\"'")},
        {{{QStringLiteral("device.description"), QStringLiteral("System Sound")},
          {QStringLiteral("brindleway.uid"), QStringLiteral("com.brindleway.AggregateDevice")}},
         QStringLiteral("p='device.description=\"System Sound\" brindleway.uid=\"com.brindleway.AggregateDevice\"'")},
        {{{QStringLiteral("device.description"), QStringLiteral("it's \"x\" a\\b")}},
         QStringLiteral("p='device.description=\"it\\'s \\\"x\\\" a\\\\b\"'")},
        {{{QStringLiteral("device.description"), QString()}}, QStringLiteral("p='device.description=\"\"'")},
        {{}, QStringLiteral("p=''")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PulseModules::properties(QStringLiteral("p"), c.properties, PulseArgumentDialect::PulseAudio), c.expected)
            << c.expected.toStdString();
}

// PipeWire's server reads a quoted value raw up to the first quote of its kind
// that no backslash precedes, and keeps every backslash.
TEST(PulseModuleArgument, PipeWireFormsAddBackslashesOnlyWhereAQuoteWouldEndTheValue)
{
    struct Case {
        QString value;
        QString argument;   // argument("sink", value)
        QString properties; // properties("p", {{"d", value}})
    };
    const Case cases[] = {
        {QStringLiteral("Speakers"), QStringLiteral("sink=Speakers"), QStringLiteral("p='d=\"Speakers\"'")},
        {QStringLiteral("two words"), QStringLiteral("sink=\"two words\""), QStringLiteral("p='d=\"two words\"'")},
        {QStringLiteral("x sink_dont_move=false"), QStringLiteral("sink=\"x sink_dont_move=false\""),
         QStringLiteral("p='d=\"x sink_dont_move=false\"'")},
        // Backslashes stay as they are, one before the closing quote is escaped.
        {QStringLiteral("back\\slash"), QStringLiteral("sink=\"back\\slash\""), QStringLiteral("p='d=\"back\\slash\"'")},
        {QStringLiteral("ends\\"), QStringLiteral("sink=\"ends\\\\\""), QStringLiteral("p='d=\"ends\\\\\"'")},
        // One kind of quote: the other one delimits the argument.
        {QStringLiteral("say \"hi\""), QStringLiteral("sink='say \"hi\"'"), QStringLiteral("p='d=\"say \\\"hi\\\"\"'")},
        {QStringLiteral("it's"), QStringLiteral("sink=\"it's\""), QStringLiteral("p='d=\"it\\'s\"'")},
        // Both: each quote that would end the value gets a backslash.
        {QStringLiteral("it's \"x\""), QStringLiteral("sink=\"it's \\\"x\\\"\""),
         QStringLiteral("p='d=\"it\\'s \\\"x\\\"\"'")},
        // A quote a backslash already escapes needs nothing more.
        {QStringLiteral("a\\\"b"), QStringLiteral("sink='a\\\"b'"), QStringLiteral("p='d=\"a\\\"b\"'")},
        {QString(), QStringLiteral("sink=\"\""), QStringLiteral("p='d=\"\"'")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PulseModules::argument(QStringLiteral("sink"), c.value, PulseArgumentDialect::PipeWire), c.argument)
            << c.value.toStdString();
        EXPECT_EQ(PulseModules::properties(QStringLiteral("p"), {{QStringLiteral("d"), c.value}},
                                           PulseArgumentDialect::PipeWire),
                  c.properties)
            << c.value.toStdString();
    }
}
