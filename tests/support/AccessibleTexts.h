#pragma once
// What an assistive tool reads of a window: the name and description of every widget in it, as
// Qt's accessibility gives them (a widget's tooltip stands in for a description it lacks).
#include <QAccessible>
#include <QRegularExpression>
#include <QStringList>
#include <QWidget>

namespace tallix::test {

// The names and descriptions under root (itself included) that hold markup, which a screen
// reader would read out as tags: one "Class: text" a line; empty when every one is plain text.
inline QStringList accessibleTextsWithMarkup(QWidget* root) {
    static const QRegularExpression tag(QStringLiteral("<[/!a-zA-Z][^<>]*>|&(amp|lt|gt|quot|nbsp);"));
    QStringList found;
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* widget : std::as_const(widgets)) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
        if (!accessible)
            continue;
        for (const QAccessible::Text kind : {QAccessible::Name, QAccessible::Description})
            if (const QString text = accessible->text(kind); text.contains(tag))
                found.append(QString::fromLatin1(widget->metaObject()->className()) + u' ' +
                             widget->objectName() + QStringLiteral(": ") + text);
    }
    return found;
}

} // namespace tallix::test
