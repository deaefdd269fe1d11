// Reads the sources and checks the layering rules of docs/design.md:
// - a file includes only from its own folder and the layers its library links
//   (the reelwright_add_subsystem lines of the top CMakeLists.txt);
// - engine code (recording/, platform/media, capture, camera, pulse) includes
//   no QtWidgets header and of QtGui only QImage, the picture type of frames
//   and previews, except in the window files listed below;
// - nothing in platform/ includes QtWidgets.
// Includes are followed through our own headers, so a Widgets header cannot
// reach engine code through a header of ours either.

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLibraryInfo>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QTextStream>

namespace {

// Window code that lives in the engine's folder because the coordinator and
// the recorders hand it out: the webcam preview view, the volume sheet and
// the menus of cameras and frame rates.
const QStringList kEngineWindowFiles = {
    QStringLiteral("recording/CameraPreviewView.h"),
    QStringLiteral("recording/CameraPreviewView.cpp"),
    QStringLiteral("recording/ZTVolumeWIndowController.h"),
    QStringLiteral("recording/ZTVolumeWIndowController.cpp"),
    QStringLiteral("recording/EngineMenus.cpp"),
};

// The QtGui headers engine code may use: images only, no windows.
const QStringList kEngineGuiHeaders = {QStringLiteral("QImage")};

QString sourceRoot()
{
    return QStringLiteral(REELWRIGHT_SOURCE_DIR "/src");
}

struct Include {
    int line = 0;
    QString target; // as written between the quotes or brackets
    bool quoted = false;
};

struct SourceFile {
    QString path; // relative to src/
    QList<Include> includes;
};

QList<Include> readIncludes(const QString& absolutePath)
{
    static const QRegularExpression directive(QStringLiteral(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])"));
    QList<Include> includes;
    QFile file(absolutePath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return includes;
    QTextStream in(&file);
    int number = 0;
    while (!in.atEnd()) {
        const QString line = in.readLine();
        ++number;
        const auto match = directive.match(line);
        if (match.hasMatch())
            includes.append({number, match.captured(2), match.captured(1) == QLatin1String("\"")});
    }
    return includes;
}

QHash<QString, SourceFile> readSources()
{
    QHash<QString, SourceFile> sources;
    const QDir root(sourceRoot());
    QDirIterator it(root.path(), {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString absolute = it.next();
        const QString relative = root.relativeFilePath(absolute);
        sources.insert(relative, {relative, readIncludes(absolute)});
    }
    return sources;
}

// Each library and the libraries it links, from the top CMakeLists.txt.
QHash<QString, QSet<QString>> readLayers()
{
    QHash<QString, QSet<QString>> layers;
    QFile file(QStringLiteral(REELWRIGHT_SOURCE_DIR "/CMakeLists.txt"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return layers;
    static const QRegularExpression call(QStringLiteral(R"(^\s*reelwright_add_subsystem\(([^)]*)\))"),
                                         QRegularExpression::MultilineOption);
    const QString text = QString::fromUtf8(file.readAll());
    for (auto it = call.globalMatch(text); it.hasNext();) {
        QStringList words = it.next().captured(1).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        if (words.isEmpty())
            continue;
        const QString name = words.takeFirst();
        layers.insert(name, QSet<QString>(words.begin(), words.end()));
    }
    return layers;
}

QString layerOf(const QString& path)
{
    const int slash = path.indexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : path.left(slash);
}

bool isEngine(const QString& path)
{
    static const QStringList engineFolders = {
        QStringLiteral("recording/"),       QStringLiteral("platform/media/"), QStringLiteral("platform/capture/"),
        QStringLiteral("platform/camera/"), QStringLiteral("platform/pulse/"),
    };
    for (const QString& folder : engineFolders)
        if (path.startsWith(folder))
            return true;
    return false;
}

// The Qt module a bracketed include belongs to ("QtWidgets", "QtGui"...), or
// an empty string when it is no Qt header.
QString qtModuleOf(const QString& header)
{
    static const QString headers = QLibraryInfo::path(QLibraryInfo::HeadersPath);
    static const QStringList modules = QDir(headers).entryList({QStringLiteral("Qt*")}, QDir::Dirs);
    const int slash = header.indexOf(QLatin1Char('/'));
    if (slash > 0 && modules.contains(header.left(slash)))
        return header.left(slash);
    if (modules.contains(header))
        return header;
    if (!header.startsWith(QLatin1Char('Q')))
        return {};
    for (const QString& module : modules)
        if (QFileInfo::exists(headers + QLatin1Char('/') + module + QLatin1Char('/') + header))
            return module;
    return {};
}

QString bareName(const QString& header)
{
    return header.section(QLatin1Char('/'), -1);
}

bool isWidgetsModule(const QString& module)
{
    return module == QLatin1String("QtWidgets") || module.endsWith(QLatin1String("Widgets"));
}

// The Qt headers a file reaches, directly or through our own headers: each
// with the chain of our files that leads to it.
struct Reached {
    QString header;
    QString module;
    QStringList chain;
};

void collectQtIncludes(const QHash<QString, SourceFile>& sources, const QString& path, QStringList chain,
                       QSet<QString>& visited, QList<Reached>& out)
{
    if (visited.contains(path))
        return;
    visited.insert(path);
    chain.append(path);
    for (const Include& include : sources.value(path).includes) {
        if (include.quoted) {
            if (sources.contains(include.target))
                collectQtIncludes(sources, include.target, chain, visited, out);
            continue;
        }
        const QString module = qtModuleOf(include.target);
        if (!module.isEmpty())
            out.append({include.target, module, chain});
    }
}

TEST(LayerCheck, TheRulesCanBeRead)
{
    const auto layers = readLayers();
    EXPECT_TRUE(layers.contains(QStringLiteral("platform")));
    EXPECT_TRUE(layers.contains(QStringLiteral("recording")));
    EXPECT_TRUE(layers.value(QStringLiteral("app")).contains(QStringLiteral("recording")));
    ASSERT_FALSE(readSources().isEmpty());
    // Without Qt's headers the module of an include cannot be told.
    EXPECT_EQ(qtModuleOf(QStringLiteral("QWidget")), QStringLiteral("QtWidgets"));
    EXPECT_EQ(qtModuleOf(QStringLiteral("QImage")), QStringLiteral("QtGui"));
    EXPECT_EQ(qtModuleOf(QStringLiteral("QString")), QStringLiteral("QtCore"));
    EXPECT_EQ(qtModuleOf(QStringLiteral("QtWidgets/QMenu")), QStringLiteral("QtWidgets"));
    EXPECT_TRUE(qtModuleOf(QStringLiteral("optional")).isEmpty());
    for (const QString& file : kEngineWindowFiles)
        EXPECT_TRUE(QFileInfo::exists(sourceRoot() + QLatin1Char('/') + file)) << file.toStdString();
}

TEST(LayerCheck, FilesIncludeOnlyFromTheirOwnLayerAndTheLayersBelow)
{
    const auto layers = readLayers();
    const auto sources = readSources();
    QStringList faults;
    for (const SourceFile& file : sources) {
        const QString own = layerOf(file.path);
        if (!layers.contains(own))
            continue; // main.cpp: the program itself, above every layer
        for (const Include& include : file.includes) {
            if (!include.quoted)
                continue;
            const QString target = layerOf(include.target);
            if (!layers.contains(target)) {
                faults.append(QStringLiteral("%1:%2 includes \"%3\", which names no layer folder")
                                  .arg(file.path).arg(include.line).arg(include.target));
                continue;
            }
            if (target != own && !layers.value(own).contains(target))
                faults.append(QStringLiteral("%1:%2 includes \"%3\": %4 is not below %5")
                                  .arg(file.path).arg(include.line).arg(include.target, target, own));
        }
    }
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
}

TEST(LayerCheck, EngineCodeUsesNoWidgetsOutsideItsWindowFiles)
{
    const auto sources = readSources();
    QStringList faults;
    for (const SourceFile& file : sources) {
        const bool engine = isEngine(file.path);
        const bool platform = layerOf(file.path) == QLatin1String("platform");
        if ((!engine && !platform) || kEngineWindowFiles.contains(file.path))
            continue;
        QSet<QString> visited;
        QList<Reached> reached;
        collectQtIncludes(sources, file.path, {}, visited, reached);
        for (const Reached& include : reached) {
            const bool widgets = isWidgetsModule(include.module);
            const bool gui = include.module == QLatin1String("QtGui")
                && !kEngineGuiHeaders.contains(bareName(include.header));
            if (widgets || (engine && gui))
                faults.append(QStringLiteral("%1 reaches <%2> (%3) through %4")
                                  .arg(file.path, include.header, include.module, include.chain.join(QStringLiteral(" -> "))));
        }
    }
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
}

} // namespace
