/*
 * Runs the database upgrade behind one dialog and the later numbering of PARLIS behind another.
 * TUpgForm::UpgBtnClick takes the start version from its edit, makes a TUpgradeRun, gets its lock
 * and hands it to the registered steps, which report through callbacks that fill the log and the
 * version edit. RunStep385 shows TCalcPliNoForm, checks that no row is left without a number and
 * only then creates the unique index. The work runs in the GUI thread, and events are pumped now
 * and then without user input, so the windows repaint but take no clicks.
 */
#include "Upg.h"

#include "UpgData.h"
#include "core/db/Database.h"
#include "core/db/Query.h"
#include "core/db/TableKeys.h"
#include "core/lib/BaseLib.h"
#include "core/lib/LibData.h"
#include "core/ui/Dialogs.h"
#include "core/ui/ModalRunner.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <optional>

namespace {

// Shown in VerProgE for the operator; the choice of steps does not depend on it.
constexpr int ProgramVersion = 463;

QString BusyText()
{
    return QStringLiteral("Обновление этой базы данных уже выполняется на другом рабочем месте. "
                          "Дождитесь его окончания.");
}

// An edit paints its text with the Text role and a label with WindowText, so both are set to let
// one helper serve both kinds.
void MakeRed(QWidget* w)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Text, Qt::red);
    p.setColor(QPalette::WindowText, Qt::red);
    w->setPalette(p);
}

} // namespace

TUpgForm::TUpgForm(QWidget* owner, TDatabase& db, int storedVersion)
    : QDialog(owner), FDb(db), FShownVersion(storedVersion)
{
    setObjectName(QStringLiteral("UpgForm"));
    setWindowTitle(AppTitle + QStringLiteral(": Database upgrade"));
    resize(720, 520);

    auto* layout = new QVBoxLayout(this);
    auto* head = new QWidget(this);
    head->setObjectName(QStringLiteral("HeadP"));
    auto* headLayout = new QVBoxLayout(head);
    headLayout->setContentsMargins(0, 0, 0, 0);
    for (const QString& text :
         {QStringLiteral("Версия базы данных не соответствует версии программы."),
          QStringLiteral("Для правильной работы новой версии программы необходимо выполнить "
                         "обновление. "),
          QStringLiteral("Для запуска обновления нажмите кнопку \"Обновить\":")})
        headLayout->addWidget(new QLabel(text, head));

    auto* versions = new QHBoxLayout;
    versions->addWidget(new QLabel(QStringLiteral("Версия базы данных:"), head));
    VerBaseE = new QLineEdit(QString::number(storedVersion), head);
    VerBaseE->setObjectName(QStringLiteral("VerBaseE"));
    VerBaseE->setMaximumWidth(90);
    MakeRed(VerBaseE);
    versions->addWidget(VerBaseE);
    versions->addSpacing(20);
    versions->addWidget(new QLabel(QStringLiteral("Версия программы:"), head));
    VerProgE = new QLineEdit(QString::number(ProgramVersion), head);
    VerProgE->setObjectName(QStringLiteral("VerProgE"));
    VerProgE->setMaximumWidth(90);
    VerProgE->setEnabled(false);
    MakeRed(VerProgE);
    versions->addWidget(VerProgE);
    versions->addStretch();
    UpgBtn = new QPushButton(QStringLiteral("Обновить..."), head);
    UpgBtn->setObjectName(QStringLiteral("UpgBtn"));
    // With auto-default on, Enter in the version edit could press this button and start the
    // upgrade. The default button is BitBtn1, which stays hidden until the steps are done.
    UpgBtn->setAutoDefault(false);
    versions->addWidget(UpgBtn);
    headLayout->addLayout(versions);
    layout->addWidget(head);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    layout->addWidget(Memo1, 1);

    CloseP = new QWidget(this);
    CloseP->setObjectName(QStringLiteral("CloseP"));
    auto* closeLayout = new QHBoxLayout(CloseP);
    Memo2 = new QLabel(CloseP);
    Memo2->setObjectName(QStringLiteral("Memo2"));
    Memo2->setAlignment(Qt::AlignCenter);
    Memo2->setWordWrap(true);
    MakeRed(Memo2);
    closeLayout->addWidget(Memo2, 1);
    BitBtn1 = new QPushButton(QStringLiteral("Выход"), CloseP);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setDefault(true);
    closeLayout->addWidget(BitBtn1);
    CloseP->hide();
    layout->addWidget(CloseP);

    UpgradeVersion = storedVersion;
    UpgradeDone = false;
    // The flags are shared by the whole process, so marks left by an earlier run are dropped here.
    // Creating another TUpgForm before AfterUpgrade has run would also drop the work still waiting
    // in them.
    UpgFlags().Clear();

    connect(UpgBtn, &QPushButton::clicked, this, &TUpgForm::UpgBtnClick);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { done(1); });
}

void TUpgForm::AddLog(const QString& line)
{
    Memo1->appendPlainText(line);
}

// The checks before the button is disabled may return, leaving the window ready for another press.
// After them the steps run, and the call ends either with UpgradeDone set and the exit panel
// shown, or with an error message and the button enabled again.
void TUpgForm::UpgBtnClick()
{
    bool ok = false;
    const int typed = VerBaseE->text().trimmed().toInt(&ok);
    // Text that is not a whole number starts nothing: no run is made and UpgradeDone stays false.
    if (!ok) {
        UpgradeVersion = 100000;
        return;
    }
    UpgradeVersion = typed;
    const TUpgradeSteps& steps = UpgradeSteps();
    if (!steps) {
        ShowError(QStringLiteral("Шаги обновления не подключены к программе."));
        return;
    }
    // The constructor throws when no administrator has been admitted. The optional lets that be
    // caught here while the run itself lives to the end of the method, where its destructor gives
    // the lock back.
    std::optional<TUpgradeRun> made;
    try {
        made.emplace(FDb, UpgradeVersion);
    } catch (const EDatabaseError& e) {
        ShowWarning(e.Message);
        return;
    }
    TUpgradeRun& run = *made;
    try {
        // The lock comes before the version is read: on PostgreSQL no other run that takes this
        // lock can then move the version between the reading and the first step.
        if (!run.Lock()) {
            ShowWarning(BusyText());
            return;
        }
        // Another workstation may have gone further since this window read the version.
        const int stored = StoredSchemaVersion(FDb);
        // The stored version wins only if the operator left the shown one alone. If the window
        // opened at 440 and the database is now at 450, an untouched 440 starts from 450, while a
        // typed 430 is kept.
        if (stored > FShownVersion && typed == FShownVersion)
            run.UpgradeVersion = stored;
    } catch (const EDatabaseError& e) {
        ShowError(e.Message);
        return;
    }

    UpgBtn->setEnabled(false);
    run.OnLog = [this](const QString& line) {
        AddLog(line);
        // Keep the window alive during long steps without giving the operator anything to press.
        if (Memo1->blockCount() % 50 == 0)
            QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    // Called after a step has been committed, so the edit shows a version that the database
    // already holds. Capturing `run` by reference works because the callback is used only while
    // this method is active.
    run.OnStep = [this, &run] {
        UpgradeVersion = run.UpgradeVersion;
        VerBaseE->setText(QString::number(run.UpgradeVersion));
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    run.OnWarning = [](const QString& text) { ShowWarning(text); };
    try {
        steps(run);
        UpgradeVersion = run.UpgradeVersion;
        UpgradeDone = true;
        AddLog(QString());
        Memo2->setText(QStringLiteral("Обновление базы данных системы KV Karvelin завершено. "
                                      "Нажмите кнопку \"Выход\":"));
        CloseP->show();
        BitBtn1->setFocus();
    } catch (const std::exception& e) {
        // Steps committed before the failure stay done, and the edit takes the version they
        // reached, so the next press goes on from there. If 451 passed and the body of 452 threw,
        // the edit shows 451.
        UpgradeVersion = run.UpgradeVersion;
        VerBaseE->setText(QString::number(run.UpgradeVersion));
        // A database error carries its text in Message; other exceptions have only what(), which
        // is read as UTF-8.
        const auto* db = dynamic_cast<const EDatabaseError*>(&e);
        const QString message = db ? db->Message : QString::fromUtf8(e.what());
        AddLog(QStringLiteral("Обновление остановлено: ") + message);
        ShowError(message);
    }
    UpgBtn->setEnabled(!UpgradeDone);
}

TCalcPliNoForm::TCalcPliNoForm(TDatabase& db, QWidget* parent) : QDialog(parent), FDb(db)
{
    setObjectName(QStringLiteral("CalcPliNoForm"));
    setWindowTitle(QStringLiteral("Дополнительное обновление, шаг 385"));
    resize(360, 420);
    auto* layout = new QVBoxLayout(this);
    PliGrid = new QTableWidget(0, 1, this);
    PliGrid->setObjectName(QStringLiteral("PliGrid"));
    PliGrid->setHorizontalHeaderLabels({QStringLiteral("ID")});
    PliGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    PliGrid->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(PliGrid, 1);
    UpgBtn = new QPushButton(QStringLiteral("Обновить"), this);
    UpgBtn->setObjectName(QStringLiteral("UpgBtn"));
    // The numbering starts from showEvent, so the operator has nothing to press.
    UpgBtn->hide();
    layout->addWidget(UpgBtn);
    CloseP = new QWidget(this);
    CloseP->setObjectName(QStringLiteral("CloseP"));
    auto* closeLayout = new QHBoxLayout(CloseP);
    Memo1 = new QLabel(QStringLiteral("Дополнительное обновление (шаг 385) \nзавершено."), CloseP);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    closeLayout->addWidget(Memo1, 1);
    BitBtn1 = new QPushButton(QStringLiteral("Выход"), CloseP);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    closeLayout->addWidget(BitBtn1);
    CloseP->hide();
    layout->addWidget(CloseP);
    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    layout->addWidget(ProgressBar);
    connect(UpgBtn, &QPushButton::clicked, this, &TCalcPliNoForm::UpgBtnClick);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { done(1); });
}

// Each showing queues a call, but FStarted lets only the first one do the work.
void TCalcPliNoForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // After the window has been painted: the numbering of a large list takes a while.
    QTimer::singleShot(0, this, &TCalcPliNoForm::UpgBtnClick);
}

// Rebuilds the whole grid from the table. It runs before and after the numbering, and rows without
// a number appear as blank cells.
void TCalcPliNoForm::Fill()
{
    TQuery q(&FDb);
    q.SetSql(QStringLiteral("select PIL_NO from PARLIS order by PIL_NO"));
    q.Open();
    PliGrid->setRowCount(0);
    for (; !q.Eof(); q.Next()) {
        const int row = PliGrid->rowCount();
        PliGrid->insertRow(row);
        const TField f = q.Fields(0);
        PliGrid->setItem(
            row, 0, new QTableWidgetItem(f.IsNull() ? QString() : QString::number(f.AsLargeInt())));
    }
    q.Close();
}

void TCalcPliNoForm::UpgBtnClick()
{
    // The timer, the button and RunStep385 all end up here, and the numbering must run once per
    // window. The flag is raised before the work because processEvents below can deliver a queued
    // timer call in the middle of it.
    if (FStarted)
        return;
    FStarted = true;
    // Rows are told apart by the engine's own row address: PARLIS has no key before this step.
    const QString rowId = FDb.Engine() == TEngine::PostgreSQL ? QStringLiteral("ctid::text")
                                                              : QStringLiteral("rowid");
    // PostgreSQL gives a row a new ctid when it is updated, so an address from the list serves for
    // one update; each listed row is updated once.
    const QString byRow = FDb.Engine() == TEngine::PostgreSQL
                              ? QStringLiteral("ctid = cast(:RowId as tid)")
                              : QStringLiteral("rowid = :RowId");
    try {
        // The addresses are collected and the query closed before the first update, so the loop
        // does not read from a table it is changing.
        QVariantList rows;
        {
            TQuery q(&FDb);
            q.SetSql(
                QStringLiteral("select %1 as ROW_ID from PARLIS where PIL_NO is null").arg(rowId));
            q.Open();
            for (; !q.Eof(); q.Next())
                rows << q.Fields(0).Value();
            q.Close();
        }
        Fill();
        ProgressBar->setMaximum(int(rows.size()));
        for (int i = 0; i < rows.size(); ++i) {
            ProgressBar->setValue(i);
            // Each row has its own transaction: after a failure the rows already numbered keep
            // their numbers, and a later run selects only those still null.
            TTransactionScope scope(&FDb);
            TQuery upd(&FDb);
            upd.SetSql(QStringLiteral("update PARLIS set PIL_NO = :No where ") + byRow);
            upd.SetParam(QStringLiteral("No"), NewTableKeyOn(FDb, 151));
            upd.SetParam(QStringLiteral("RowId"), rows[i]);
            upd.ExecSql();
            scope.Commit();
            ++FNumbered;
            // Events are pumped at i = 0, 200, 400 and so on, so 450 rows make three pauses.
            if (i % 200 == 0)
                QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
        ProgressBar->setValue(int(rows.size()));
        Fill();
    } catch (const EDatabaseError& e) {
        // The error stops here and is not passed on; RunStep385 notices it by counting the rows
        // that are still null.
        ShowError(e.Message);
    }
    CloseP->show();
}

// Needs an open database in `lib`. The direct call after the modal loop does nothing if the timer
// has already started the numbering. An exception from here leaves UpgFlag385 set in AfterUpgrade,
// so its next call tries the step again.
void RunStep385(TLibDM& lib)
{
    TDatabase& db = *lib.Database();
    TCalcPliNoForm form(db, nullptr);
    form.setParent(nullptr);
    ShowModal(&form);
    form.UpgBtnClick(); // when the window was closed before it began
    TQuery left(&db);
    left.SetSql(QStringLiteral("select count(*) from PARLIS where PIL_NO is null"));
    left.Open();
    const qint64 missing = left.Fields(0).AsLargeInt();
    left.Close();
    // This has to be checked separately, because a unique index accepts several null values and
    // would not report the rows left over.
    if (missing > 0)
        throw EDatabaseError(
            QStringLiteral("Дополнительное обновление (шаг 385) не завершено: %1 строк шаблонных "
                           "списков остались без номера.")
                .arg(missing));
    TTransactionScope scope(&db);
    TQuery ix(&db);
    // Fails if two rows share a number.
    ix.SetSql(QStringLiteral("CREATE UNIQUE INDEX IND_PIL_NO ON PARLIS (PIL_NO)"));
    ix.ExecSql();
    scope.Commit();
}
