#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include "quillmar_export.h"

class QWidget;

namespace quillmar {

/// One entry of a file picker's type list: a French label ("Images") and the
/// extensions it shows, without dots ("jpg", "png").
struct QUILLMAR_EXPORT FileFilter {
    QString label;
    QStringList extensions;

    /// "Images (*.jpg *.png)", with the label translated.
    QString nameFilter() const;
    bool operator==(const FileFilter&) const = default;
};

/// The system's file picker: existing files only, one or (`multiple`) several.
/// Answers the chosen paths in the order given, or an empty list when the
/// user cancelled. While a `ScriptedFilePicker` exists, it answers instead.
QUILLMAR_EXPORT QCoro::Task<QStringList> pickFiles(QWidget* context, QString title, QList<FileFilter> filters,
                                                   bool multiple = false);

/// What one call of `pickFiles` asked for.
struct QUILLMAR_EXPORT FilePickRequest {
    QString title;
    QList<FileFilter> filters;
    bool multiple = false;
};

/// Stands in for the system's file picker while it exists (tests): each
/// `pickFiles` records its request and answers, on the next turn of the event
/// loop, the next scripted answer; an empty list (cancelled) once they run
/// out. A picker for one file answers only the first path of its answer. One
/// at a time.
class QUILLMAR_EXPORT ScriptedFilePicker {
public:
    ScriptedFilePicker();
    ~ScriptedFilePicker();
    ScriptedFilePicker(const ScriptedFilePicker&) = delete;
    ScriptedFilePicker& operator=(const ScriptedFilePicker&) = delete;

    /// Queues the answer of the next call that has none yet.
    void answerNext(QStringList paths);
    /// The requests received so far, in order.
    const QList<FilePickRequest>& requests() const { return m_requests; }
    /// Scripted answers not used yet.
    int remaining() const { return int(m_answers.size()); }

    /// The one that exists, if any.
    static ScriptedFilePicker* current();
    /// Records a request and takes its answer (what `pickFiles` does).
    QStringList answer(FilePickRequest request);

private:
    QList<QStringList> m_answers;
    QList<FilePickRequest> m_requests;
};

} // namespace quillmar
