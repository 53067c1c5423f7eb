#pragma once

#include <functional>
#include <set>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

// Answers every message box that opens while it lives, with its OK button, and keeps what each
// box showed. A box run by exec() blocks its caller; the watcher's timer runs in the box's own
// event loop, so the caller returns once the box is answered. onOpen, if given, runs while the
// box is still open (to look at the dialog behind it).
class CMessageBoxWatcher {
public:
    struct SeenBox {
        QString strCaption;
        QString strText;
        QMessageBox::Icon nIcon;
        QWidget* pOwner;
        QString strInformativeText;
    };

    explicit CMessageBoxWatcher(std::function<void(const SeenBox&)> onOpen = {})
        : m_onOpen(std::move(onOpen)) {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { AnswerOpenBoxes(); });
        m_timer.start(5);
    }

    const std::vector<SeenBox>& Seen() const { return m_vecSeen; }
    // Until Release, boxes that open are noted once but left open.
    void Hold() { m_bHold = true; }
    void Release() { m_bHold = false; }

private:
    void AnswerOpenBoxes() {
        for (QWidget* pWindow : QApplication::topLevelWidgets()) {
            auto* pBox = qobject_cast<QMessageBox*>(pWindow);
            if (!pBox || !pBox->isVisible())
                continue;
            if (m_setHeld.count(pBox) == 0) {
                m_vecSeen.push_back({pBox->windowTitle(), pBox->text(), pBox->icon(),
                                     pBox->parentWidget(), pBox->informativeText()});
                if (m_onOpen)
                    m_onOpen(m_vecSeen.back());
            }
            if (m_bHold) {
                m_setHeld.insert(pBox);
                continue;
            }
            m_setHeld.erase(pBox);
            pBox->button(QMessageBox::Ok)->click();
        }
    }

    std::function<void(const SeenBox&)> m_onOpen;
    std::vector<SeenBox> m_vecSeen;
    bool m_bHold = false;
    std::set<QMessageBox*> m_setHeld; // open and already noted
    QTimer m_timer;
};
