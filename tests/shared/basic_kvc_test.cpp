/*
 * Checks a store of flags and numbers whose keys are fixed at construction: an unset key reads as
 * false or 0, values belong to one instance, and an undeclared key is ignored but logged. Each
 * test makes its own SampleFlags, so nothing carries over.
 */
#include "shared/BasicKVC.h"

#include <gtest/gtest.h>

namespace {
// Only hands its key names to the BasicKVC constructor; the values are kept by the base class.
class SampleFlags : public BasicKVC {
public:
    SampleFlags() : BasicKVC({QStringLiteral("isRecording"), QStringLiteral("isPaused"), QStringLiteral("mode")}) {}
};
} // namespace

TEST(BasicKVC, NeverSetReadsAsNoAndZero)
{
    SampleFlags flags;
    EXPECT_FALSE(flags.getBoolValueForKey(QStringLiteral("isRecording")));
    EXPECT_EQ(flags.getIntegerValueForKey(QStringLiteral("mode")), 0);
    // QStringList comparison is ordered, so the keys must come back as declared.
    EXPECT_EQ(flags.declaredKeys(),
              (QStringList{QStringLiteral("isRecording"), QStringLiteral("isPaused"), QStringLiteral("mode")}));
}

TEST(BasicKVC, SettingOneKeyLeavesTheOthers)
{
    SampleFlags flags;
    flags.setBoolValue(true, QStringLiteral("isRecording"));
    // Too large for 32 bits, so a narrower store would change it.
    flags.setIntegerValue(-5000000000LL, QStringLiteral("mode"));
    EXPECT_TRUE(flags.getBoolValueForKey(QStringLiteral("isRecording")));
    EXPECT_FALSE(flags.getBoolValueForKey(QStringLiteral("isPaused")));
    EXPECT_EQ(flags.getIntegerValueForKey(QStringLiteral("mode")), -5000000000LL);

    flags.setBoolValue(false, QStringLiteral("isRecording"));
    EXPECT_FALSE(flags.getBoolValueForKey(QStringLiteral("isRecording")));
    // Two stores never share values.
    SampleFlags other;
    EXPECT_EQ(other.getIntegerValueForKey(QStringLiteral("mode")), 0);
}

TEST(BasicKVC, UnknownKeyIsIgnored)
{
    SampleFlags flags;
    EXPECT_FALSE(flags.hasKey(QStringLiteral("isRecordin")));
    // Capturing has to begin before the ignored calls, or their messages would be missed.
    testing::internal::CaptureStderr();
    flags.setBoolValue(true, QStringLiteral("isRecordin"));
    flags.setIntegerValue(3, QStringLiteral("nothing"));
    EXPECT_FALSE(flags.getBoolValueForKey(QStringLiteral("isRecordin")));
    EXPECT_EQ(flags.getIntegerValueForKey(QStringLiteral("nothing")), 0);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("isRecordin"), std::string::npos) << log;
    EXPECT_NE(log.find("nothing"), std::string::npos) << log;
    EXPECT_FALSE(flags.getBoolValueForKey(QStringLiteral("isRecording")));
    EXPECT_EQ(flags.declaredKeys().size(), 3);
}
