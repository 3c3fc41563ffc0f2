#include "core/ui/DropDownLists.h"

#include <QApplication>
#include <QProxyStyle>
#include <QStyleFactory>

namespace {

class TDropDownStyle : public QProxyStyle
{
public:
    explicit TDropDownStyle(QStyle* base) : QProxyStyle(base) {}
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        if (hint == QStyle::SH_ComboBox_Popup)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

} // namespace

void DropListsBelowTheirBoxes()
{
    if (dynamic_cast<TDropDownStyle*>(QApplication::style()))
        return;
    // A fresh copy of the application's style under the proxy (the proxy owns it); the application
    // owns the proxy and lets its old style go.
    QApplication::setStyle(
        new TDropDownStyle(QStyleFactory::create(QApplication::style()->name())));
}
