#pragma once

#include <cstdint>

#include <QLineEdit>
#include <QString>

#include "protocol/HexKey.h"

class QEvent;
class QInputMethodEvent;
class QKeyEvent;

// The card key edit: typing reaches the text only as hex digits, A to F arriving as a to f, and
// only the caret and deletion keys act; with Ctrl held every key passes, so the clipboard
// shortcuts work. Pasted text is not filtered. The length limit is the dialog's to set.
// Ctrl held is read from each event, so a Ctrl released elsewhere cannot stick: no m_bCtrlDown.
class CHexEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit CHexEdit(QWidget* pParent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* pEvent) override;
    void inputMethodEvent(QInputMethodEvent* pEvent) override;

private:
    void RunKeyCommand(QKeyEvent* pEvent);
    QString FilterTypedText(const QString& strTyped, bool bCtrlHeld);
    void PostReplacement(char16_t ch);
    void DeliverPendingReplacements(const QEvent& event);
};

// Converts the edit's whole text as the text overload does, one character per UTF-16 unit.
int HexTextToBytes(const CHexEdit& edit, uint8_t* out);
