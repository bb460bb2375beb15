/*
 * Builds export cells in their shown and written forms, assembles the agency heading and writes
 * documents to disk. save resolves the folder, which is the one given to setFolder or else the
 * documents folder, then writes through write, opens the result with the system and shows a
 * notice. write draws PDFs through drawExportPdf and produces CSV through exportCsv and QSaveFile.
 * agencyHeading starts from the session's agency record and overlays the non-blank settings fields
 * when the repository answers.
 */
#include "ui/export/exports.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include "core/export/csv.h"
#include "core/failure.h"
#include "core/platform/platform.h"
#include "core/repo.h"
#include "core/session.h"
#include "core/values.h"
#include "i18n.h"
#include "services.h"
#include "ui/form_dialog.h"

using namespace Qt::StringLiterals;

namespace quillmar::exports {

namespace {

QString& chosenFolder()
{
    // An empty value means no override, and folder() then falls back to the documents location.
    static QString folder;
    return folder;
}

} // namespace

ExportCell text(const QString& value)
{
    return {value, value, ExportAlign::start};
}

ExportCell label(const QString& fr)
{
    return text(quillmar::tr(fr));
}

ExportCell money(double amount)
{
    return {dh(amount), csvAmount(amount), ExportAlign::end};
}

ExportCell date(const QString& iso)
{
    // An empty ISO string gives an empty cell instead of being passed to frDate.
    const QString shown = iso.isEmpty() ? QString() : frDate(iso);
    return {shown, shown, ExportAlign::start};
}

ExportCell number(double value, const QString& shown)
{
    // Six decimals are written, then trailing zeros and a bare dot are chopped while a dot
    // remains. For example, 2.500000 becomes 2.5, which is written as 2,5, and 100.000000 becomes
    // 100 because the loop stops once the dot is gone.
    QString written = QString::number(value, 'f', 6);
    while (written.contains(QLatin1Char('.'))
           && (written.endsWith(QLatin1Char('0')) || written.endsWith(QLatin1Char('.'))))
        written.chop(1);
    return {shown, written.replace(QLatin1Char('.'), QLatin1Char(',')), ExportAlign::end};
}

ExportCell paymentMode(const QString& code)
{
    return text(enumLabel(code));
}

QString copyNote(bool fromCache, const QDateTime& loadedAt)
{
    if (!fromCache)
        return {};
    // The time is converted to local time before both parts are formatted.
    const QDateTime local = loadedAt.toLocalTime();
    return trf(u"Copie hors ligne du {0} à {1}"_s,
               {bidi(local.toString(u"dd/MM/yyyy"_s)), bidi(local.toString(u"HH:mm"_s))});
}

QCoro::Task<QStringList> agencyHeading(Services& services)
{
    QJsonObject agency = services.session().agency().value_or(QJsonObject());
    try {
        const LoadedObject settings = co_await services.repo().object(u"/agency/settings.php"_s);
        const QJsonValue data = settings.data.value(u"data"_s);
        // The settings may come wrapped in a "data" object or unwrapped, and both shapes are
        // merged the same way.
        const QJsonObject details = data.isObject() ? data.toObject() : settings.data;
        // Only fields whose text is not blank override the session's values, so a blank setting
        // never erases a known detail.
        for (auto it = details.begin(); it != details.end(); ++it)
            if (!recordText(it.value()).trimmed().isEmpty())
                agency.insert(it.key(), it.value());
    } catch (const Failure&) {
        // The signed-in agency's own record is enough for the heading.
    }
    // joined keeps the listed keys whose values are not blank, prefixes each with its translated
    // title when it has one, and separates them with a middle dot. For example, with ICE and RC
    // set and IF blank, the line has two parts.
    auto joined = [&agency](std::initializer_list<std::pair<const char*, const char*>> parts) {
        QStringList out;
        for (const auto& [key, title] : parts) {
            const QString value = textOf(agency, key).trimmed();
            if (!value.isEmpty())
                out.append(title ? quillmar::tr(QString::fromUtf8(title)) + u" : "_s + bidi(value) : value);
        }
        return out.join(u"  ·  "_s);
    };
    QStringList heading{textOf(agency, "name").trimmed()};
    // The name line is always present, as "-" when the name is blank, so the heading is never
    // empty.
    if (heading.front().isEmpty())
        heading.front() = u"-"_s;
    for (const QString& line :
         {joined({{"address", nullptr}, {"city", nullptr}}), joined({{"phone", nullptr}, {"email", nullptr}}),
          joined({{"ice_number", "ICE"}, {"rc_number", "RC"}, {"if_number", "IF"}})})
        if (!line.isEmpty())
            heading.append(line);
    co_return heading;
}

QString folder()
{
    if (!chosenFolder().isEmpty())
        return chosenFolder();
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

void setFolder(const QString& folder)
{
    chosenFolder() = folder;
}

QString safeFileName(const QString& name)
{
    QString out;
    for (const QChar c : name) {
        const bool bad = c.unicode() < 0x20 || c.unicode() == 0x7F || QStringView(u"\\/:*?\"<>|").contains(c);
        out += bad ? QLatin1Char('_') : c;
    }
    // Trailing dots and spaces go first, then leading ones: " .report. " becomes "report".
    while (!out.isEmpty() && (out.endsWith(QLatin1Char('.')) || out.endsWith(QLatin1Char(' '))))
        out.chop(1);
    while (!out.isEmpty() && (out.startsWith(QLatin1Char('.')) || out.startsWith(QLatin1Char(' '))))
        out.remove(0, 1);
    return out.isEmpty() ? u"-"_s : out;
}

void write(const ExportDocument& document, Format format, const QString& path)
{
    // PDFs are drawn straight to path, and only CSV goes through QSaveFile here.
    if (format == Format::pdf) {
        drawExportPdf(document, path);
        return;
    }
    const QByteArray bytes = exportCsv(document);
    QSaveFile file(path);
    // QSaveFile replaces path only on commit, so a short write or a failed commit leaves any
    // existing file as it was, and each of these failures throws Failure with the file's error
    // text.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw Failure(file.errorString());
}

QString save(QWidget* context, const ExportDocument& document, Format format, const QString& stem)
{
    QString path;
    try {
        const QString dir = folder();
        // mkpath creates any missing folders, and an empty folder() result means no documents
        // location is known.
        if (dir.isEmpty() || !QDir().mkpath(dir))
            throw Failure(u"Dossier Documents introuvable."_s);
        path = QDir::toNativeSeparators(
            QDir(dir).absoluteFilePath(stem + (format == Format::csv ? u".csv"_s : u".pdf"_s)));
        write(document, format, path);
        if (!Platform::current().openWithSystem(path))
            throw Failure(u"Le fichier n'a pas pu être ouvert."_s);
        snack(context, trf(u"Export enregistré : {0}"_s, {bidi(path)}));
        return path;
    } catch (const Failure& failure) {
        snack(context, trf(u"Export impossible : {0}"_s, {quillmar::tr(failure.message())}), false);
        // path is set before writing, so when only opening with the system failed, the written
        // file's path is still returned; otherwise the existence check gives an empty string.
        return QFileInfo::exists(path) ? path : QString();
    }
}

} // namespace quillmar::exports
