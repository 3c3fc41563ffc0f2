#include "core/ui/ModalRunner.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBoxLayout>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QTimer>

#include <algorithm>

#include <stdexcept>

namespace {

// True when the layout item holds a button (the OK/Cancel row of an editor).
bool HoldsButton(QLayoutItem* item)
{
    if (!item)
        return false;
    if (QWidget* w = item->widget())
        return qobject_cast<QAbstractButton*>(w) || !w->findChildren<QAbstractButton*>().isEmpty();
    if (QLayout* l = item->layout())
        for (int i = 0; i < l->count(); ++i)
            if (HoldsButton(l->itemAt(i)))
                return true;
    return false;
}

// Moves the dialog's content into a scroll area; a vertical layout's last row of buttons stays
// below it.
void ScrollContent(QDialog* dialog)
{
    QLayout* content = dialog->layout();
    if (!content || dialog->findChild<QScrollArea*>(QStringLiteral("FitScrollArea")))
        return;
    QLayoutItem* buttons = nullptr;
    auto* box = qobject_cast<QBoxLayout*>(content);
    if (box && box->direction() == QBoxLayout::TopToBottom && box->count() > 1 &&
        HoldsButton(box->itemAt(box->count() - 1)))
        buttons = box->takeAt(box->count() - 1);
    const QMargins margins = content->contentsMargins();
    auto* inner = new QWidget;
    inner->setObjectName(QStringLiteral("FitContent"));
    inner->setLayout(content); // takes the layout and its widgets from the dialog
    auto* scroll = new QScrollArea(dialog);
    scroll->setObjectName(QStringLiteral("FitScrollArea"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(inner);
    auto* outer = new QVBoxLayout(dialog);
    outer->setContentsMargins(0, 0, 0, buttons ? margins.bottom() : 0);
    outer->addWidget(scroll, 1);
    if (buttons) {
        if (QLayout* row = buttons->layout()) {
            row->setParent(nullptr);
            row->setContentsMargins(margins.left(), 0, margins.right(), 0);
            outer->addLayout(row);
        } else {
            outer->addItem(buttons);
        }
    }
}

// The room the window system's frame takes round a window: nothing until it has framed it.
QSize FrameOf(const QWidget* window)
{
    const QSize frame = window->frameGeometry().size() - window->size();
    return frame.width() > 0 || frame.height() > 0 ? frame : QSize(0, 0);
}

// The frame a dialog gets on the screen: its own once the window manager has framed it, else the
// frame of the program's windows already shown (a window manager frames them alike). A dialog
// placed before its frame is known would otherwise take the whole height of the screen and put
// its title bar outside it.
QSize ExpectedFrame(const QDialog* dialog)
{
    const QSize own = FrameOf(dialog);
    if (!own.isNull())
        return own;
    for (const QWidget* top : QApplication::topLevelWidgets())
        if (top != dialog && top->isVisible() && !top->isMinimized() && !top->isFullScreen() &&
            !top->windowFlags().testFlag(Qt::FramelessWindowHint))
            if (const QSize frame = FrameOf(top); frame.height() > 0)
                return frame;
    return own;
}

QRect AvailableFor(const QDialog* dialog)
{
    const QScreen* screen = dialog->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

// Fits the dialog to its screen now, and once more when it has been shown (its own show-time
// sizing done, its frame known).
void FitBeforeAndAfterShow(QDialog* dialog)
{
    const QRect available = AvailableFor(dialog);
    if (available.isValid())
        FitDialogToScreen(dialog, available, ExpectedFrame(dialog));
    QPointer<QDialog> guarded(dialog);
    QTimer::singleShot(0, dialog, [guarded] {
        if (!guarded)
            return;
        const QRect screen = AvailableFor(guarded);
        if (screen.isValid())
            FitDialogToScreen(guarded, screen, ExpectedFrame(guarded));
    });
}

class TExecRunner : public IModalRunner
{
public:
    int Run(QDialog* dialog) override
    {
        FitBeforeAndAfterShow(dialog);
        return dialog->exec();
    }
};

IModalRunner* Current = nullptr;

} // namespace

void FitDialogToScreen(QDialog* dialog, const QRect& available, const QSize& frame)
{
    if (!dialog || !available.isValid())
        return;
    const QSize room(std::max(available.width() - frame.width(), 200),
                     std::max(available.height() - frame.height(), 150));
    const QSize needed = dialog->minimumSizeHint().expandedTo(dialog->minimumSize());
    // What the whole content asks for: a scroll area asks for little, so a dialog that scrolls
    // still takes the room its content wants.
    QSize hint = dialog->sizeHint();
    // A dialog that scrolls takes all the room its content asks for, up to the screen's, and keeps
    // room for its content beside the scroll bar, so it does not scroll sideways as well.
    QSize least;
    if (needed.width() > room.width() || needed.height() > room.height()) {
        const int bar = dialog->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        hint.rwidth() += bar;
        least = needed + QSize(bar, 0);
        ScrollContent(dialog);
        dialog->setMinimumSize(dialog->minimumSize().boundedTo(room));
    }
    const QSize size =
        (dialog->isVisible() || dialog->testAttribute(Qt::WA_Resized) ? dialog->size() : hint)
            .expandedTo(least)
            .boundedTo(room);
    dialog->resize(size);
    // Inside the free area: moved in where it would stand out, centred when it was never placed.
    QPoint at = dialog->testAttribute(Qt::WA_Moved) || dialog->isVisible()
                    ? dialog->pos()
                    : available.center() - QPoint((size.width() + frame.width()) / 2,
                                                  (size.height() + frame.height()) / 2);
    const auto inside = [](int v, int low, int high) { return std::max(low, std::min(v, high)); };
    at.setX(inside(at.x(), available.left(), available.right() + 1 - size.width() - frame.width()));
    at.setY(
        inside(at.y(), available.top(), available.bottom() + 1 - size.height() - frame.height()));
    dialog->move(at);
}

void ShowInsideScreen(QDialog* dialog)
{
    if (!dialog)
        return;
    FitBeforeAndAfterShow(dialog);
    dialog->show();
}

IModalRunner& ModalRunner()
{
    static TExecRunner real;
    return Current ? *Current : real;
}

IModalRunner* SetModalRunner(IModalRunner* runner)
{
    IModalRunner* previous = Current;
    Current = runner;
    return previous;
}

TScriptedModalRunner::TScriptedModalRunner() : FPrevious(SetModalRunner(this)) {}

TScriptedModalRunner::~TScriptedModalRunner()
{
    SetModalRunner(FPrevious);
}

void TScriptedModalRunner::QueueResult(int result)
{
    Queue([result](QDialog*) { return result; });
}

int TScriptedModalRunner::Run(QDialog* dialog)
{
    ++FShown;
    FNames << (dialog->objectName().isEmpty()
                   ? QString::fromLatin1(dialog->metaObject()->className())
                   : dialog->objectName());
    if (FScripts.empty())
        throw std::logic_error("no script for the modal dialog " + FNames.last().toStdString());
    TScript script = std::move(FScripts.front());
    FScripts.pop_front();

    dialog->setAttribute(Qt::WA_DontShowOnScreen);
    dialog->setResult(0);
    dialog->show();
    QCoreApplication::processEvents();
    const int scripted = script(dialog);
    if (dialog->isVisible())
        dialog->done(scripted);
    return dialog->result();
}
