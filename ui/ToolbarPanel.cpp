/*
 * Gives the panel its role through an accessibility factory that answers for this one class, and
 * its name through the constructor.
 */
#include "ui/ToolbarPanel.h"

#include <QAccessibleWidget>

namespace {

QAccessibleInterface* ToolbarAccessible(const QString& className, QObject* object) {
    if (className != QLatin1String(TToolbarPanel::staticMetaObject.className()) || !object->isWidgetType())
        return nullptr;
    return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::ToolBar);
}

}  // namespace

TToolbarPanel::TToolbarPanel(QWidget* parent) : QFrame(parent) {
    // The static's initialiser runs once per process, so further panels do not install the factory
    // again.
    static const bool installed = [] {
        QAccessible::installFactory(ToolbarAccessible);
        return true;
    }();
    (void)installed;
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setAccessibleName(QStringLiteral("Symbolleiste"));
}
