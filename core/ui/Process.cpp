/*
 * Keeps at most one current wait window for long operations and the flag that their loops poll.
 * ShowProcess makes or reuses the window held in Current(), and the update, progress and close
 * functions work on that same window or do nothing when it is gone. The stop button merely clears
 * ProcessRunning; the loop learns of it at its next ProcessContinues call. ShowProcess does not
 * set the flag, so the caller must set it before looping.
 */
#include "core/ui/Process.h"
#include "core/lib/Localization.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

bool ProcessRunning = false;

namespace {

// A QPointer turns null by itself when the form is destroyed along with its parent window, so
// later calls find null instead of a dangling pointer.
QPointer<TProcessForm>& Current()
{
    static QPointer<TProcessForm> form;
    return form;
}

} // namespace

TProcessForm::TProcessForm(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("ProcessForm"));
    setModal(false);

    Label1 = new QLabel(QStringLiteral("Идет поиск данных..."), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setMinimumWidth(280);

    Animate1 = new QProgressBar(this);
    Animate1->setObjectName(QStringLiteral("Animate1"));
    Animate1->setTextVisible(false);
    // An empty range from 0 to 0 makes QProgressBar show a moving busy bar instead of a share
    // done.
    Animate1->setRange(0, 0);

    StopBtn = new QPushButton(QStringLiteral("Прервать"), this);
    StopBtn->setObjectName(QStringLiteral("StopBtn"));
    StopBtn->setVisible(false);
    connect(StopBtn, &QPushButton::clicked, this, [] { ProcessRunning = false; });

    auto* frame = new QFrame(this);
    frame->setFrameShape(QFrame::StyledPanel);
    auto* inner = new QVBoxLayout(frame);
    inner->addWidget(Label1);
    inner->addWidget(Animate1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(StopBtn);
    buttons->addStretch();
    inner->addLayout(buttons);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);
    LocalizeForm(this);
}

void TProcessForm::SetText(const QString& text)
{
    Label1->setText(text);
}

QString TProcessForm::Text() const
{
    return Label1->text();
}

void TProcessForm::SetAnimation(int animation)
{
    FAnimation = animation;
    Animate1->setRange(0, 0);
    Animate1->reset();
}

void TProcessForm::SetProgress(int done, int total)
{
    if (total <= 0) {
        Animate1->setRange(0, 0);
        return;
    }
    Animate1->setRange(0, total);
    // A count outside the range is pulled to its end: 7 of 5 shows as 5 of 5.
    Animate1->setValue(std::clamp(done, 0, total));
}

void TProcessForm::SetStopVisible(bool visible)
{
    StopBtn->setVisible(visible);
    adjustSize();
}

void TProcessForm::CentreOnScreen()
{
    adjustSize();
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // The frame rectangle is centred and its corner passed to move, because move places a window
    // by its frame.
    QRect area = frameGeometry();
    area.moveCenter(screen->geometry().center());
    move(area.topLeft());
}

void ShowProcess(const QString& text, int animation, bool withStopButton)
{
    QPointer<TProcessForm>& form = Current();
    // The window active at creation becomes the parent; a reused form keeps the parent it already
    // has.
    if (!form)
        form = new TProcessForm(QApplication::activeWindow());
    form->SetText(text);
    form->SetAnimation(animation);
    form->SetStopVisible(withStopButton);
    form->CentreOnScreen();
    form->show();
    form->raise();
    QCoreApplication::processEvents();
}

void UpdateProcess(const QString& text, int animation)
{
    if (TProcessForm* form = Current()) {
        form->SetText(text);
        form->SetAnimation(animation);
        QCoreApplication::processEvents();
    }
}

void SetProcessProgress(int done, int total)
{
    // No events are processed here, so the new value is normally painted when the loop next calls
    // ProcessContinues.
    if (TProcessForm* form = Current())
        form->SetProgress(done, total);
}

void CloseProcess()
{
    // Deleted later: a stop click may still be on its way through the window's own handlers.
    if (TProcessForm* form = Current()) {
        // Cleared before the deferred deletion, so that a ShowProcess arriving in between builds a
        // new form instead of reusing the dying one.
        Current() = nullptr;
        form->hide();
        form->deleteLater();
    }
}

bool ProcessContinues()
{
    QCoreApplication::processEvents();
    return ProcessRunning;
}

TProcessForm* ProcessForm()
{
    return Current();
}
