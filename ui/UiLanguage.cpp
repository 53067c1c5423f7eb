#include "ui/UiLanguage.h"

#include <QCoreApplication>
#include <QLocale>
#include <QRegularExpression>

namespace {
enum class LanguageKind { Chinese, English, NoLanguage, Other };

LanguageKind KindOfLanguage(const QString& strName) {
    const QString strLower = strName.toLower();
    // Qt's name of the POSIX locale, as a tag that begins like English.
    if (strLower.contains(QLatin1String("-u-va-posix")))
        return LanguageKind::NoLanguage;
    const QString strLanguage =
        strLower.section(QRegularExpression(QStringLiteral("[-_.@]")), 0, 0);
    if (strLanguage == QLatin1String("zh"))
        return LanguageKind::Chinese;
    if (strLanguage == QLatin1String("en"))
        return LanguageKind::English;
    if (strLanguage.isEmpty() || strLanguage == QLatin1String("c") ||
        strLanguage == QLatin1String("posix"))
        return LanguageKind::NoLanguage;
    return LanguageKind::Other;
}

// Qt's catalogue for a Chinese face: the user's own Chinese, else the window's.
QLocale ChineseLocaleOf(const QStringList& astrLanguages) {
    for (const QString& strName : astrLanguages)
        if (KindOfLanguage(strName) == LanguageKind::Chinese)
            return QLocale(strName);
    return QLocale(QLocale::Chinese, QLocale::China);
}
} // namespace

UiLanguage ChooseUiLanguage(const QStringList& astrLanguages) {
    bool bOtherLanguage = false;
    for (const QString& strName : astrLanguages) {
        switch (KindOfLanguage(strName)) {
        case LanguageKind::Chinese:
        case LanguageKind::NoLanguage:
            // No language at all is no sign that the user cannot read the window's own face.
            return UiLanguage::Chinese;
        case LanguageKind::English:
            return UiLanguage::English;
        case LanguageKind::Other:
            bOtherLanguage = true;
            break;
        }
    }
    return bOtherLanguage ? UiLanguage::English : UiLanguage::Chinese;
}

QStringList UserUiLanguages(const QString& strLangOption) {
    if (!strLangOption.isEmpty())
        return strLangOption.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    return QLocale::system().uiLanguages();
}

CUiTranslation::CUiTranslation(const QStringList& astrLanguages,
                               const QString& strQtTranslationsDir)
    : m_nLanguage(ChooseUiLanguage(astrLanguages)) {
    if (m_nLanguage == UiLanguage::Chinese) {
        if (m_qtTranslator.load(ChineseLocaleOf(astrLanguages), QStringLiteral("qtbase"),
                                QStringLiteral("_"), strQtTranslationsDir))
            QCoreApplication::installTranslator(&m_qtTranslator);
        return;
    }
    // Qt's own texts are English already.
    if (m_appTranslator.load(QStringLiteral(":/i18n/tk318-config_en.qm")))
        QCoreApplication::installTranslator(&m_appTranslator);
}
