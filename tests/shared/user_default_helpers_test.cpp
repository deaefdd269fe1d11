/*
 * Checks the typed helpers that write to and read from the standard UserDefaults store. Numbers,
 * flags and texts are stored as they are, while rectangles, lists and custom objects are turned
 * into archive bytes first. On reading, a getter converts what it can and otherwise hands back the
 * caller's default, so absent, corrupt and mismatched values end the same way. After resetAll()
 * the store is read from its file again, which is how the tests tell a value that was written
 * through from one held in memory.
 */
#include "shared/UserDefaultHelpers.h"

#include "platform/Archive.h"
#include "platform/UserDefaults.h"

#include <gtest/gtest.h>

#include <QVariantMap>

#include <limits>

namespace {

// Asks for the store at each use, so checks made after resetAll() don't work on a pointer obtained
// before it.
std::shared_ptr<platform::UserDefaults> store() { return platform::UserDefaults::standard(); }

// A small archivable record for the custom-object helpers.
struct Sample {
    QString name;
    qint64 size = 0;
    // Makes the encoder return an empty map, to try the case of an object that has nothing to
    // store. The flag itself is not archived, so a decoded Sample has it false.
    bool encodeNothing = false;

    QVariantMap encodeWithCoder() const
    {
        if (encodeNothing)
            return {};
        // The map starts out carrying the class name, which initWithCoder tests; the name in both
        // places has to stay the same or nothing can be read back.
        QVariantMap coder = platform::Archive::object(QStringLiteral("Sample"));
        coder.insert(QStringLiteral("name"), name);
        coder.insert(QStringLiteral("size"), size);
        return coder;
    }
    static std::optional<Sample> initWithCoder(const QVariantMap& coder)
    {
        // The empty optional tells the getter that the archive belongs to something else, and the
        // getter then falls back to its default.
        if (!platform::Archive::isObject(coder, QStringLiteral("Sample")))
            return std::nullopt;
        // Fills the members in declaration order, so reordering the struct would break this. A
        // missing entry reads as an empty name or size 0.
        return Sample{coder.value(QStringLiteral("name")).toString(), coder.value(QStringLiteral("size")).toLongLong()};
    }
};

} // namespace

TEST(UserDefaultHelpers, SettersStoreTheirKindAndSurviveARestart)
{
    EXPECT_TRUE(ZTUserDefaultSetValue_NSInteger(-7, QStringLiteral("int")));
    EXPECT_TRUE(ZTUserDefaultSetValue_BOOL(true, QStringLiteral("flag")));
    EXPECT_TRUE(ZTUserDefaultSetValue_Double(2.5, QStringLiteral("double")));
    EXPECT_TRUE(ZTUserDefaultSetValue_NSRect(QRectF(1, 2, 30, 40), QStringLiteral("rect")));
    EXPECT_TRUE(ZTUserDefaultSetValue_Array({1, QStringLiteral("two")}, QStringLiteral("list")));
    EXPECT_TRUE(ZTUserDefaultSetValue_Object(QStringLiteral("text"), QStringLiteral("object")));

    // Written through: a fresh read of the file sees everything.
    platform::UserDefaults::resetAll();
    // The kinds matter as well as the values: the integer is kept as 64 bits, and the rectangle
    // and the list are byte arrays because they were archived.
    EXPECT_EQ(store()->object(QStringLiteral("int"))->typeId(), QMetaType::LongLong);
    EXPECT_EQ(store()->object(QStringLiteral("flag"))->typeId(), QMetaType::Bool);
    EXPECT_EQ(store()->object(QStringLiteral("rect"))->typeId(), QMetaType::QByteArray);
    EXPECT_EQ(store()->object(QStringLiteral("list"))->typeId(), QMetaType::QByteArray);

    EXPECT_EQ(ZTUserDefaultGetNSIntegerValue(QStringLiteral("int"), 0), -7);
    EXPECT_TRUE(ZTUserDefaultGetBoolValue(QStringLiteral("flag"), false));
    EXPECT_DOUBLE_EQ(ZTUserDefaultGetDoubleValue(QStringLiteral("double"), 0), 2.5);
    EXPECT_EQ(ZTUserDefaultGetRect(QStringLiteral("rect"), QRectF()), QRectF(1, 2, 30, 40));
    // The 1 went in as an int and comes back from the archive as a qint64.
    EXPECT_EQ(ZTUserDefaultGetArray(QStringLiteral("list")).toList(), (QVariantList{qint64(1), QStringLiteral("two")}));
    EXPECT_EQ(ZTUserDefaultGetNSStringValue(QStringLiteral("object"), QStringLiteral("d")), QStringLiteral("text"));
    EXPECT_EQ(ZTUserDefaultGetObjectValue(QStringLiteral("object")).toString(), QStringLiteral("text"));
}

TEST(UserDefaultHelpers, AbsentKeysGiveTheDefaultUnchanged)
{
    const QString absent = QStringLiteral("absent");
    EXPECT_EQ(ZTUserDefaultGetNSIntegerValue(absent, 99), 99);
    EXPECT_TRUE(ZTUserDefaultGetBoolValue(absent, true));
    EXPECT_DOUBLE_EQ(ZTUserDefaultGetDoubleValue(absent, 1.25), 1.25);
    EXPECT_EQ(ZTUserDefaultGetNSStringValue(absent, QStringLiteral("d")), QStringLiteral("d"));
    EXPECT_EQ(ZTUserDefaultGetArray(absent, QStringLiteral("d")).toString(), QStringLiteral("d"));
    // A negative origin and a zero width, which a helper that normalises or rejects rectangles
    // would change.
    const QRectF odd(-3.5, 7.25, 0, 11);
    EXPECT_EQ(ZTUserDefaultGetRect(absent, odd), odd);
    EXPECT_EQ(ZTUserDefaultGetDataValue(absent, QByteArray("d")), QByteArray("d"));
    EXPECT_EQ(ZTUserDefaultGetObjectValue(absent, 5).toInt(), 5);
    // Without a default the result is an empty optional, not a default-built Sample.
    EXPECT_FALSE(ZTUserDefaultGetCustomObjectValue<Sample>(absent).has_value());
}

// Text is read like a leading integer: blanks are skipped, a sign is taken and reading stops at
// the first other character, so "  -42px" gives -42. Text without digits gives the default, here
// 8, and not 0.
TEST(UserDefaultHelpers, IntegerFromTextOfDigits)
{
    ZTUserDefaultSetValue_Object(QStringLiteral("123"), QStringLiteral("k"));
    EXPECT_EQ(ZTUserDefaultGetNSIntegerValue(QStringLiteral("k"), 0), 123);
    ZTUserDefaultSetValue_Object(QStringLiteral("  -42px"), QStringLiteral("k"));
    EXPECT_EQ(ZTUserDefaultGetNSIntegerValue(QStringLiteral("k"), 0), -42);
    ZTUserDefaultSetValue_Object(QStringLiteral("abc"), QStringLiteral("k"));
    EXPECT_EQ(ZTUserDefaultGetNSIntegerValue(QStringLiteral("k"), 8), 8);
    // Numbers of any kind convert.
    ZTUserDefaultSetValue_Double(3.9, QStringLiteral("k"));
    EXPECT_EQ(ZTUserDefaultGetNSIntegerValue(QStringLiteral("k"), 0), 3);
    // Beyond the integer range a stored double saturates.
    ZTUserDefaultSetValue_Double(1e300, QStringLiteral("k"));
    // Converting a double beyond the range of the integer type is undefined in C++, so the limits
    // have to be applied before the conversion.
    EXPECT_EQ(ZTUserDefaultGetNSIntegerValue(QStringLiteral("k"), 0), std::numeric_limits<qint64>::max());
    ZTUserDefaultSetValue_Double(-1e300, QStringLiteral("k"));
    EXPECT_EQ(ZTUserDefaultGetNSIntegerValue(QStringLiteral("k"), 0), std::numeric_limits<qint64>::min());
    ZTUserDefaultSetValue_BOOL(true, QStringLiteral("k"));
    EXPECT_EQ(ZTUserDefaultGetNSIntegerValue(QStringLiteral("k"), 0), 1);
}

TEST(UserDefaultHelpers, FlagAndDoubleFromTexts)
{
    struct Case { const char* text; bool flag; };
    for (const Case& c : {Case{"YES", true}, Case{"true", true}, Case{"1", true}, Case{"007", true},
                          Case{"NO", false}, Case{"0", false}, Case{"", false}}) {
        ZTUserDefaultSetValue_Object(QString::fromLatin1(c.text), QStringLiteral("k"));
        // The default passed is the opposite of the expected flag, so a getter that merely
        // returned its default would fail on each row. That also shows that "" and "NO" are read
        // as false and don't count as unreadable.
        EXPECT_EQ(ZTUserDefaultGetBoolValue(QStringLiteral("k"), !c.flag), c.flag) << c.text;
    }
    ZTUserDefaultSetValue_Object(QStringLiteral("2.75s"), QStringLiteral("k"));
    // The number at the start is used and the trailing "s" ignored, as with integers.
    EXPECT_DOUBLE_EQ(ZTUserDefaultGetDoubleValue(QStringLiteral("k"), 0), 2.75);
}

TEST(UserDefaultHelpers, EmptyOrCorruptDataGivesTheDefault)
{
    const QVariant fallback = QStringLiteral("fallback");
    // An empty byte array is a value and is stored under its key, unlike the invalid QVariant that
    // removes one.
    ZTUserDefaultSetValue_Object(QByteArray(), QStringLiteral("empty"));
    EXPECT_EQ(ZTUserDefaultGetArray(QStringLiteral("empty"), fallback), fallback);
    EXPECT_EQ(ZTUserDefaultGetRect(QStringLiteral("empty"), QRectF(1, 1, 1, 1)), QRectF(1, 1, 1, 1));
    // Empty data is still data.
    EXPECT_EQ(ZTUserDefaultGetDataValue(QStringLiteral("empty"), QByteArray("d")), QByteArray());

    // The cases fail at different stages: no header, a header followed by a broken body, another
    // number in the header, and raw bytes. The last one needs its length of 3 given, because it
    // starts with a zero byte and would otherwise be taken as empty.
    for (const QByteArray& junk : {QByteArray("not an archive"), QByteArray("RWARCHIVE 1\n[{"),
                                   QByteArray("RWARCHIVE 99\n[null]"), QByteArray("\x00\x01\x02", 3)}) {
        ZTUserDefaultSetValue_Object(junk, QStringLiteral("junk"));
        EXPECT_EQ(ZTUserDefaultGetArray(QStringLiteral("junk"), fallback), fallback) << junk.toHex().constData();
        EXPECT_EQ(ZTUserDefaultGetRect(QStringLiteral("junk"), QRectF(2, 2, 2, 2)), QRectF(2, 2, 2, 2));
        EXPECT_FALSE(ZTUserDefaultGetCustomObjectValue<Sample>(QStringLiteral("junk")).has_value());
    }
    // An archive of something other than a value object is no rectangle.
    ZTUserDefaultSetValue_Array({1, 2}, QStringLiteral("list"));
    // The bytes form a readable archive this time, so the refusal has to come from looking at the
    // content and not from parsing.
    EXPECT_EQ(ZTUserDefaultGetRect(QStringLiteral("list"), QRectF(3, 3, 3, 3)), QRectF(3, 3, 3, 3));
}

// A getter doesn't force a value of a foreign kind into its own, and the stored value loses to the
// caller's default.
TEST(UserDefaultHelpers, WrongKindGivesTheDefault)
{
    ZTUserDefaultSetValue_Object(QStringLiteral("a text"), QStringLiteral("text"));
    ZTUserDefaultSetValue_Object(QByteArray("data"), QStringLiteral("data"));
    ZTUserDefaultSetValue_NSInteger(5, QStringLiteral("number"));

    EXPECT_EQ(ZTUserDefaultGetRect(QStringLiteral("text"), QRectF(1, 2, 3, 4)), QRectF(1, 2, 3, 4));
    EXPECT_EQ(ZTUserDefaultGetArray(QStringLiteral("text"), 7).toInt(), 7);
    EXPECT_EQ(ZTUserDefaultGetDataValue(QStringLiteral("text"), QByteArray("d")), QByteArray("d"));
    EXPECT_TRUE(ZTUserDefaultGetBoolValue(QStringLiteral("data"), true));
    // Asked with both defaults, so the answer is shown to be the default itself and not a fixed
    // value for byte data.
    EXPECT_FALSE(ZTUserDefaultGetBoolValue(QStringLiteral("data"), false));
    EXPECT_EQ(ZTUserDefaultGetNSIntegerValue(QStringLiteral("data"), 9), 9);
    EXPECT_DOUBLE_EQ(ZTUserDefaultGetDoubleValue(QStringLiteral("data"), 0.5), 0.5);
    // Conversion goes one way: text with digits can be read as a number, but a number is not
    // turned into text.
    EXPECT_EQ(ZTUserDefaultGetNSStringValue(QStringLiteral("number"), QStringLiteral("d")), QStringLiteral("d"));
    EXPECT_EQ(ZTUserDefaultGetDataValue(QStringLiteral("number"), QByteArray("d")), QByteArray("d"));
}

TEST(UserDefaultHelpers, SetObjectWithNothingRemovesTheKey)
{
    ZTUserDefaultSetValue_NSInteger(4, QStringLiteral("k"));
    ASSERT_TRUE(store()->contains(QStringLiteral("k")));
    // An invalid QVariant stands for nothing. The call answers true because removing the key is
    // what was asked for.
    EXPECT_TRUE(ZTUserDefaultSetValue_Object(QVariant(), QStringLiteral("k")));
    EXPECT_FALSE(store()->contains(QStringLiteral("k")));
    EXPECT_EQ(ZTUserDefaultGetNSIntegerValue(QStringLiteral("k"), 12), 12);
    platform::UserDefaults::resetAll();
    // Checked again after a fresh read, as a key removed from memory alone would come back from
    // the file.
    EXPECT_FALSE(store()->contains(QStringLiteral("k")));
}

TEST(UserDefaultHelpers, CustomObjectsRoundTripAndNothingStoresNothing)
{
    EXPECT_TRUE(ZTUserDefaultSetValue_CustomObject(Sample{QStringLiteral("clip"), 1234}, QStringLiteral("obj")));
    // The way back runs through Sample::initWithCoder, with the template argument naming the class
    // to decode.
    const auto back = ZTUserDefaultGetCustomObjectValue<Sample>(QStringLiteral("obj"));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->name, QStringLiteral("clip"));
    EXPECT_EQ(back->size, 1234);

    Sample nothing;
    nothing.encodeNothing = true;
    // An empty encoding and a null pointer both answer false and leave the key unset, so a later
    // read can't find a half-made object.
    EXPECT_FALSE(ZTUserDefaultSetValue_CustomObject(nothing, QStringLiteral("none")));
    // A bare nullptr has no class the template could deduce; the cast supplies it.
    EXPECT_FALSE(ZTUserDefaultSetValue_CustomObject(static_cast<const Sample*>(nullptr), QStringLiteral("none")));
    EXPECT_FALSE(store()->contains(QStringLiteral("none")));

    // An archive of another class gives the default.
    const Sample fallback{QStringLiteral("default"), 1};
    // The archive is well formed but carries the class name "Other", so the isObject test in
    // Sample::initWithCoder turns it away and the fallback is returned.
    ZTUserDefaultSetValue_Object(platform::Archive::archivedData(platform::Archive::object(QStringLiteral("Other"))),
                                 QStringLiteral("other"));
    EXPECT_EQ(ZTUserDefaultGetCustomObjectValue<Sample>(QStringLiteral("other"), fallback)->name,
              QStringLiteral("default"));
}

// Expects a store without keys at the start; a default registered by UserDefaultInit() would show
// up among them.
TEST(UserDefaultHelpers, InitRegistersNothing)
{
    UserDefaultInit();
    EXPECT_TRUE(store()->keys().isEmpty());
}
