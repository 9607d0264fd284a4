// Answers the Qt file dialogs a command opens with exec(), for widget tests
// that go through the real dialogs: the next file dialog that shows is given
// a path and accepted; a question box the file dialog raises itself (replace
// an existing file?) is answered Yes.
#pragma once

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <memory>
#include <string>

// Looks every few milliseconds until the dialog has been answered and has
// closed (or, after two seconds, rejects a dialog that would not take the
// answer); the timer goes with owner.
inline void AnswerFileDialog(QObject* owner, const std::string& path)
{
    auto* timer = new QTimer(owner);
    timer->setInterval(5);
    auto answered = std::make_shared<bool>(false);
    auto ticks = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, path, answered, ticks] {
        QWidget* modal = QApplication::activeModalWidget();
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            if (QAbstractButton* yes = box->button(QMessageBox::Yes))
                yes->click();
        } else if (dialog && !*answered) {
            *answered = true;
            dialog->selectFile(QString::fromStdString(path));
            // Queued: the dialog's own question box runs a loop of its own,
            // which this timer must be free to answer.
            QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
        } else if (*answered && !dialog) {
            timer->stop();
            timer->deleteLater();
        } else if (++*ticks > 400 && dialog) {
            dialog->reject();
        }
    });
    timer->start();
}
