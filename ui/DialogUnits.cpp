#include "ui/DialogUnits.h"

#include <QFontMetrics>
#include <QString>

QSize DialogBaseUnits(const QFontMetrics& fontMetrics) {
    const int nLettersWidth = fontMetrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    return QSize((nLettersWidth / 26 + 1) / 2, fontMetrics.height());
}

// n * nNumerator / nDenominator, rounded to the nearest integer.
static int MulDiv(int n, int nNumerator, int nDenominator) {
    return (n * nNumerator + nDenominator / 2) / nDenominator;
}

QRect MapDialogRect(const QRect& rcDialogUnits, QSize sizeBaseUnits) {
    return QRect(MulDiv(rcDialogUnits.x(), sizeBaseUnits.width(), 4),
                 MulDiv(rcDialogUnits.y(), sizeBaseUnits.height(), 8),
                 MulDiv(rcDialogUnits.width(), sizeBaseUnits.width(), 4),
                 MulDiv(rcDialogUnits.height(), sizeBaseUnits.height(), 8));
}
