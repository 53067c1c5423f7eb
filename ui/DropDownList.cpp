#include "ui/DropDownList.h"

#include <limits>

#include <QAbstractItemView>

#include "ui/DropDownListStyle.h"

CDropDownList::CDropDownList(QWidget* pParent) : QComboBox(pParent) {
    // The height, not a count of entries, bounds the dropped-down list.
    setMaxVisibleItems(std::numeric_limits<int>::max());
}

void CDropDownList::SetDroppedDownHeight(int nHeight) {
    m_nDroppedDownHeight = nHeight;
}

void CDropDownList::showPopup() {
    if (!m_bStyled) {
        m_bStyled = true;
        auto* pStyle = new CDropDownListStyle(style()->name());
        pStyle->setParent(this);
        setStyle(pStyle);
    }
    view()->window()->setMaximumHeight(m_nDroppedDownHeight);
    QComboBox::showPopup();
}
