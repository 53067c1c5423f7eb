#pragma once

#include <QProgressBar>

// The progress bar of a Set. A position below the range shows the bar empty, and assistive
// tools are told of an empty bar as 0 within a range that holds it, not of Qt's minimum - 1.
class CProgressCtrl : public QProgressBar {
    Q_OBJECT

public:
    explicit CProgressCtrl(QWidget* pParent = nullptr);

    void SetPos(int nPos);
    // What assistive tools are told: the position, 0 while empty, and the range around it.
    int AccessiblePos() const;
    int AccessibleMinimum() const;
};
