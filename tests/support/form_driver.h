// Driving the form dialog from tests: wait for it, fill it, submit it.
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QString>
#include <QWidget>

#include "test_support.h"
#include "ui/form_dialog.h"

namespace quillmar::test {

/// The form dialog opened under `root`, once it is there (null after 10 s).
inline FormDialog* waitForForm(QWidget* root)
{
    FormDialog* dialog = nullptr;
    waitUntil([&] { return (dialog = root->findChild<FormDialog*>(QStringLiteral("formDialog"))) != nullptr; });
    return dialog;
}

/// Submits the form and waits until it is gone; false when it stays open.
inline bool submitForm(QWidget* root, FormDialog* dialog)
{
    dialog->submit();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return waitUntil([&] { return root->findChild<FormDialog*>(QStringLiteral("formDialog")) == nullptr; },
                     std::chrono::seconds(2));
}

} // namespace quillmar::test
