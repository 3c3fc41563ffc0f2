#pragma once

// The dictionary windows that have more than the shared pattern: holidays (a calendar editor and
// plain statements) and sectors (their specialists in a second grid).

#include "core/ui/DictForm.h"

#include <QDate>
#include <QDialog>

#include <memory>

class QCalendarWidget;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class TQuery;

// "Праздник": a day and month chosen on a calendar, and a name.
class THolidayForm : public QDialog
{
    Q_OBJECT
public:
    explicit THolidayForm(QWidget* parent = nullptr);
    QCalendarWidget* Calendar;
    // The shown month as "MMMM, YYYY" between the buttons that page by a month and by a year.
    QLabel* MonthL;
    QPushButton *PrevYearBtn, *PrevMonthBtn, *NextMonthBtn, *NextYearBtn;
    QLineEdit* NameE;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
    void OkClick();

protected:
    void showEvent(QShowEvent* event) override;
};

// "Праздники".
class THolidaysForm : public TDictForm
{
    Q_OBJECT
public:
    explicit THolidaysForm(QWidget* parent = nullptr);
    bool InsertHoliday();
    bool UpdateHoliday();
    bool DeleteHoliday();
    // The date the editor shows for a holiday: its day and month in the current year (a 29
    // February in the next leap year).
    static QDate ShownDate(int day, int month, int year);
};

// "Участки и участковые специалисты".
class TSecsForm : public TDictForm
{
    Q_OBJECT
public:
    explicit TSecsForm(QWidget* parent = nullptr);
    ~TSecsForm() override;
    TQuery& DocQuery() { return *FDocs; }
    QTableView* DocG;
    QPushButton* IncludeBtn;
    QPushButton* ExcludeBtn;
    // Attaches the specialist to the current sector; false when he is attached already.
    bool IncludeDoc(double docNo);
    bool IncludeDocPicked(); // "&Включить": through the specialist picker
    bool ExcludeDoc();       // "&Исключить"
    void RefreshDocs();

private:
    std::unique_ptr<TQuery> FDocs;
};
