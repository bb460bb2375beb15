/*
 * Asks the user for files to open, either through a QFileDialog or, when a ScriptedFilePicker
 * exists, through that picker's queued answers. The picker's constructor registers it in a
 * file-level pointer and its destructor clears it, and pickFiles checks that pointer before
 * building any dialog. The scripted picker records every request and hands out answers in the
 * order answerNext queued them.
 */
#include "ui/file_picker.h"

#include <QFileDialog>
#include <QTimer>

#include <QCoro/QCoroTimer>

#include "i18n.h"
#include "ui/form_dialog.h"

namespace quillmar {

namespace {

// Non-null only between the construction and the destruction of a ScriptedFilePicker.
ScriptedFilePicker* g_scripted = nullptr;

} // namespace

QString FileFilter::nameFilter() const
{
    QStringList patterns;
    for (const QString& extension : extensions)
        patterns << QStringLiteral("*.") + extension;
    // For example, a label with the extensions png and jpg gives the translated label followed by
    // " (*.png *.jpg)".
    return quillmar::tr(label) + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
}

ScriptedFilePicker::ScriptedFilePicker()
{
    // Only one scripted picker may be live at a time.
    Q_ASSERT(!g_scripted);
    g_scripted = this;
}

ScriptedFilePicker::~ScriptedFilePicker()
{
    g_scripted = nullptr;
}

ScriptedFilePicker* ScriptedFilePicker::current()
{
    return g_scripted;
}

void ScriptedFilePicker::answerNext(QStringList paths)
{
    m_answers.append(std::move(paths));
}

QStringList ScriptedFilePicker::answer(FilePickRequest request)
{
    const bool multiple = request.multiple;
    m_requests.append(std::move(request));
    // When no answer is queued the request gets an empty list, the same result a dialog gives
    // through value_or when dialogAnswer yields nothing.
    QStringList paths = m_answers.isEmpty() ? QStringList() : m_answers.takeFirst();
    // A single-file request keeps only the first scripted path.
    if (!multiple && paths.size() > 1)
        paths = paths.mid(0, 1);
    return paths;
}

QCoro::Task<QStringList> pickFiles(QWidget* context, QString title, QList<FileFilter> filters, bool multiple)
{
    if (ScriptedFilePicker* scripted = ScriptedFilePicker::current()) {
        QStringList paths = scripted->answer({title, filters, multiple});
        // Like a dialog, it answers once the caller has gone back to the event loop.
        QTimer turn;
        turn.setSingleShot(true);
        // The zero-delay single-shot timer resumes this coroutine on a later pass of the event
        // loop.
        turn.start(0);
        co_await turn;
        co_return paths;
    }

    auto* dialog = new QFileDialog(context, quillmar::tr(title));
    dialog->setObjectName(QStringLiteral("filePicker"));
    dialog->setFileMode(multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    QStringList nameFilters;
    for (const FileFilter& filter : filters)
        nameFilters << filter.nameFilter();
    // Without filters the dialog keeps its default name filter.
    if (!nameFilters.isEmpty())
        dialog->setNameFilters(nameFilters);
    // The dialog's answer is its selected files, and an empty optional becomes an empty list
    // below.
    auto answer = dialogAnswer(dialog, [](QFileDialog* d) { return d->selectedFiles(); });
    const std::optional<QStringList> paths = co_await std::move(answer);
    co_return paths.value_or(QStringList());
}

} // namespace quillmar
