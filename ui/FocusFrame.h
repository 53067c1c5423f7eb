#pragma once

#include <QFocusFrame>

// A clear frame round the control that has the keyboard focus in one window: two pixels of the
// highlight colour, drawn from the first key pressed in the window on, so that a mouse user's
// window looks as it always has.
class CFocusFrame : public QFocusFrame {
    Q_OBJECT

public:
    explicit CFocusFrame(QWidget* pWindow);

protected:
    bool eventFilter(QObject* pObject, QEvent* pEvent) override;
    void paintEvent(QPaintEvent* pEvent) override;

private:
    void Follow(QWidget* pFocus);

    QWidget* m_pWindow;
    bool m_bKeyboardUsed = false;
};
