// Drives the next modal dialog a test opens: once it shows, `action` runs
// on it (and must close it).
#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>

inline void WhenModalShows(std::function<void(QWidget*)> action)
{
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, action, tries = 0]() mutable {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal && ++tries < 500)
            return;
        timer->stop();
        timer->deleteLater();
        if (modal)
            action(modal);
    });
    timer->start();
}
