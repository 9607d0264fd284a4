// Stay-on-top windows of the program (the control and monitor windows)
// never cover one of its modal dialogs or message boxes. While a modal
// window is shown they give up their stay-on-top place; when the last one
// has gone they take it again, above the main window once more. Their
// places on the screen do not change.
//
// One object watches every window of the application (an event filter on
// it), so no dialog has to take part.
#pragma once

#include <QObject>
#include <QPointer>
#include <vector>

class QWidget;

class TModalStacking final : public QObject {
public:
    // Watches the application's windows for as long as it lives.
    explicit TModalStacking(QObject* parent = nullptr);
    ~TModalStacking() override;

    // Whether the stay-on-top windows have given up their place.
    bool Lowered() const { return lowered_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Lower();
    void Restore();

    bool lowered_ = false;
    std::vector<QPointer<QWidget>> windows_;
};
