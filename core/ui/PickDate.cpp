/*
 * Builds a modal month calendar and the functions that pick or shift dates in line edits through
 * it. A pick reads the edit's text, checks it, sets up the one shared dialog, runs it modally and
 * writes the chosen day back. The dialog asks for the server's date each time it is shown and
 * applies TodayOnly at that moment, so the flag has to be set before showing; hiding undoes the
 * restriction for the next caller. The day-shifting functions work on the edits' texts without
 * opening the dialog.
 */
#include "core/ui/PickDate.h"

#include "core/lib/BaseLib.h"
#include "core/lib/Localization.h"
#include "core/ui/Dialogs.h"
#include "core/ui/ModalRunner.h"

#include <QCalendarWidget>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>

TPickDateForm::TPickDateForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("PickDateForm"));
    setWindowTitle(QStringLiteral("Выбор даты"));

    auto makeButton = [this](const char* name, const QString& text, const QString& hint) {
        auto* button = new QPushButton(text, this);
        button->setObjectName(QLatin1String(name));
        button->setToolTip(hint);
        // Push buttons in a QDialog are auto-default, so a focused one would take Enter; switched
        // off, Enter stays with OK.
        button->setAutoDefault(false);
        return button;
    };

    NavPanel = new QWidget(this);
    NavPanel->setObjectName(QStringLiteral("NavPanel"));
    PrevYearBtn =
        makeButton("PrevYearBtn", QStringLiteral("<<"), QStringLiteral("Листать на год назад"));
    PrevMonthBtn =
        makeButton("PrevMonthBtn", QStringLiteral("<"), QStringLiteral("Листать на месяц назад"));
    NextMonthBtn =
        makeButton("NextMonthBtn", QStringLiteral(">"), QStringLiteral("Листать на месяц вперед"));
    NextYearBtn =
        makeButton("NextYearBtn", QStringLiteral(">>"), QStringLiteral("Листать на год вперед"));
    // As children of NavPanel the paging buttons are disabled together with it when only today may
    // be chosen.
    for (QPushButton* b : {PrevYearBtn, PrevMonthBtn, NextMonthBtn, NextYearBtn})
        b->setParent(NavPanel);
    TitleL = new QLabel(NavPanel);
    TitleL->setObjectName(QStringLiteral("TitleL"));
    TitleL->setAlignment(Qt::AlignCenter);
    auto* nav = new QHBoxLayout(NavPanel);
    nav->setContentsMargins(0, 0, 0, 0);
    nav->addWidget(PrevYearBtn);
    nav->addWidget(PrevMonthBtn);
    nav->addWidget(TitleL, 1);
    nav->addWidget(NextMonthBtn);
    nav->addWidget(NextYearBtn);

    Calendar = new QCalendarWidget(this);
    Calendar->setObjectName(QStringLiteral("Calendar"));
    Calendar->setFirstDayOfWeek(Qt::Monday);
    Calendar->setNavigationBarVisible(false);
    Calendar->setLocale(QLocale(QLocale::Russian));
    Calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);

    TodayBtn = makeButton("TodayBtn", QStringLiteral("Сегодня"), QString());
    OKBtn = makeButton("OKBtn", QStringLiteral("OK"), QString());
    OKBtn->setDefault(true);
    CancelBtn = makeButton("CancelBtn", QStringLiteral("О&тмена"), QString());
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(TodayBtn);
    bottom->addStretch();
    bottom->addWidget(OKBtn);
    bottom->addWidget(CancelBtn);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(NavPanel);
    layout->addWidget(Calendar);
    layout->addLayout(bottom);

    connect(Calendar, &QCalendarWidget::selectionChanged, this, &TPickDateForm::CalendarChange);
    // A mouse click on a day confirms it at once; moving the selection by keyboard just updates
    // the title.
    connect(Calendar, &QCalendarWidget::clicked, this, [this] { done(Accepted); });
    connect(PrevYearBtn, &QPushButton::clicked, this, [this] { Step(-12); });
    connect(PrevMonthBtn, &QPushButton::clicked, this, [this] { Step(-1); });
    connect(NextMonthBtn, &QPushButton::clicked, this, [this] { Step(1); });
    connect(NextYearBtn, &QPushButton::clicked, this, [this] { Step(12); });
    connect(TodayBtn, &QPushButton::clicked, this, &TPickDateForm::TodayBtnClick);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    SetDate(QDate::currentDate());
    // The calendar already starts on today, so SetDate may change nothing and emit no
    // selectionChanged; without this call the title could stay blank.
    CalendarChange();
    LocalizeForm(this);
}

QString TPickDateForm::TitleText(const QDate& date)
{
    // The workstation's month names of the original were the capitalised nominative ones.
    QString month = QLocale(QLocale::Russian).standaloneMonthName(date.month());
    // An invalid date has month 0 and so no month name; month[0] must not be touched then.
    if (!month.isEmpty())
        month[0] = month[0].toUpper();
    return month + QStringLiteral(", ") + QString::number(date.year());
}

void TPickDateForm::SetDate(const QDate& date)
{
    const QDate d = date.isValid() ? date : QDate::currentDate();
    Calendar->setSelectedDate(d);
    // Turns the page even when the selected date stays the same, for instance after the user has
    // looked at another month.
    Calendar->setCurrentPage(d.year(), d.month());
}

QDate TPickDateForm::GetDate() const
{
    return Calendar->selectedDate();
}

void TPickDateForm::CalendarChange()
{
    TitleL->setText(TitleText(Calendar->selectedDate()));
}

// Moves the selection itself, so the title follows by selectionChanged. addMonths cuts the day to
// the length of the month and the cut stays: 31.01.2024 goes to 29.02.2024 and then to 29.03.2024.
void TPickDateForm::Step(int months)
{
    SetDate(Calendar->selectedDate().addMonths(months));
}

void TPickDateForm::showEvent(QShowEvent* event)
{
    try {
        FServerToday = ServerNow().date();
    } catch (const std::exception& e) {
        // Without the server the workstation's date stands in; a date that only the server may
        // give is then refused below.
        ShowError(QString::fromUtf8(e.what()));
        FServerToday = QDate();
    }
    TodayBtn->setText(
        QStringLiteral("Сегодня: ") +
        (FServerToday.isValid() ? FServerToday.toString(QStringLiteral("dd.MM.yyyy")) : QString()));
    TodayBtn->setEnabled(FServerToday.isValid());
    // The disabled calendar and paging keep the selection on the server's date, whatever SetDate
    // was given before. When that date is unknown OK is disabled too, as is TodayBtn, so nothing
    // can be confirmed.
    if (TodayOnly) {
        if (FServerToday.isValid())
            SetDate(FServerToday);
        Calendar->setEnabled(false);
        NavPanel->setEnabled(false);
        OKBtn->setEnabled(FServerToday.isValid());
    }
    QDialog::showEvent(event);
}

void TPickDateForm::hideEvent(QHideEvent* event)
{
    TodayOnly = false;
    Calendar->setEnabled(true);
    NavPanel->setEnabled(true);
    // showEvent sets OKBtn only under TodayOnly, so an OK disabled for lack of the server's date
    // would stay disabled in later, unrestricted showings.
    OKBtn->setEnabled(true);
    QDialog::hideEvent(event);
}

void TPickDateForm::TodayBtnClick()
{
    if (!FServerToday.isValid())
        return;
    SetDate(FServerToday);
    done(Accepted);
}

// The form has no parent, so the post routine is what frees it. QPointer turns null if the form is
// deleted earlier: the next call then makes a new one, and the routine's delete of null does
// nothing.
TPickDateForm* PickDateForm()
{
    static QPointer<TPickDateForm> form;
    if (!form) {
        form = new TPickDateForm;
        // Freed while the application is still whole, before its own widgets go.
        qAddPostRoutine([] { delete form.data(); });
    }
    return form;
}

namespace {

const QString ShortDateFormat = QStringLiteral("dd.MM.yyyy");

// The date at the start of an edit's text (a date-and-time text gives its date).
struct TEditDate
{
    // Kept apart from an invalid Date: PickChecked gives a blank edit a default date but refuses
    // unreadable text.
    bool Empty = true;
    QDate Date; // invalid when the text does not start with a date
};

// "05.03.2024 14:30" is cut at the first space to "05.03.2024"; "__.__.____" loses its dots and
// underscores and counts as empty.
TEditDate EditDate(const QLineEdit* edit)
{
    const QString text = edit->text().trimmed();
    // A masked date edit left blank reads as its separators alone.
    if (text.isEmpty() || QString(text).remove(u'.').remove(u'_').trimmed().isEmpty())
        return {};
    return {false, ParseDateText(text.section(u' ', 0, 0))};
}

// Returns false and leaves the edit as it was when the picker is cancelled. With todayOnly,
// showEvent replaces the start date by the server's.
bool PickInto(QLineEdit* edit, const QDate& start, bool todayOnly)
{
    TPickDateForm* picker = PickDateForm();
    picker->TodayOnly = todayOnly;
    picker->SetDate(start);
    const bool ok = ShowModal(picker) == QDialog::Accepted;
    // The picker is shared, so the flag is dropped here as well, in case the showing ended without
    // a hideEvent.
    picker->TodayOnly = false;
    if (!ok)
        return false;
    edit->setText(picker->GetDate().toString(ShortDateFormat));
    return true;
}

// The text is checked before the server is asked. Unlike in showEvent, an exception from ServerNow
// goes on to the caller.
bool PickChecked(QLineEdit* edit, bool ban)
{
    const TEditDate current = EditDate(edit);
    if (!current.Empty && !current.Date.isValid()) {
        ShowError(QStringLiteral("Неверный формат даты"));
        return false;
    }
    const QDate serverToday = ServerNow().date();
    // Strictly earlier dates are refused: with the server at 10.03.2024, 09.03.2024 stops here
    // while 10.03.2024 opens the picker. An invalid QDate compares below valid ones, so without
    // the Empty test a blank edit would be refused too.
    if (ban && !current.Empty && current.Date < serverToday) {
        ShowMessage(QStringLiteral("Запрет редактировать данные задним числом."));
        return false;
    }
    return PickInto(edit, current.Empty ? serverToday : current.Date, ban);
}

// Keeps the length of the period: 05.03 to 08.03 moved by -1 gives 04.03 to 07.03. Without a
// readable "to" the period becomes one day long. Without a readable "from" the old "to" is
// ignored, and emptyFrom is taken as it is, since the callers have already shifted it.
void ShiftRange(QLineEdit* fromEdit, QLineEdit* toEdit, int days, const QDate& emptyFrom)
{
    const QDate from = EditDate(fromEdit).Date;
    const QDate to = EditDate(toEdit).Date;
    QDate newFrom = emptyFrom;
    QDate newTo = emptyFrom.addDays(1);
    if (from.isValid()) {
        newFrom = from.addDays(days);
        newTo = to.isValid() ? to.addDays(days) : newFrom.addDays(1);
    }
    fromEdit->setText(newFrom.toString(ShortDateFormat));
    toEdit->setText(newTo.toString(ShortDateFormat));
}

} // namespace

bool PickEditDateChecked(QLineEdit* edit, bool ban)
{
    return PickChecked(edit, ban);
}

bool PickDBEditDate(QLineEdit* edit, bool ban)
{
    return PickChecked(edit, ban);
}

bool PickEditDate(QLineEdit* edit)
{
    return PickChecked(edit, false);
}

bool PickDayRange(QLineEdit* fromEdit, QLineEdit* toEdit)
{
    const QDate from = EditDate(fromEdit).Date;
    if (!PickInto(fromEdit, from.isValid() ? from : QDate::currentDate(), false))
        return false;
    // Reads back the day PickInto has just written: 31.12.2024 gives 01.01.2025.
    toEdit->setText(EditDate(fromEdit).Date.addDays(1).toString(ShortDateFormat));
    return true;
}

void PrevDayRange(QLineEdit* fromEdit, QLineEdit* toEdit)
{
    ShiftRange(fromEdit, toEdit, -1, QDate::currentDate().addDays(-1));
}

void NextDayRange(QLineEdit* fromEdit, QLineEdit* toEdit)
{
    ShiftRange(fromEdit, toEdit, 1, QDate::currentDate().addDays(1));
}
