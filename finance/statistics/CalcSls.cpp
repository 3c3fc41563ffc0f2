/*
 * Runs the weekly statistics calculation from a dialog and deletes its results by period or
 * altogether. The two date boxes hold the period as text, and ReadPeriod checks them before a run
 * or a period deletion. Run hands CalcSls a callback that paints the progress and returns whether
 * to go on; Stop and reject only clear ProcessRunning, and the run ends once that callback answers
 * no. FRunning guards against a second start and decides which controls are enabled. TablesChanged
 * goes out after a run and after a deletion, so that windows showing the tables can read them
 * again.
 */
#include "finance/statistics/CalcSls.h"

#include "core/lib/BaseLib.h"
#include "core/lib/Messages.h"
#include "core/ui/Dialogs.h"
#include "core/ui/ModalRunner.h"
#include "core/ui/PickDate.h"
#include "core/ui/Process.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

const QString DateFormat = QStringLiteral("dd.MM.yyyy");

// An invalid start date opens the calendar on today. After a cancel `picked` is false and the
// returned date must be ignored.
QDate PickDate(const QDate& start, bool& picked)
{
    PickDateForm()->SetDate(start.isValid() ? start : QDate::currentDate());
    picked = ShowModal(PickDateForm()) == QDialog::Accepted;
    return PickDateForm()->GetDate();
}

} // namespace

TCalcSlsForm::TCalcSlsForm(TDatabase* db, QWidget* parent) : QDialog(parent), FDb(db)
{
    // Must come before the first GetMes here: the questions and progress labels of this dialog are
    // among the texts it adds.
    AddSlsMessages();
    setObjectName(QStringLiteral("CalcSlsForm"));
    setWindowTitle(QStringLiteral("Расчет статистических данных"));
    auto* top = new QVBoxLayout(this);

    auto* period = new QGridLayout;
    FirstEdit = new QLineEdit(this);
    LastEdit = new QLineEdit(this);
    FirstCalBtn = new QPushButton(QStringLiteral("Календарь"), this);
    LastCalBtn = new QPushButton(QStringLiteral("Календарь"), this);
    MonthBtn = new QPushButton(QStringLiteral("Выбор диапазона на месяц"), this);
    period->addWidget(new QLabel(QStringLiteral("За период с:"), this), 0, 0);
    period->addWidget(FirstEdit, 0, 1);
    period->addWidget(FirstCalBtn, 0, 2);
    period->addWidget(new QLabel(QStringLiteral("по:"), this), 1, 0);
    period->addWidget(LastEdit, 1, 1);
    period->addWidget(LastCalBtn, 1, 2);
    period->addWidget(MonthBtn, 2, 1, 1, 2);
    top->addLayout(period);

    auto* boxes = new QGroupBox(QStringLiteral("Расчет:"), this);
    auto* boxLayout = new QVBoxLayout(boxes);
    DocsCheck = new QCheckBox(QStringLiteral("По специалистам"), boxes);
    DocsCheck->setToolTip(QStringLiteral("Расчет статистических данных по врачам"));
    OpesCheck = new QCheckBox(QStringLiteral("По регистраторам"), boxes);
    OpesCheck->setToolTip(QStringLiteral("Расчет статистических данных по регистраторам"));
    TotalCheck = new QCheckBox(QStringLiteral("По предприятию в целом"), boxes);
    // The enterprise's rows are written on every run: the box only says so.
    TotalCheck->setEnabled(false);
    for (QCheckBox* c : {DocsCheck, OpesCheck, TotalCheck}) {
        c->setChecked(true);
        boxLayout->addWidget(c);
    }
    top->addWidget(boxes);

    StepLabel = new QLabel(this);
    WeekLabel = new QLabel(this);
    DatesLabel = new QLabel(this);
    PercentLabel = new QLabel(this);
    Bar = new QProgressBar(this);
    // A thousand steps let the bar move by a tenth of a percent.
    Bar->setRange(0, 1000);
    Bar->setValue(0);
    Bar->setTextVisible(false);
    top->addWidget(StepLabel);
    auto* weekRow = new QHBoxLayout;
    weekRow->addWidget(WeekLabel);
    weekRow->addWidget(DatesLabel, 1);
    weekRow->addWidget(PercentLabel);
    top->addLayout(weekRow);
    top->addWidget(Bar);

    auto* buttons = new QHBoxLayout;
    RunBtn = new QPushButton(QStringLiteral("Рассчитать "), this);
    RunBtn->setToolTip(QStringLiteral("Рассчет и подготовка статистических таблиц"));
    StopBtn = new QPushButton(QStringLiteral("Стоп"), this);
    DeletePeriodBtn = new QPushButton(QStringLiteral("Удалить за период"), this);
    ClearAllBtn = new QPushButton(QStringLiteral("Очистить все"), this);
    for (QPushButton* b : {DeletePeriodBtn, ClearAllBtn})
        b->setToolTip(QStringLiteral("Очистить статистические таблицы"));
    ExitBtn = new QPushButton(QStringLiteral("&Выход"), this);
    for (QPushButton* b : {RunBtn, StopBtn, DeletePeriodBtn, ClearAllBtn, ExitBtn})
        buttons->addWidget(b);
    top->addLayout(buttons);

    // A picked day is moved to the start of its week, and in the other box to the end. Typed dates
    // are not moved: the calculation then counts its weeks from the typed day.
    connect(FirstCalBtn, &QPushButton::clicked, this, [this] {
        bool picked = false;
        const QDate d = PickDate(FirstDay(), picked);
        if (picked)
            FirstEdit->setText(SlsWeekStart(d).toString(DateFormat));
    });
    connect(LastCalBtn, &QPushButton::clicked, this, [this] {
        bool picked = false;
        const QDate d = PickDate(LastDay(), picked);
        if (picked)
            LastEdit->setText(SlsWeekEnd(d).toString(DateFormat));
    });
    // One picked day sets both boxes, to the whole weeks that cover its month.
    connect(MonthBtn, &QPushButton::clicked, this, [this] {
        bool picked = false;
        const QDate d = PickDate(FirstDay(), picked);
        if (picked) {
            const auto [first, last] = SlsMonthPeriod(d);
            SetPeriod(first, last);
        }
    });
    connect(RunBtn, &QPushButton::clicked, this, &TCalcSlsForm::Run);
    connect(StopBtn, &QPushButton::clicked, this, &TCalcSlsForm::Stop);
    connect(DeletePeriodBtn, &QPushButton::clicked, this, &TCalcSlsForm::DeletePeriod);
    connect(ClearAllBtn, &QPushButton::clicked, this, &TCalcSlsForm::ClearAll);
    connect(ExitBtn, &QPushButton::clicked, this, &TCalcSlsForm::reject);
    UpdateButtons();
}

void TCalcSlsForm::SetPeriod(const QDate& first, const QDate& last)
{
    FirstEdit->setText(first.toString(DateFormat));
    LastEdit->setText(last.toString(DateFormat));
}

QDate TCalcSlsForm::FirstDay() const
{
    return ParseDateText(FirstEdit->text());
}

QDate TCalcSlsForm::LastDay() const
{
    return ParseDateText(LastEdit->text());
}

// Both outputs are written even when the answer is false, so callers must use them only after
// true. A period of a single day passes. The focus goes to the box that has to be corrected, the
// first one if both are unreadable.
bool TCalcSlsForm::ReadPeriod(QDate& first, QDate& last)
{
    first = FirstDay();
    last = LastDay();
    if (!first.isValid() || !last.isValid()) {
        ShowError(QStringLiteral("Неверный формат даты"));
        (first.isValid() ? LastEdit : FirstEdit)->setFocus();
        return false;
    }
    if (last < first) {
        ShowError(QStringLiteral("Конец периода раньше его начала"));
        LastEdit->setFocus();
        return false;
    }
    return true;
}

// During a run only the stop button is enabled, so neither the period nor the tables can be
// changed from here meanwhile. TotalCheck is not in the list because it stays disabled for good.
void TCalcSlsForm::UpdateButtons()
{
    for (QWidget* w : std::initializer_list<QWidget*>{RunBtn, DeletePeriodBtn, ClearAllBtn, ExitBtn,
                                                      FirstEdit, LastEdit, FirstCalBtn, LastCalBtn,
                                                      MonthBtn, DocsCheck, OpesCheck})
        w->setEnabled(!FRunning);
    StopBtn->setEnabled(FRunning);
}

// The returned value travels back through CalcSls: false ends the run, before the week's
// transaction if a week is being calculated.
bool TCalcSlsForm::ShowProgress(const TSlsProgress& p)
{
    StepLabel->setText(p.Step);
    WeekLabel->setText(GetMes(992) + QString::number(p.Week) + GetMes(993) +
                       QString::number(p.Weeks));
    DatesLabel->setText(p.WeekStart.toString(DateFormat) + QStringLiteral(" - ") +
                        p.WeekStart.addDays(6).toString(DateFormat));
    // With 3 of 8 half-weeks done the share is 0.375, the bar stands at 375 and the label reads
    // 37.50%. A total of 0 gives 0 instead of a division by zero.
    const double share = p.Total > 0 ? double(p.Done) / p.Total : 0;
    Bar->setValue(int(std::lround(Bar->maximum() * share)));
    PercentLabel->setText(QString::asprintf("%5.2f", share * 100) + u'%');
    return ProcessContinues();
}

void TCalcSlsForm::Run()
{
    // The progress callback lets user actions in while CalcSls is still on the stack, so a second
    // call has to be turned away.
    if (FRunning)
        return;
    QDate first, last;
    if (!ReadPeriod(first, last))
        return;
    if (!AskYesNo(GetMes(991)))
        return;
    FRunning = true;
    // Set before CalcSls starts, since the first progress call already asks whether to continue;
    // Stop and reject clear this flag to end the run.
    ProcessRunning = true;
    UpdateButtons();
    FResult = CalcSls(FDb, first, last, {DocsCheck->isChecked(), OpesCheck->isChecked()},
                      [this](const TSlsProgress& p) { return ShowProgress(p); });
    ProcessRunning = false;
    FRunning = false;
    UpdateButtons();
    WeekLabel->clear();
    DatesLabel->clear();
    // Sent whatever the outcome, because weeks committed before a stop or an error stay in the
    // tables.
    Q_EMIT TablesChanged();
    // Errors come before the stop: a run that had both reports the failed weeks. The count is out
    // of the weeks tried, so 3 done and 1 failed read as 1 of 4, even in a longer period.
    if (FResult.WeeksFailed > 0) {
        StepLabel->setText(QStringLiteral("Расчет завершен с ошибками"));
        ShowError(QStringLiteral("Не рассчитано недель: %1 из %2.\n%3")
                      .arg(FResult.WeeksFailed)
                      .arg(FResult.WeeksDone + FResult.WeeksFailed)
                      .arg(FResult.Errors.join(u'\n')));
    } else if (FResult.Stopped) {
        StepLabel->setText(
            QStringLiteral("Расчет прерван: рассчитано недель %1").arg(FResult.WeeksDone));
    } else {
        StepLabel->setText(GetMes(994));
    }
}

// The run does not end inside this call; it ends when the next progress call sees the cleared
// flag. The week being calculated is then not written.
void TCalcSlsForm::Stop()
{
    if (FRunning && AskYesNo(GetMes(995)))
        ProcessRunning = false;
}

// A week belongs to the period by its first day alone: one that starts before the period stays,
// even if its last days fall inside, and one that starts on the last day goes.
void TCalcSlsForm::DeletePeriod()
{
    QDate first, last;
    if (!ReadPeriod(first, last))
        return;
    if (!AskYesNo(GetMes(996) +
                  QStringLiteral("За период с %1 по %2. ")
                      .arg(first.toString(DateFormat), last.toString(DateFormat)) +
                  GetMes(997)))
        return;
    const int n = DeleteSlsPeriod(FDb, first, last);
    StepLabel->setText(QStringLiteral("Удалено строк: %1").arg(n));
    Q_EMIT TablesChanged();
}

// Works without a valid period, as the date boxes are not read.
void TCalcSlsForm::ClearAll()
{
    if (!AskYesNo(GetMes(996) + QStringLiteral("Все недели. ") + GetMes(997)))
        return;
    ClearSls(FDb);
    StepLabel->setText(QStringLiteral("Статистические таблицы очищены"));
    Q_EMIT TablesChanged();
}

void TCalcSlsForm::reject()
{
    // Closing while a run goes on stops it first; the week in progress stays as it was.
    if (FRunning) {
        // The dialog stays open, because Run is still on the stack and will write to its labels.
        // Escape and the window's close button come here too; closing works once the run has
        // ended.
        ProcessRunning = false;
        return;
    }
    QDialog::reject();
}
