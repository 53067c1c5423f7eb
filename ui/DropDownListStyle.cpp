#include "ui/DropDownListStyle.h"

CDropDownListStyle::CDropDownListStyle(const QString& strBaseStyle) : QProxyStyle(strBaseStyle) {}

int CDropDownListStyle::styleHint(StyleHint nHint, const QStyleOption* pOption,
                                  const QWidget* pWidget, QStyleHintReturn* pReturnData) const {
    if (nHint == SH_ComboBox_Popup)
        return 0;
    return QProxyStyle::styleHint(nHint, pOption, pWidget, pReturnData);
}
