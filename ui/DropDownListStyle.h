#pragma once

#include <QProxyStyle>

// The style of a drop-down list: its own style, except that the list always drops down beneath
// the field (above it where the screen ends), as tall as the list's maximum height allows.
// Styles such as Fusion otherwise lay the whole list over the field, as tall as the screen.
class CDropDownListStyle : public QProxyStyle {
    Q_OBJECT

public:
    explicit CDropDownListStyle(const QString& strBaseStyle);

    int styleHint(StyleHint nHint, const QStyleOption* pOption = nullptr,
                  const QWidget* pWidget = nullptr,
                  QStyleHintReturn* pReturnData = nullptr) const override;
};
