/*
 * Maps widget classes, registered by their meta-object names, to accessibility roles. A single
 * factory is installed on the first registration. It answers for classes in the tab set with a
 * page-tab interface over the button, and for classes in the list set with a plain page-tab-list
 * interface. Any other class gets nullptr and is left to other factories.
 */
#include "ui/widgets/page_tab.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QByteArray>
#include <QSet>

namespace quillmar {

namespace {

QSet<QByteArray>& tabClasses()
{
    static QSet<QByteArray> classes;
    return classes;
}

QSet<QByteArray>& listClasses()
{
    static QSet<QByteArray> classes;
    return classes;
}

class PageTabAccessible final : public QAccessibleWidget {
public:
    explicit PageTabAccessible(QAbstractButton* button) : QAccessibleWidget(button, QAccessible::PageTab) {}

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.selectable = true;
        // The selected state follows the button's checked state each time it is queried.
        s.selected = button()->isChecked();
        return s;
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return button()->accessibleName();
        return QAccessibleWidget::text(t);
    }
    QStringList actionNames() const override { return QStringList{pressAction()} + QAccessibleWidget::actionNames(); }
    void doAction(const QString& name) override
    {
        if (name == pressAction())
            button()->click();
        else
            QAccessibleWidget::doAction(name);
    }

private:
    QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }
};

QAccessibleInterface* pageTabFactory(const QString& key, QObject* object)
{
    const QByteArray name = key.toLatin1();
    // The key is matched as Latin-1 bytes. An object of a tab class that is not a button falls
    // through to the list check.
    if (tabClasses().contains(name))
        if (auto* button = qobject_cast<QAbstractButton*>(object))
            return new PageTabAccessible(button);
    if (listClasses().contains(name))
        if (object->isWidgetType())
            return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::PageTabList);
    return nullptr;
}

void installFactory()
{
    // The static initialiser runs once, so repeated registrations install the factory only once.
    static const bool installed = [] {
        QAccessible::installFactory(pageTabFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace

void registerPageTab(const char* className)
{
    installFactory();
    tabClasses().insert(QByteArray(className));
}

void registerPageTabList(const char* className)
{
    installFactory();
    listClasses().insert(QByteArray(className));
}

} // namespace quillmar
