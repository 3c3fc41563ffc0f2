#pragma once

// The date picker "Выбор даты": a month calendar with month and year paging, OK, "О&тмена" and
// "Сегодня" (the server's date). One instance serves the whole run (PickDateForm()).
//
//     PickDateForm()->SetDate(date);
//     if (ShowModal(PickDateForm()) == QDialog::Accepted) date = PickDateForm()->GetDate();

#include <QDate>
#include <QDialog>

class QCalendarWidget;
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
