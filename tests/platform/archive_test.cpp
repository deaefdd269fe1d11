/*
 * Sends values through TypedValue's JSON form and Archive's byte form and back, then hands both
 * decoders input they must refuse. An archive is a header line with a version number, followed by
 * a JSON array whose items name their type, as the damaged samples show. Decoding gives an
 * optional: a refusal is an empty one, while a null QVariant is a value and has to come back as
 * such.
 */
#include "platform/Archive.h"
#include "platform/TypedValue.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QJsonObject>
#include <QRectF>
#include <cmath>
#include <limits>

using namespace platform;

TEST(TypedValue, RoundTripKeepsEveryKind)
{
    QVariantMap nested;
    nested.insert(QStringLiteral("flag"), true);
    // This is 2^53 + 1; a trip through a double would return 9007199254740992 and the map
    // comparison below would fail.
    nested.insert(QStringLiteral("big"), qint64(9007199254740993)); // not exact as a JSON double
    const QVariantList values = {
        QVariant(true), QVariant(qint64(-5)), QVariant(2.5), QVariant(QStringLiteral("text ü")),
        QVariant(QByteArray("\x00\x01\xff", 3)), QVariant(QRectF(1.5, -2, 300, 400)),
        QVariant(QVariantList{1, QStringLiteral("a")}), QVariant(nested),
        QVariant(QDateTime::fromMSecsSinceEpoch(1700000000123)), QVariant(),
    };
    for (const QVariant& v : values) {
        const auto decoded = TypedValue::decode(TypedValue::encode(v));
        ASSERT_TRUE(decoded.has_value()) << v.typeName();
        // Int and LongLong count as one type here, because a decoded integer comes back as
        // LongLong whichever of the two went in.
        EXPECT_EQ(decoded->typeId() == QMetaType::Int ? QMetaType::LongLong : decoded->typeId(),
                  v.typeId() == QMetaType::Int ? QMetaType::LongLong : v.typeId());
        if (v.typeId() == QMetaType::Int)
            EXPECT_EQ(decoded->toLongLong(), v.toLongLong());
        else
            EXPECT_EQ(*decoded, v) << v.typeName();
    }
}

TEST(TypedValue, IntegersStayIntegersAndFlagsStayFlags)
{
    EXPECT_EQ(TypedValue::decode(TypedValue::encode(QVariant(7)))->typeId(), QMetaType::LongLong);
    EXPECT_EQ(TypedValue::decode(TypedValue::encode(QVariant(false)))->typeId(), QMetaType::Bool);
    // Plain JSON writes 7.0 as 7, so only a type kept beside the number lets this come back as a
    // double.
    EXPECT_EQ(TypedValue::decode(TypedValue::encode(QVariant(7.0)))->typeId(), QMetaType::Double);
}

TEST(TypedValue, NonFiniteDoublesSurvive)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // NaN is unequal to itself, so EXPECT_EQ could not check this one.
    EXPECT_TRUE(std::isnan(TypedValue::decode(TypedValue::encode(QVariant(nan)))->toDouble()));
    EXPECT_EQ(TypedValue::decode(TypedValue::encode(QVariant(inf)))->toDouble(), inf);
    EXPECT_EQ(TypedValue::decode(TypedValue::encode(QVariant(-inf)))->toDouble(), -inf);
    // One odd value inside an object does not cost the whole archive.
    QVariantMap object = Archive::object(QStringLiteral("NSColor"));
    object.insert(QStringLiteral("red"), nan);
    object.insert(QStringLiteral("alpha"), 1.0);
    const auto back = Archive::unarchiveObject(Archive::archivedData(object), QStringLiteral("NSColor"));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->value(QStringLiteral("alpha")).toDouble(), 1.0);
    EXPECT_FALSE(TypedValue::decode(QJsonObject{{QStringLiteral("double"), QStringLiteral("many")}}).has_value());
}

TEST(Archive, RoundTripOfAnObject)
{
    QVariantMap object = Archive::object(QStringLiteral("ScreenInfo"));
    object.insert(QStringLiteral("tool.screen.frame"), QRectF(0, 0, 1920, 1080));
    const QByteArray data = Archive::archivedData(object);
    const auto back = Archive::unarchiveObject(data, QStringLiteral("ScreenInfo"));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->value(QStringLiteral("tool.screen.frame")).toRectF(), QRectF(0, 0, 1920, 1080));
    // Sound data is still refused when the caller expects another class name.
    EXPECT_FALSE(Archive::unarchiveObject(data, QStringLiteral("Other")).has_value());
}

TEST(Archive, DamagedDataDecodesToNothing)
{
    const QByteArray good = Archive::archivedData(QVariant(QStringLiteral("x")));
    // The samples break one stage each: the header, the version, the JSON body, then the content
    // under a known type and a type that does not exist.
    const QList<QByteArray> bad = {
        QByteArray(),
        QByteArray("garbage"),
        QByteArray("RWARCHIVE 1\n"),
        QByteArray("RWARCHIVE 99\n[{\"string\":\"x\"}]"), // from a newer version
        QByteArray("RWARCHIVE x\n[{\"string\":\"x\"}]"),
        QByteArray("RWARCHIVE 1\n[{\"int\":\"12abc\"}]"),
        QByteArray("RWARCHIVE 1\n[{\"data\":\"***\"}]"),
        QByteArray("RWARCHIVE 1\n[{\"rect\":[1,2,3]}]"),
        QByteArray("RWARCHIVE 1\n[{\"unknown\":1}]"),
        good.left(good.size() - 3),
    };
    for (const QByteArray& data : bad)
        EXPECT_FALSE(Archive::unarchive(data).has_value()) << data.toStdString();
    // Every truncation of a good archive fails cleanly.
    for (int n = 0; n < good.size(); ++n)
        EXPECT_FALSE(Archive::unarchive(good.left(n)).has_value()) << n;
    // The loop stops one byte short of the full length; the whole archive decoding here shows that
    // the cuts alone caused the refusals.
    EXPECT_TRUE(Archive::unarchive(good).has_value());
}
