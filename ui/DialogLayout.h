#pragma once

#include <vector>

#include <QObject>
#include <QRect>
#include <QSize>

#include "res/DialogTemplate.h"

class QDialog;
class QScrollArea;
class QWidget;

// Places a built dialog's controls from its template, in pixels of the dialog font's units as
// they are once the style (a style sheet's font too) applies: as the dialog is made, and again
// each time it is shown or its font or style changes. A control inside a group box is placed
// within it. A dialog that the screen cannot hold keeps its size in a scroll area as large as the
// screen's free part.
class CDialogLayout : public QObject {
    Q_OBJECT

public:
    struct CPlacedControl {
        const CDialogControlTemplate* pTemplate;
        QWidget* pWidget;
    };

    // vecTabOrder: every control that takes the focus, in tab order.
    CDialogLayout(QDialog& dialog, QSize sizeDialogUnits, std::vector<CPlacedControl> vecControls,
                  std::vector<QWidget*> vecTabOrder);

    void LayOut();

protected:
    bool eventFilter(QObject* pObject, QEvent* pEvent) override;

private:
    // The template's rectangle in pixels, relative to the control's parent.
    QRect PlaceOf(const CPlacedControl& control, QSize sizeBase) const;
    // Moves the dialog's controls into a scroll area, once.
    void PutInScrollArea();
    void ApplyTabOrder();

    QDialog& m_dialog;
    QSize m_sizeDialogUnits;
    std::vector<CPlacedControl> m_vecControls;
    std::vector<QWidget*> m_vecTabOrder;
    QScrollArea* m_pScrollArea = nullptr;
};
