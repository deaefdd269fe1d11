/*
 * Moves typed values in and out of one settings store. Setters turn their argument into a QVariant
 * and hand it to storeAndSync; getters fetch the raw QVariant through stored and pass it to a
 * conversion in ztdefaults. An empty optional means that no usable value was found, and the getter
 * replaces it with the caller's default as its last step, so the conversions know nothing of
 * defaults. Numbers and flags are stored natively, while rectangles and lists are stored as
 * archive bytes, which is why their getters go through dataValue first.
 */
#include "shared/UserDefaultHelpers.h"
#include "platform/TypedValue.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace {

const QString kValueClass = QStringLiteral("NSValue");
const QString kRectKey = QStringLiteral("NS.rectval");

std::shared_ptr<platform::UserDefaults> store()
{
    return platform::UserDefaults::standard();
}

// An invalid value means removal, which lets one function serve both storing and deleting. False
// covers two cases: there is no store, or synchronising failed after the change had already been
// handed to the store.
bool storeAndSync(const QString& key, const QVariant& value)
{
    const auto defaults = store();
    if (!defaults)
        return false;
    if (value.isValid())
        defaults->setObject(key, value);
    else
        defaults->removeObject(key);
    return defaults->synchronize();
}

// A missing store gives the same empty optional as an absent key, so the getters need one test for
// both.
std::optional<QVariant> stored(const QString& key)
{
    const auto defaults = store();
    if (!defaults)
        return std::nullopt;
    return defaults->object(key);
}


} // namespace

namespace ztdefaults {

std::optional<qint64> integerValue(const QVariant& value)
{
    // Floating types come before the isNumber branch because QVariant's own toLongLong rounds,
    // while the cast below cuts toward zero: 2.7 gives 2 and -2.7 gives -2.
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float) {
        // Settings files come from outside: a double beyond the integer range
        // saturates instead of being converted out of range.
        const double number = value.toDouble();
        // NaN compares false with both limits below and would reach the cast, whose result is
        // undefined for it.
        if (std::isnan(number))
            return 0;
        // The limit is 2 to the power 63, which a double holds exactly; the largest qint64 is one
        // less and has no exact double. Hence the test is >= against the power itself, and any
        // double below it fits.
        if (number >= 9223372036854775808.0)
            return std::numeric_limits<qint64>::max();
        if (number <= -9223372036854775808.0)
            return std::numeric_limits<qint64>::min();
        return static_cast<qint64>(number);
    }
    if (platform::TypedValue::isNumber(value))
        return value.toLongLong();
    if (value.typeId() == QMetaType::QString) {
        // Like a text's integer value: leading blanks, an optional sign, digits.
        static const QRegularExpression leading(QStringLiteral("^\\s*([+-]?\\d+)"));
        // The match is anchored at the start only, so trailing text is ignored: "12abc" gives 12,
        // "3.9" gives 3 and "abc" gives nothing.
        const auto match = leading.match(value.toString());
        if (!match.hasMatch())
            return std::nullopt;
        bool ok = false;
        const qint64 number = match.captured(1).toLongLong(&ok);
        // The pattern has already ensured a sign and digits, so a failed conversion can only mean
        // a number out of range.
        if (ok)
            return number;
        // Too many digits: saturate as the platform's text conversion does.
        return match.captured(1).startsWith(QLatin1Char('-')) ? std::numeric_limits<qint64>::min()
                                                              : std::numeric_limits<qint64>::max();
    }
    return std::nullopt;
}

std::optional<bool> boolValue(const QVariant& value)
{
    // Compared as a double so that a fraction counts: 0.4 is true here, but would round to 0 and
    // become false through toLongLong.
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float)
        return value.toDouble() != 0.0;
    if (platform::TypedValue::isNumber(value))
        return value.toLongLong() != 0;
    if (value.typeId() == QMetaType::QString) {
        // Like a text's boolean value: "Y", "y", "T", "t" or a non-zero digit
        // after blanks, an optional sign and leading zeros.
        static const QRegularExpression leading(QStringLiteral("^\\s*[+-]?0*([YyTt1-9])"));
        // A text gives a definite answer even without a match, so "no" or an empty text is false
        // and does not fall back to the default. In "0010" the zeros are skipped and the 1
        // matches, giving true; in "0.5" the point follows the zero, giving false.
        return leading.match(value.toString()).hasMatch();
    }
    return std::nullopt;
}

std::optional<double> doubleValue(const QVariant& value)
{
    if (platform::TypedValue::isNumber(value))
        return value.toDouble();
    if (value.typeId() == QMetaType::QString) {
        // Accepts "1.", ".5" and "1e3". The exponent is taken only when complete, so "1e" still
        // gives 1.
        static const QRegularExpression leading(
            QStringLiteral("^\\s*([+-]?(?:\\d+\\.?\\d*|\\.\\d+)(?:[eE][+-]?\\d+)?)"));
        const auto match = leading.match(value.toString());
        if (!match.hasMatch())
            return std::nullopt;
        bool ok = false;
        // The C locale keeps the point as decimal separator whatever the user's region. An
        // overflowing text such as "1e999" fails here and gives nothing, unlike integerValue,
        // which saturates.
        const double number = QLocale::c().toDouble(match.captured(1), &ok);
        if (ok)
            return number;
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<QString> textValue(const QVariant& value)
{
    // The type is tested first because toString would also turn a stored number into text.
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

std::optional<QByteArray> dataValue(const QVariant& value)
{
    if (value.typeId() != QMetaType::QByteArray)
        return std::nullopt;
    return value.toByteArray();
}

QByteArray rectData(const QRectF& rect)
{
    QVariantMap boxed = platform::Archive::object(kValueClass);
    boxed.insert(kRectKey, rect);
    return platform::Archive::archivedData(boxed);
}

std::optional<QRectF> rectFromData(const QByteArray& data)
{
    if (data.isEmpty())
        return std::nullopt;
    const auto boxed = platform::Archive::unarchiveObject(data, kValueClass);
    if (!boxed)
        return std::nullopt;
    // A missing key yields an invalid QVariant, which the type test below rejects along with
    // values of other types.
    const QVariant rect = boxed->value(kRectKey);
    if (rect.typeId() != QMetaType::QRectF)
        return std::nullopt;
    return rect.toRectF();
}

std::optional<QVariantMap> objectMapFromData(const QByteArray& data)
{
    if (data.isEmpty())
        return std::nullopt;
    const auto root = platform::Archive::unarchive(data);
    if (!root || root->typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return root->toMap();
}

} // namespace ztdefaults

bool ZTUserDefaultSetValue_NSInteger(qint64 value, const QString& key)
{
    return storeAndSync(key, QVariant::fromValue<qint64>(value));
}

bool ZTUserDefaultSetValue_BOOL(bool value, const QString& key)
{
    return storeAndSync(key, QVariant(value));
}

bool ZTUserDefaultSetValue_Double(double value, const QString& key)
{
    return storeAndSync(key, QVariant(value));
}

bool ZTUserDefaultSetValue_NSRect(const QRectF& value, const QString& key)
{
    return storeAndSync(key, ztdefaults::rectData(value));
}

bool ZTUserDefaultSetValue_Array(const QVariantList& value, const QString& key)
{
    return storeAndSync(key, platform::Archive::archivedData(value));
}

bool ZTUserDefaultSetValue_Object(const QVariant& value, const QString& key)
{
    return storeAndSync(key, value);
}

QString ZTUserDefaultGetNSStringValue(const QString& key, const QString& defaultValue)
{
    const auto value = stored(key);
    if (!value)
        return defaultValue;
    // An empty stored text is still a text and is returned as it is, not replaced by the default.
    return ztdefaults::textValue(*value).value_or(defaultValue);
}

qint64 ZTUserDefaultGetNSIntegerValue(const QString& key, qint64 defaultValue)
{
    const auto value = stored(key);
    if (!value)
        return defaultValue;
    return ztdefaults::integerValue(*value).value_or(defaultValue);
}

bool ZTUserDefaultGetBoolValue(const QString& key, bool defaultValue)
{
    const auto value = stored(key);
    if (!value)
        return defaultValue;
    return ztdefaults::boolValue(*value).value_or(defaultValue);
}

double ZTUserDefaultGetDoubleValue(const QString& key, double defaultValue)
{
    const auto value = stored(key);
    if (!value)
        return defaultValue;
    return ztdefaults::doubleValue(*value).value_or(defaultValue);
}

QVariant ZTUserDefaultGetArray(const QString& key, const QVariant& defaultValue)
{
    const auto value = stored(key);
    if (!value)
        return defaultValue;
    const auto data = ztdefaults::dataValue(*value);
    if (!data || data->isEmpty())
        return defaultValue;
    const auto root = platform::Archive::unarchive(*data);
    if (!root || !root->isValid())
        return defaultValue;
    // The root is not checked to be a list, so a caller that needs one must test the returned
    // type.
    return *root;
}

QRectF ZTUserDefaultGetRect(const QString& key, const QRectF& defaultValue)
{
    const auto value = stored(key);
    if (!value)
        return defaultValue;
    const auto data = ztdefaults::dataValue(*value);
    if (!data)
        return defaultValue;
    return ztdefaults::rectFromData(*data).value_or(defaultValue);
}

QByteArray ZTUserDefaultGetDataValue(const QString& key, const QByteArray& defaultValue)
{
    const auto value = stored(key);
    if (!value)
        return defaultValue;
    return ztdefaults::dataValue(*value).value_or(defaultValue);
}

QVariant ZTUserDefaultGetObjectValue(const QString& key, const QVariant& defaultValue)
{
    const auto value = stored(key);
    if (!value || !value->isValid())
        return defaultValue;
    return *value;
}

void UserDefaultInit()
{
}
