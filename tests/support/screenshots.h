#pragma once

// Pages rendered by the screenshot program (quillmar_screenshots). A page is
// registered once, in any source file of that program, with one line:
//
//   QUILLMAR_SCREENSHOT("contracts", [](QWidget* parent) { return new ContractsScreen(AppScope::of(parent), parent); });
//
// or, for more control, with a `Page` given to `shots::add`.

#include <QList>
#include <QSize>
#include <QString>
#include <functional>

class QWidget;

namespace quillmar {

class Services;

namespace shots {

struct Page {
    /// File name stem: "<name>-fr.png", "<name>-ar.png".
    QString name;
    /// Builds the page under `parent`, the application root (so `AppScope::of`
    /// works). Null: the root's own home page (sign-in or shell).
    std::function<QWidget*(QWidget* parent)> make;
    /// Runs before the page is built: set the session, seed the store…
    std::function<void(Services&)> prepare = {};
    /// True when the page replaces the whole window, outside the root (fatal screen).
    bool standalone = false;
    /// Waited for (up to 10 s) before the picture is taken; none: the next idle moment.
    std::function<bool(QWidget* page)> ready = {};
    QSize size{1366, 820};
};

/// Registers `page`; always true (for static registration).
bool add(Page page);
/// Every registered page, in registration order.
const QList<Page>& pages();

} // namespace shots
} // namespace quillmar

#define QUILLMAR_SCREENSHOT_CAT2(a, b) a##b
#define QUILLMAR_SCREENSHOT_CAT(a, b) QUILLMAR_SCREENSHOT_CAT2(a, b)
#define QUILLMAR_SCREENSHOT(NAME, ...)                                                                                 \
    static const bool QUILLMAR_SCREENSHOT_CAT(quillmarScreenshot_, __LINE__) =                                        \
        ::quillmar::shots::add(::quillmar::shots::Page{QStringLiteral(NAME), __VA_ARGS__})
