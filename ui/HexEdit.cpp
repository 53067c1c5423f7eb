#include "ui/HexEdit.h"

#include <algorithm>
#include <string_view>

#include <QByteArray>
#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QKeySequence>

#include "ui/HexKeyFilter.h"

namespace {
// Tab, Enter and Escape are the dialog's, which acts on them before any filter.
bool IsDialogKey(int nKey) {
    return nKey == Qt::Key_Tab || nKey == Qt::Key_Backtab || nKey == Qt::Key_Return ||
           nKey == Qt::Key_Enter || nKey == Qt::Key_Escape;
}

// What a key event types, as the character filter sees it. Backspace types 0x08: its deletion
// is a character's doing, not the key's. A key with no text, or with a control character as
// text (Delete, Ctrl+letter), types nothing and is left to the key-down filter.
QString TypedCharacters(const QKeyEvent& event) {
    if (event.key() == Qt::Key_Backspace)
        return QString(QChar(u'\b'));
    const QString strText = event.text();
    const bool bControl = std::any_of(strText.begin(), strText.end(), [](QChar ch) {
        return ch.category() == QChar::Other_Control;
    });
    return bControl ? QString() : strText;
}
} // namespace

CHexEdit::CHexEdit(QWidget* pParent) : QLineEdit(pParent) {
    // Text comes only by typing or pasting: the key edit takes no drops.
    setAcceptDrops(false);
}

void CHexEdit::keyPressEvent(QKeyEvent* pEvent) {
    DeliverPendingReplacements(*pEvent);
    if (IsDialogKey(pEvent->key())) {
        pEvent->ignore();
        return;
    }
    const bool bCtrlHeld = pEvent->modifiers().testFlag(Qt::ControlModifier);
    const QString strTyped = TypedCharacters(*pEvent);
    if (strTyped.isEmpty()) {
        const bool bKeypad = pEvent->modifiers().testFlag(Qt::KeypadModifier);
        if (FilterHexKeyDown(pEvent->key(), bKeypad, bCtrlHeld) == HexFilterAction::Pass)
            RunKeyCommand(pEvent);
        else
            pEvent->accept();
        return;
    }
    const QString strPassed = FilterTypedText(strTyped, bCtrlHeld);
    if (strPassed == strTyped) {
        QLineEdit::keyPressEvent(pEvent);
        return;
    }
    if (!strPassed.isEmpty()) {
        QKeyEvent passed(pEvent->type(), pEvent->key(), pEvent->modifiers(), strPassed,
                         pEvent->isAutoRepeat(), pEvent->count());
        QLineEdit::keyPressEvent(&passed);
    }
    pEvent->accept();
}

// QLineEdit's commands, plus Ctrl+Home and Ctrl+End, which it leaves undone: in one line the
// start and end of the text are those of the line.
void CHexEdit::RunKeyCommand(QKeyEvent* pEvent) {
    if (pEvent->matches(QKeySequence::MoveToStartOfDocument))
        home(false);
    else if (pEvent->matches(QKeySequence::SelectStartOfDocument))
        home(true);
    else if (pEvent->matches(QKeySequence::MoveToEndOfDocument))
        end(false);
    else if (pEvent->matches(QKeySequence::SelectEndOfDocument))
        end(true);
    else
        QLineEdit::keyPressEvent(pEvent);
}

// An input method's committed text is typed text too; it carries no modifiers, so Ctrl counts
// as not held. The preedit text is only shown while composing and is left alone.
void CHexEdit::inputMethodEvent(QInputMethodEvent* pEvent) {
    DeliverPendingReplacements(*pEvent);
    const QString strPassed = FilterTypedText(pEvent->commitString(), false);
    if (strPassed == pEvent->commitString()) {
        QLineEdit::inputMethodEvent(pEvent);
        return;
    }
    QInputMethodEvent filtered(pEvent->preeditString(), pEvent->attributes());
    filtered.setCommitString(strPassed, pEvent->replacementStart(), pEvent->replacementLength());
    QLineEdit::inputMethodEvent(&filtered);
    pEvent->accept();
}

// The characters that pass, in order; each replaced one is posted to come back later.
QString CHexEdit::FilterTypedText(const QString& strTyped, bool bCtrlHeld) {
    QString strPassed;
    for (const QChar ch : strTyped) {
        const CHexFilterDecision decision = FilterHexCharacter(ch.unicode(), bCtrlHeld);
        if (decision.nAction == HexFilterAction::Pass)
            strPassed += ch;
        else if (decision.nAction == HexFilterAction::Replace)
            PostReplacement(decision.chReplacement);
    }
    return strPassed;
}

// Posted, not sent: the replacement goes through keyPressEvent and so through the filter again.
void CHexEdit::PostReplacement(char16_t ch) {
    const auto nKey = static_cast<Qt::Key>(QChar::toUpper(char32_t{ch})); // a letter's key code
    QCoreApplication::postEvent(
        this, new QKeyEvent(QEvent::KeyPress, nKey, Qt::NoModifier, QString(QChar(ch))));
}

// Replacements still waiting reach the text before the next input, so fast typing keeps its
// order.
void CHexEdit::DeliverPendingReplacements(const QEvent& event) {
    if (event.spontaneous())
        QCoreApplication::sendPostedEvents(this, QEvent::KeyPress);
}

int HexTextToBytes(const CHexEdit& edit, uint8_t* out) {
    // Latin-1 keeps one byte per UTF-16 unit, so the count stays within the edit's limit; what
    // Latin-1 cannot hold becomes '?', which is not a hex digit either.
    const QByteArray text = edit.text().toLatin1();
    return HexTextToBytes(std::string_view(text.constData(), text.size()), out);
}
