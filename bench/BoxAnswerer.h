#pragma once

#include <QObject>
#include <QString>

// Notes the moment each message box is on the screen (its window exposed) and answers it with
// OK right after, as a quick user would.
class CBoxAnswerer : public QObject {
public:
    CBoxAnswerer();
    ~CBoxAnswerer() override;

    int Count() const { return m_nCount; }
    long long LastShownNs() const { return m_nLastShownNs; }
    const QString& LastText() const { return m_strLastText; }

protected:
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

private:
    int m_nCount = 0;
    long long m_nLastShownNs = 0;
    QString m_strLastText;
};
