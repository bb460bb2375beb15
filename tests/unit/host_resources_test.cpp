// The Windows resources of the host program: present, wired into the build
// for Windows, and saying what the program is.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QRegularExpression>
#include <QSet>
#include <QXmlStreamReader>

#include "core/version.h"
#include "test_support.h"

using namespace Qt::StringLiterals;
using namespace quillmar;

namespace {

// Reads a file from the host directory of the source tree; on a failed open the expectation
// reports the name, and the empty result lets the test go on to report its own failures.
QByteArray hostFile(const QString& name)
{
    QFile f(test::sourceDir() + u"/host/"_s + name);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
    return f.readAll();
}

/// The attribute `attribute` (or the text when empty) of every element `name` in `xml`.
QStringList xmlValues(const QByteArray& xml, const QString& name, const QString& attribute = {})
{
    QStringList out;
    QXmlStreamReader r(xml);
    while (!r.atEnd()) {
        r.readNext();
        // QXmlStreamReader::name() is the local name, so elements match whatever namespace prefix
        // the manifest gives them.
        if (r.isStartElement() && r.name() == name)
            out << (attribute.isEmpty() ? r.readElementText() : r.attributes().value(attribute).toString());
    }
    // A malformed document fails the test, after the values read before the error are collected.
    EXPECT_FALSE(r.hasError()) << r.errorString().toStdString();
    return out;
}

} // namespace

TEST(HostResources, TheResourceScriptBringsIconManifestAndVersionIntoTheWindowsBuild)
{
    const QString cmake = QString::fromUtf8(hostFile(u"CMakeLists.txt"_s));
    // [\s\S]* crosses line breaks, so the rule only asks that the resource script is added
    // somewhere between an if(WIN32) and a later endif().
    const QRegularExpression windowsOnly(
        u"if\\(WIN32\\)[\\s\\S]*target_sources\\(quillmar_desktop PRIVATE quillmar_desktop\\.rc\\)[\\s\\S]*endif\\(\\)"_s);
    EXPECT_TRUE(windowsOnly.match(cmake).hasMatch());
    EXPECT_TRUE(cmake.contains(u"/MANIFEST:NO"_s)) << "one manifest: the resource's";

    const QString rc = QString::fromUtf8(hostFile(u"quillmar_desktop.rc"_s));
    EXPECT_TRUE(QRegularExpression(u"#define QUILLMAR_ICON 101\\s+QUILLMAR_ICON ICON \"quillmar\\.ico\""_s)
                    .match(rc)
                    .hasMatch());
    // Resource id 1 of type 24 is the Windows manifest resource, so the manifest file is embedded
    // through the script.
    EXPECT_TRUE(rc.contains(u"\n1 24 \"quillmar_desktop.manifest\""_s));

    // The version block: file version 0.5.10.17 of the program's own version.
    const QString v = appVersion();
    // A version a.b.c becomes a,b,c,17 for the numeric FILEVERSION and PRODUCTVERSION lines.
    const QString commas = QString(v).replace(u'.', u',') + u",17"_s;
    EXPECT_TRUE(rc.contains(u"FILEVERSION "_s + commas)) << commas.toStdString();
    EXPECT_TRUE(rc.contains(u"PRODUCTVERSION "_s + commas));
    const auto value = [&rc](const QString& key) {
        const auto m = QRegularExpression(u"VALUE \""_s + key + u"\", \"([^\"]*)\""_s).match(rc);
        // A key that is absent yields "(missing)", so the failure shows its absence rather than an
        // empty string.
        return m.hasMatch() ? m.captured(1) : u"(missing)"_s;
    };
    EXPECT_EQ(value(u"FileVersion"_s), v + u".17"_s);
    // FileVersion carries the fourth number after a dot, while ProductVersion carries it after a
    // plus sign.
    EXPECT_EQ(value(u"ProductVersion"_s), v + u"+17"_s);
    for (const QString& key : {u"FileDescription"_s, u"InternalName"_s, u"ProductName"_s})
        EXPECT_EQ(value(key), u"quillmar_desktop"_s) << key.toStdString();
    EXPECT_EQ(value(u"OriginalFilename"_s), u"quillmar_desktop.exe"_s);
}

TEST(HostResources, TheManifestRunsAsInvokerPerMonitorAwareOnWindows10)
{
    const QByteArray manifest = hostFile(u"quillmar_desktop.manifest"_s);
    // Each list must hold exactly one value, so a duplicated element also fails.
    EXPECT_EQ(xmlValues(manifest, u"requestedExecutionLevel"_s, u"level"_s), QStringList{u"asInvoker"_s});
    EXPECT_EQ(xmlValues(manifest, u"requestedExecutionLevel"_s, u"uiAccess"_s), QStringList{u"false"_s});
    EXPECT_EQ(xmlValues(manifest, u"dpiAwareness"_s), QStringList{u"PerMonitorV2"_s});
    EXPECT_EQ(xmlValues(manifest, u"dpiAware"_s), QStringList{u"true/pm"_s});
    // contains() lets the manifest list other supported systems besides this one.
    EXPECT_TRUE(xmlValues(manifest, u"supportedOS"_s, u"Id"_s).contains(u"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"_s));
    // The assembly identity uses the same four-part version as the file version.
    EXPECT_EQ(xmlValues(manifest, u"assemblyIdentity"_s, u"version"_s), QStringList{appVersion() + u".17"_s});
}

TEST(HostResources, TheIconHoldsEverySizeWindowsAsksFor)
{
    QByteArray ico = hostFile(u"quillmar.ico"_s);
    QBuffer buffer(&ico);
    QImageReader reader(&buffer, "ico");
    QSet<int> sizes;
    // Every image in the icon must decode, be square and carry alpha; its width is recorded as its
    // size.
    for (int i = 0; i < reader.imageCount(); ++i) {
        ASSERT_TRUE(reader.jumpToImage(i));
        const QImage image = reader.read();
        ASSERT_FALSE(image.isNull()) << reader.errorString().toStdString();
        EXPECT_EQ(image.width(), image.height());
        EXPECT_TRUE(image.hasAlphaChannel());
        sizes << image.width();
    }
    // These sizes must all be present; additional sizes are allowed.
    for (int size : {16, 24, 32, 48, 256})
        EXPECT_TRUE(sizes.contains(size)) << size;
}
