/*
 * Reads a program's accessible objects over D-Bus with blocking calls made by the free functions
 * below. The reads first go through connectToProgram, which opens a connection to the
 * accessibility bus under m_connectionName and looks for the bus name that belongs to m_pid. Both
 * are kept, so later reads look the connection up by name and reuse m_service. find then searches
 * the object tree for a role and a name, while tableCell goes through connect, which keeps the
 * path of the first table. A failed call ends as an empty value or 0, so a caller can simply ask
 * again until the program shows something.
 */
#include "ScreenReader.h"

#include "platform/Displays.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QList>

#include <deque>

namespace {

// An accessible object: its owner on the bus and its path ("(so)").
struct AccessibleRef {
    QString service;
    QDBusObjectPath path;
};

// Qt derives the D-Bus signature of the type by running this operator, so the order of the two
// fields has to stay string, then object path.
QDBusArgument& operator<<(QDBusArgument& argument, const AccessibleRef& ref)
{
    argument.beginStructure();
    argument << ref.service << ref.path;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, AccessibleRef& ref)
{
    argument.beginStructure();
    argument >> ref.service >> ref.path;
    argument.endStructure();
    return argument;
}

} // namespace

// The macro specialises a Qt template and has to stand at global scope, which is why the unnamed
// namespace closes before it and the rest of the file opens new ones.
Q_DECLARE_METATYPE(AccessibleRef)
Q_DECLARE_METATYPE(QList<AccessibleRef>)

namespace shelltest {
namespace {

constexpr const char* kAccessible = "org.a11y.atspi.Accessible";
const QString kRoot = QStringLiteral("/org/a11y/atspi/accessible/root");
constexpr uint kScreenCoordinates = 0; // ATSPI_COORD_TYPE_SCREEN

// Blocks for at most 3 seconds. A timeout or a refusal comes back as a message of another type
// than ReplyMessage, so callers check the type before they touch the arguments.
QDBusMessage call(QDBusConnection& bus, const QString& service, const QString& path, const char* interface,
                  const char* method, const QVariantList& arguments = {})
{
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, QString::fromLatin1(interface),
                                                          QString::fromLatin1(method));
    message.setArguments(arguments);
    return bus.call(message, QDBus::Block, 3000);
}

// An empty list means either no children or no answer; the tree walks treat both as a leaf.
QList<AccessibleRef> children(QDBusConnection& bus, const QString& service, const QString& path)
{
    const QDBusMessage reply = call(bus, service, path, kAccessible, "GetChildren");
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return qdbus_cast<QList<AccessibleRef>>(reply.arguments().first());
}

QString roleName(QDBusConnection& bus, const QString& service, const QString& path)
{
    const QDBusMessage reply = call(bus, service, path, kAccessible, "GetRoleName");
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
               ? reply.arguments().first().toString()
               : QString();
}

// Shown on the screen now (the "showing" state of AT-SPI's state set).
bool isShowing(QDBusConnection& bus, const QString& service, const QString& path)
{
    constexpr int kShowing = 25;
    const QDBusMessage reply = call(bus, service, path, kAccessible, "GetState");
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    // The state set arrives as 32-bit words with one bit per state. State 25 is in word 25 / 32 =
    // 0 at bit 25 % 32 = 25; the size check keeps at() in range when the reply holds no words.
    QList<uint> states;
    const QDBusArgument argument = reply.arguments().first().value<QDBusArgument>();
    argument >> states;
    return states.size() > kShowing / 32 && (states.at(kShowing / 32) & (1u << (kShowing % 32))) != 0;
}

QString name(QDBusConnection& bus, const QString& service, const QString& path)
{
    const QDBusMessage reply = call(bus, service, path, "org.freedesktop.DBus.Properties", "Get",
                                    {QString::fromLatin1(kAccessible), QStringLiteral("Name")});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    // Properties.Get wraps its value in a D-Bus variant, so it is unwrapped once before it is read
    // as a string.
    return qvariant_cast<QDBusVariant>(reply.arguments().first()).variant().toString();
}

} // namespace

ScreenReader::ScreenReader(qint64 pid)
    : m_pid(pid)
    , m_connectionName(QStringLiteral("screen-reader-%1").arg(pid))
{
    // The element type is registered before the list, because the list's signature is built from
    // that of its element.
    qDBusRegisterMetaType<AccessibleRef>();
    qDBusRegisterMetaType<QList<AccessibleRef>>();
}

ScreenReader::~ScreenReader()
{
    QDBusConnection::disconnectFromBus(m_connectionName);
}

bool ScreenReader::connectToProgram()
{
    // Looks the name up among Qt's open connections. On the first read nothing is registered under
    // it, the object is not connected, and the branch below opens the connection.
    QDBusConnection bus(m_connectionName);
    if (!bus.isConnected()) {
        // The accessibility bus is separate from the session bus, which is asked just for its
        // address.
        QDBusConnection session = QDBusConnection::sessionBus();
        const QDBusMessage reply = call(session, QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                        "org.a11y.Bus", "GetAddress");
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return false;
        bus = QDBusConnection::connectToBus(reply.arguments().first().toString(), m_connectionName);
        if (!bus.isConnected())
            return false;
    }
    if (m_service.isEmpty()) {
        const QDBusReply<QStringList> names = bus.interface()->registeredServiceNames();
        for (const QString& service : names.value()) {
            // Unique names start with a colon. Well-known names are further names for the same
            // connections and would repeat them.
            if (!service.startsWith(QLatin1Char(':')))
                continue;
            const QDBusReply<uint> pid = bus.interface()->servicePid(service);
            // A process may hold several connections to the bus, so the process id alone does not
            // decide: the root object must also have children. Until one qualifies, m_service
            // stays empty and the next read searches again.
            if (pid.isValid() && qint64(pid.value()) == m_pid && !children(bus, service, kRoot).isEmpty())
                m_service = service;
        }
    }
    return !m_service.isEmpty();
}

bool ScreenReader::connect()
{
    if (!connectToProgram())
        return false;
    QDBusConnection bus(m_connectionName);
    if (m_table.isEmpty()) {
        std::deque<QString> paths{kRoot};
        // Breadth-first, so a table nearer the root is found first. The cap of 2000 objects ends
        // the walk in a very large tree or one that refers back to itself.
        for (int visited = 0; !paths.empty() && visited < 2000; ++visited) {
            const QString path = paths.front();
            paths.pop_front();
            if (roleName(bus, m_service, path) == QLatin1String("table")) {
                m_table = path;
                break;
            }
            for (const AccessibleRef& child : children(bus, m_service, path))
                if (child.service == m_service)
                    paths.push_back(child.path.path());
        }
    }
    return !m_table.isEmpty();
}

QString ScreenReader::find(const QString& role, const QString& wanted)
{
    if (!connectToProgram())
        return {};
    // Windows come and go (sheets are made anew for each opening): searched each time.
    QDBusConnection bus(m_connectionName);
    std::deque<QString> paths{kRoot};
    for (int visited = 0; !paths.empty() && visited < 2000; ++visited) {
        const QString path = paths.front();
        paths.pop_front();
        // The cheap filter comes first: name and state cost a further call each and are asked just
        // of objects with the right role.
        if (roleName(bus, m_service, path) == role && name(bus, m_service, path) == wanted
            && isShowing(bus, m_service, path))
            return path;
        for (const AccessibleRef& child : children(bus, m_service, path))
            if (child.service == m_service)
                paths.push_back(child.path.path());
    }
    return {};
}

QRect ScreenReader::frameOf(const QString& role, const QString& name)
{
    const QString path = find(role, name);
    if (path.isEmpty())
        return {};
    QDBusConnection bus(m_connectionName);
    const QDBusMessage reply = call(bus, m_service, path, "org.a11y.atspi.Component", "GetExtents",
                                    {QVariant::fromValue(uint(kScreenCoordinates))});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    int x = 0, y = 0, width = 0, height = 0;
    const QDBusArgument extents = reply.arguments().first().value<QDBusArgument>();
    // On a const QDBusArgument this opens the structure for reading; the non-const overload would
    // begin writing one.
    extents.beginStructure();
    extents >> x >> y >> width >> height;
    extents.endStructure();
    // Qt answers in its logical coordinates: more than one pixel a point on
    // a scaled desktop.
    const platform::CoordinateSpace space = platform::Displays::currentCoordinateSpace();
    // Two corners are converted rather than a corner and a size, because the coordinate space maps
    // points, not lengths.
    const QPointF topLeft = space.pixelPointFromLogicalPoint(QPointF(x, y));
    const QPointF bottomRight = space.pixelPointFromLogicalPoint(QPointF(x + width, y + height));
    return QRectF(topLeft, bottomRight).toRect();
}

QString ScreenReader::textOf(const QString& role, const QString& name)
{
    const QString path = find(role, name);
    if (path.isEmpty())
        return {};
    QDBusConnection bus(m_connectionName);
    // The range 0 to -1 asks for the text from its start to its end.
    const QDBusMessage text = call(bus, m_service, path, "org.a11y.atspi.Text", "GetText", {0, -1});
    if (text.type() == QDBusMessage::ReplyMessage && !text.arguments().isEmpty()
        && !text.arguments().first().toString().isEmpty())
        return text.arguments().first().toString();
    // A password field gives no text, only its length.
    const QDBusMessage count = call(bus, m_service, path, "org.freedesktop.DBus.Properties", "Get",
                                    {QStringLiteral("org.a11y.atspi.Text"), QStringLiteral("CharacterCount")});
    if (count.type() != QDBusMessage::ReplyMessage || count.arguments().isEmpty())
        return {};
    // A count of 8 gives eight asterisks. An empty ordinary field also gets here and gives an
    // empty string, the same answer as for an object that is not showing.
    return QString(qvariant_cast<QDBusVariant>(count.arguments().first()).variant().toInt(), QLatin1Char('*'));
}

int ScreenReader::listItemCount(const QString& name)
{
    const QString list = find(QStringLiteral("list"), name);
    if (list.isEmpty())
        return 0;
    QDBusConnection bus(m_connectionName);
    int items = 0;
    for (const AccessibleRef& child : children(bus, m_service, list))
        if (roleName(bus, child.service, child.path.path()) == QLatin1String("list item"))
            ++items;
    return items;
}

QString ScreenReader::tableCell(int row, int column)
{
    if (!connect())
        return {};
    // The table's children are its corner, its headers, then its cells row by row.
    QDBusConnection bus(m_connectionName);
    const QDBusMessage columns = call(bus, m_service, m_table, "org.freedesktop.DBus.Properties", "Get",
                                      {QStringLiteral("org.a11y.atspi.Table"), QStringLiteral("NColumns")});
    if (columns.type() != QDBusMessage::ReplyMessage || columns.arguments().isEmpty())
        return {};
    const int columnCount = qvariant_cast<QDBusVariant>(columns.arguments().first()).variant().toInt();
    int index = 0;
    for (const AccessibleRef& child : children(bus, m_service, m_table)) {
        if (roleName(bus, child.service, child.path.path()) != QLatin1String("cell"))
            continue;
        // Counts cells alone, so corner and headers do not shift the index: row 2, column 1 of a
        // table with 4 columns is cell 2 * 4 + 1 = 9, counted from 0. Past the last cell the loop
        // ends and the result is empty.
        if (index++ == row * columnCount + column)
            return name(bus, child.service, child.path.path());
    }
    return {};
}

} // namespace shelltest
