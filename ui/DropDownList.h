#pragma once

#include <QComboBox>

// A drop-down list that drops down beneath its field (above it where the screen ends), at most
// as tall as its dropped-down height, on every style. The dropped-down part and the style that
// places it are made the first time the list drops down: nobody sees them before, and the window
// opens without them. Keys typed while the list is open act on the list, even where the window
// system hands them to the field.
class CDropDownList : public QComboBox {
    Q_OBJECT

public:
    explicit CDropDownList(QWidget* pParent = nullptr);

    // The most the dropped-down list may take; it is shorter when every entry fits.
    void SetDroppedDownHeight(int nHeight);

    void showPopup() override;

protected:
    bool event(QEvent* pEvent) override;
    bool eventFilter(QObject* pObject, QEvent* pEvent) override;
    void keyPressEvent(QKeyEvent* pEvent) override;

private:
    int m_nDroppedDownHeight = QWIDGETSIZE_MAX;
    // Set on the first drop-down, which makes the dropped-down part and its style.
    bool m_bStyled = false;
    // The key, by its code and time, whose shortcut override the open list took last; forgotten
    // when a key's shortcut override comes to the field.
    int m_nListKey = 0;
    quint64 m_nListKeyTime = 0;
};
