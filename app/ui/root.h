#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

#include "quillmar_export.h"

class QVBoxLayout;

namespace quillmar {

class Services;

/// The root of the user interface. Holds the `Services` (found by screens
/// through `AppScope::of`), rebuilds everything below it when the language
/// changes, and shows the shell while the session is signed in and the
/// sign-in screen otherwise, switching by itself when the session changes.
class QUILLMAR_EXPORT QuillmarApp : public QWidget {
    Q_OBJECT
public:
    /// Builds the page shown for a signed-in (true) or signed-out (false) session.
    using HomeFactory = std::function<QWidget*(bool signedIn, QWidget* parent)>;

    explicit QuillmarApp(Services& services, QWidget* parent = nullptr);

    Services& services() const { return m_services; }
    /// The current home page (shell or sign-in screen).
    QWidget* home() const { return m_home; }

    /// Replaces how home pages are made (tests); an empty factory restores the
    /// shell and the sign-in screen.
    static void setHomeFactory(HomeFactory factory);

    /// Builds everything below the root again (language switch).
    void rebuild();

private:
    void chooseHome(bool force);

    Services& m_services;
    QVBoxLayout* m_layout;
    QPointer<QWidget> m_home;
    int m_homeKind = -1;
};

/// The stand-alone screen shown when the local store cannot be opened, drawn
/// like the empty states: an icon, the title "Impossible d'ouvrir la base de
/// données locale chiffrée." in French and in Arabic, the error's own text
/// (and its Arabic when the table has it), centred, in English/US locale.
class QUILLMAR_EXPORT FatalScreen : public QWidget {
    Q_OBJECT
public:
    explicit FatalScreen(const QString& error, QWidget* parent = nullptr);
    /// The title, a line break and the error (the screen's accessible name).
    static QString text(const QString& error);
};

} // namespace quillmar
