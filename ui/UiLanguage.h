#pragma once

#include <QLibraryInfo>
#include <QString>
#include <QStringList>
#include <QTranslator>

// The window's two faces: its own, in Chinese, and English for every other language.
enum class UiLanguage { Chinese, English };

// The face for the user's languages, most preferred first, named as Qt names them ("zh-CN",
// "de-DE", "C") or as LANGUAGE does ("zh_TW", "en"): the first Chinese or English one decides, and
// C or POSIX, as no language at all, is the window's own; a list of other languages alone is
// English.
UiLanguage ChooseUiLanguage(const QStringList& astrLanguages);

// The user's languages: those of --lang (strLangOption, parted by colons as in LANGUAGE) when it
// is given, else the system's (LANGUAGE, then LC_ALL, LC_MESSAGES or LANG).
QStringList UserUiLanguages(const QString& strLangOption);

// The translations of the window's face, installed in the application for the object's life:
// the window's own catalogue for English (its texts are its Chinese face) and Qt's catalogue for
// the same language, from strQtTranslationsDir, for Qt's own texts (a box's buttons, an edit's
// menu). Without Qt's catalogue Qt's texts stay in English.
class CUiTranslation {
public:
    explicit CUiTranslation(
        const QStringList& astrLanguages,
        const QString& strQtTranslationsDir = QLibraryInfo::path(QLibraryInfo::TranslationsPath));

    UiLanguage Language() const { return m_nLanguage; }

private:
    UiLanguage m_nLanguage;
    QTranslator m_appTranslator;
    QTranslator m_qtTranslator;
};
