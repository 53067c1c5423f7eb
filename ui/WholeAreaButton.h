#pragma once

#include <QPoint>

// A check box or radio button that takes a click anywhere in its rectangle, as the dialog's
// template sizes it; Qt's own take one only on the mark and the caption.
template <class Button> class CWholeAreaButton : public Button {
public:
    using Button::Button;

protected:
    bool hitButton(const QPoint& pos) const override { return this->rect().contains(pos); }
};
