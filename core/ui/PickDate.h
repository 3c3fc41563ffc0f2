#pragma once

// The date picker "Выбор даты": a month calendar with month and year paging, OK, "О&тмена" and
// "Сегодня" (the server's date). One instance serves the whole run (PickDateForm()).
//
//     PickDateForm()->SetDate(date);
//     if (ShowModal(PickDateForm()) == QDialog::Accepted) date = PickDateForm()->GetDate();

#include <QDate>
#include <QDialog>

class QCalendarWidget;
class QLineEdit;
class QLabel;
class QPushButton;
class QWidget;

class TPickDateForm : public QDialog
{
    Q_OBJECT
public:
    explicit TPickDateForm(QWidget* parent = nullptr);

    // Before showing: the date the calendar starts on (an invalid date: the workstation's today).
    void SetDate(const QDate& date);
    // After an accepted showing: the chosen date.
    QDate GetDate() const;

    // Set before showing: only the server's date can be confirmed. Cleared when the picker
    // hides, so the next showing is unrestricted again.
    bool TodayOnly = false;

    QCalendarWidget* Calendar;
    QLabel* TitleL;
    QWidget* NavPanel;
    QPushButton* PrevYearBtn;
    QPushButton* PrevMonthBtn;
    QPushButton* NextMonthBtn;
    QPushButton* NextYearBtn;
    QPushButton* TodayBtn;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

    // "Январь, 2024": the month's nominative Russian name and the year.
    static QString TitleText(const QDate& date);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void CalendarChange();
    void TodayBtnClick();
    void Step(int months);
    QDate FServerToday;
};

// The program's one picker, created on first use.
TPickDateForm* PickDateForm();

// --- date edits and period steps (dates in the short format "dd.MM.yyyy")
// ------------------------- The picker for a date edit, starting at the edit's date or, when it is
// empty, at the server's today; OK writes the chosen date into the edit. With the ban, a date
// already before the server's today is refused with "Запрет редактировать данные задним числом."
// (the picker does not open) and the picker offers only the server's today. A text that is not a
// date stops with the date format's message. True when a date was written.
bool PickEditDateChecked(QLineEdit* edit, bool ban);
// The same for an edit bound to a date-and-time field ("dd.MM.yyyy hh:mm"); the picker starts at
// its date, and the chosen date is written in the short format.
bool PickDBEditDate(QLineEdit* edit, bool ban);
// Without a ban; true when a date was chosen.
bool PickEditDate(QLineEdit* edit);
// Period steps of filter panels, on the workstation's date: the picker sets "from" to the chosen
// day and "to" to the next; Prev and Next move both a day (empty: yesterday and today, tomorrow
// and the day after).
bool PickDayRange(QLineEdit* fromEdit, QLineEdit* toEdit);
void PrevDayRange(QLineEdit* fromEdit, QLineEdit* toEdit);
void NextDayRange(QLineEdit* fromEdit, QLineEdit* toEdit);
