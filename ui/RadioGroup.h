#pragma once

#include <QButtonGroup>

class QRadioButton;

// Radio buttons that exclude each other and take the keyboard as one control: the checked
// button is the group's one tab stop, and the arrow keys move the check round the group in the
// order the buttons were added. The others take the focus when clicked.
class CRadioGroup : public QButtonGroup {
    Q_OBJECT

public:
    explicit CRadioGroup(QObject* pParent = nullptr);

    void AddRadioButton(QRadioButton* pButton);

protected:
    bool eventFilter(QObject* pObject, QEvent* pEvent) override;

private:
    // The tab stop on the checked button, or on the first while none is checked.
    void PlaceTabStop();
    // Focuses and checks the button nSteps on from pFrom, round the group.
    void MoveCheck(QAbstractButton* pFrom, int nSteps);
};
