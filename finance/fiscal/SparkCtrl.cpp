/*
 * Builds the modal panel for the fiscal register and turns its buttons into calls on the driver
 * held by SparkUnit. The panel never keeps a driver pointer: each handler asks for the current
 * one, since the driver can be released or replaced between clicks. The clerk and readiness are
 * also shared through SparkUnit, so they outlive the dialog, which is built anew for each opening.
 * The usual order is device initialisation, which also names the clerk, and then the session,
 * which is refused while the clerk is unnamed. Results are kept in FLastError, and some commands
 * also show the driver's explanation.
 */
#include "finance/fiscal/SparkCtrl.h"

#include "finance/fiscal/SparkUnit.h"

#include "core/shell/ModuleNames.h"
#include "core/db/Query.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseLib.h"
#include "core/lib/Localization.h"
#include "core/lib/Lookups.h"
#include "core/shell/Main.h"
#include "core/shell/MainState.h"
#include "core/shell/PreData.h"
#include "core/shell/RecordOpeners.h"
#include "core/ui/Dialogs.h"
#include "core/ui/GridRows.h"
#include "core/ui/ModalRunner.h"
#include "core/ui/NamedWidgets.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QVBoxLayout>

namespace {

// Doubles as a marker: StartSessionBtnClick compares the clerk field with this very text to see
// that no clerk is known, so the field and the check must go on using the same constant.
const QString NoClerk = QStringLiteral("Кассир не указан");

} // namespace

// Reads the settings on each call, so a changed key takes effect at the next initialisation
// without a restart. The second argument of value() applies only while the setting is absent.
QString SparkAccessKey(bool fiscal)
{
    return fiscal ? QSettings()
                        .value(QStringLiteral("Spark/FiscalKey"), QStringLiteral("826153"))
                        .toString()
                  : QSettings()
                        .value(QStringLiteral("Spark/NonFiscalKey"), QStringLiteral("375942"))
                        .toString();
}

// Creates the widgets group by group and connects them at the end. Nothing here touches the
// device: its state is first read in showEvent.
TSparkForm::TSparkForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("SparkForm"));
    setWindowTitle(QStringLiteral("Фискальный регистратор"));
    const auto button = [this](const char* name, const QString& text, const QString& hint = {}) {
        return NamedButton(this, name, text, hint);
    };
    auto* main = new QVBoxLayout(this);

    auto* device = new QGroupBox(QStringLiteral("Устройство "), this);
    auto* dg = new QGridLayout(device);
    auto* mode = new QGroupBox(QStringLiteral("Режим "), device);
    auto* ml = new QVBoxLayout(mode);
    FiscalRB = NamedRadioButton(mode, "FiscalRB", QStringLiteral("Фискальный режим"));
    NonFiscalRB = NamedRadioButton(mode, "NonFiscalRB", QStringLiteral("Нефискальный режим"));
    // Initialising without touching the mode therefore sends the non-fiscal key.
    NonFiscalRB->setChecked(true);
    ml->addWidget(FiscalRB);
    ml->addWidget(NonFiscalRB);
    dg->addWidget(mode, 0, 0, 3, 1);
    PortE = NamedLineEdit(device, "PortE", QStringLiteral("1"));
    PortE->setMaximumWidth(50);
    InitSparkBtn = button("InitSparkBtn", QStringLiteral("Инициализация устройства Spark"));
    DeinitSparkBtn = button("DeinitSparkBtn", QStringLiteral("Деинициализация устройства Spark"));
    CacheCB = NamedCheckBox(device, "CacheCB", QStringLiteral("Кешировать операции оплаты"));
    BarcodeCB = NamedCheckBox(device, "BarcodeCB", QStringLiteral("Печатать штрих-код"));
    SetOptionsBtn = button("SetOptionsBtn", QStringLiteral("Установить опции"));
    // The mode's group stands beside the first three rows.
    PlaceGridRows(dg, {{{}, "COM порт:", PortE},
                       {{}, {InitSparkBtn, 2}},
                       {{}, {DeinitSparkBtn, 2}},
                       {CacheCB, BarcodeCB, SetOptionsBtn}});
    main->addWidget(device);

    auto* session = new QGroupBox(QStringLiteral("Сессия "), this);
    auto* sg = new QGridLayout(session);
    DeskE = NamedLineEdit(session, "DeskE", QStringLiteral("1"), true);
    // Starts with the marker text; showEvent or a successful initialisation replaces it once a
    // clerk is known.
    ClerkE = NamedLineEdit(session, "ClerkE", NoClerk, true);
    StartSessionBtn = button("StartSessionBtn", QStringLiteral("Открытие сессии (бизнес-дня)"));
    EndSessionBtn = button("EndSessionBtn", QStringLiteral("Закрытие сессии и Z1-отчет"));
    PlaceGridRows(
        sg, {{"№ кассы:", DeskE, "Кассир:", ClerkE}, {{StartSessionBtn, 2}, {EndSessionBtn, 2}}});
    main->addWidget(session);

    auto* reports = new QGroupBox(QStringLiteral("Отчеты "), this);
    auto* rg = new QGridLayout(reports);
    X1Btn = button("X1Btn", QStringLiteral("X1 Отчет"),
                   QStringLiteral("Печать сменного отчета X1 - без гашения сменных регистров"));
    Z1Btn = button("Z1Btn", QStringLiteral("Z1 Отчет"),
                   QStringLiteral("Печать сменного отчета Z1 - с гашением сменных регистров"));
    X2Btn = button("X2Btn", QStringLiteral("X2 Отчет"),
                   QStringLiteral("Печать накопленного отчета X2 - без гашения сменных регистров"));
    Z2Btn = button("Z2Btn", QStringLiteral("Z2 Отчет"),
                   QStringLiteral("Печать накопленного отчета Z2 - с гашением сменных регистров"));
    PasswordL = new QLabel(QStringLiteral("Пароль:"), reports);
    PasswordE = NamedLineEdit(reports, "PasswordE");
    PasswordE->setEchoMode(QLineEdit::Password);
    PlaceGridRows(rg, {{X1Btn, Z1Btn}, {X2Btn, Z2Btn, PasswordL, PasswordE}});
    // The accumulated report with clearing stays closed.
    for (QWidget* w : QList<QWidget*>{Z2Btn, PasswordL, PasswordE})
        w->setEnabled(false);
    main->addWidget(reports);

    auto* commands = new QGroupBox(QStringLiteral("Команды "), this);
    auto* cg = new QGridLayout(commands);
    Test1Btn = button("Test1Btn", QStringLiteral("Печать пробного чека 1"));
    Test2Btn = button("Test2Btn", QStringLiteral("Печать пробного чека 2"));
    FullTestBtn = button("FullTestBtn", QStringLiteral("Полный тест печати"));
    DrawerBtn = button("DrawerBtn", QStringLiteral("Открытие ящика"));
    PlaceGridRows(cg, {{Test1Btn, Test2Btn}, {FullTestBtn, DrawerBtn}});
    main->addWidget(commands);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    ExitBtn = button("ExitBtn", QStringLiteral("&Выход"));
    bottom->addWidget(ExitBtn);
    main->addLayout(bottom);

    connect(InitSparkBtn, &QPushButton::clicked, this, &TSparkForm::InitSparkBtnClick);
    connect(DeinitSparkBtn, &QPushButton::clicked, this, &TSparkForm::DeinitSparkBtnClick);
    connect(SetOptionsBtn, &QPushButton::clicked, this, &TSparkForm::SetOptionsBtnClick);
    connect(StartSessionBtn, &QPushButton::clicked, this, &TSparkForm::StartSessionBtnClick);
    connect(EndSessionBtn, &QPushButton::clicked, this, &TSparkForm::EndSessionBtnClick);
    connect(DrawerBtn, &QPushButton::clicked, this, &TSparkForm::OpenDrawerBtnClick);
    // Report results go to FLastError without a message from the panel; only a missing driver is
    // announced, by Driver().
    const auto report = [this](QPushButton* b, int no) {
        connect(b, &QPushButton::clicked, this, [this, no] {
            if (IFiscalDriver* d = Driver())
                FLastError = d->PrintReport(no);
        });
    };
    // The driver numbers both X reports before the Z ones, so X2 is 2 and Z1 is 3, unlike the
    // order in which the buttons were created.
    report(X1Btn, 1);
    report(X2Btn, 2);
    report(Z1Btn, 3);
    // The typed password is handed over as the access key before report 4 is requested. The button
    // is disabled above, so a user's click does not get here.
    connect(Z2Btn, &QPushButton::clicked, this, [this] {
        if (IFiscalDriver* d = Driver()) {
            d->SetAccessKey(PasswordE->text());
            FLastError = d->PrintReport(4);
        }
    });
    connect(Test1Btn, &QPushButton::clicked, this, [this] {
        if (IFiscalDriver* d = Driver())
            FLastError = d->TestPrinter(1);
    });
    // The full test is the driver's test 2, while the button for test receipt 2 below prints a
    // real document through SparkPrintTestCheck.
    connect(FullTestBtn, &QPushButton::clicked, this, [this] {
        if (IFiscalDriver* d = Driver())
            FLastError = d->TestPrinter(2);
    });
    connect(Test2Btn, &QPushButton::clicked, this, [this] {
        // Driver() is called only for its check and message; SparkPrintTestCheck finds the driver
        // by itself.
        if (Driver())
            FLastError = SparkPrintTestCheck();
    });
    connect(ExitBtn, &QPushButton::clicked, this, &QDialog::reject);
    LocalizeForm(this);
}

// Returns the shared driver, or null after telling the user how to turn it on, so callers just
// stop on null. The pointer is borrowed: SparkRelease destroys the object behind it, so it must
// not be stored across events.
IFiscalDriver* TSparkForm::Driver()
{
    IFiscalDriver* d = SparkDriver();
    if (!d)
        ShowError(QStringLiteral("Драйвер фискального регистратора не инициализирован. Включите "
                                 "\"Настройки частные / Инициализировать драйвер ФР Spark\" и "
                                 "выберите там драйвер ФР."));
    return d;
}

// Records the code and returns true when it is an error that has been shown, false on success. The
// caller must have obtained a driver just before, because the explanation is taken from
// SparkDriver() without a null check.
bool TSparkForm::Told(int code, const QString& prefix)
{
    FLastError = code;
    if (code == 0)
        return false;
    ShowError(prefix + QString::number(code) + QStringLiteral(": ") +
              SparkDriver()->GetErrorComment(code));
    return true;
}

void TSparkForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A clerk named by an earlier initialisation is kept outside the dialog, so a reopened panel
    // can start a session without initialising the device again. An empty one leaves the marker
    // text in place.
    if (!SparkClerk().isEmpty())
        ClerkE->setText(SparkClerk());
    RefreshState();
}

// Takes the session state and readiness from the device rather than from the last click, so a
// failed command cannot leave the buttons showing a session that did not open. Without a driver it
// changes nothing.
void TSparkForm::RefreshState()
{
    IFiscalDriver* d = SparkDriver();
    if (!d)
        return;
    const bool open = d->GetDeviceInfo(4) != 0;
    // Exactly one of the two session buttons is enabled after this, depending on the answer to
    // query 4.
    StartSessionBtn->setEnabled(!open);
    EndSessionBtn->setEnabled(open);
    SparkReady() = d->GetDeviceInfo(101) != 0;
}

// Prepares the device in two stages: the key and port are handed over before InitDevice, and the
// options and clerk only after it succeeds. On an error the method stops after the message,
// leaving the previous clerk and button states as they were.
void TSparkForm::InitSparkBtnClick()
{
    IFiscalDriver* d = Driver();
    if (!d)
        return;
    d->SetAccessKey(SparkAccessKey(FiscalRB->isChecked()));
    // Text that is not a number converts to 0, and that is the value the driver gets.
    d->SetDeviceOpt(1, PortE->text().trimmed().toInt());
    if (Told(d->InitDevice(), QStringLiteral("Инициализация устройства не прошла. Ошибка ")))
        return;
    d->SetDeviceOpt(2, CacheCB->isChecked() ? 1 : 0);
    if (BarcodeCB->isChecked())
        d->SetDeviceOpt(39, 2);
    // The shared clerk is set here because SparkStartDocument sends it with every receipt, long
    // after this dialog has closed.
    SparkClerk() = SparkUserClerk();
    d->SetClerk(SparkClerk());
    // A user without a person record gives an empty clerk; the marker text then makes
    // StartSessionBtnClick refuse.
    ClerkE->setText(SparkClerk().isEmpty() ? NoClerk : SparkClerk());
    RefreshState();
}

// Asks SparkDriver() directly, so with no driver the click does nothing and shows no message.
void TSparkForm::DeinitSparkBtnClick()
{
    if (IFiscalDriver* d = SparkDriver()) {
        d->DeinitDevice();
        // Must follow DeinitDevice, since it destroys the object that d points to. Do not use d
        // after this line.
        SparkRelease();
        SparkReady() = false;
    }
}

// Sends the options to a device already set up, without repeating the initialisation or changing
// the clerk.
void TSparkForm::SetOptionsBtnClick()
{
    IFiscalDriver* d = Driver();
    if (!d)
        return;
    d->SetDeviceOpt(2, CacheCB->isChecked() ? 1 : 0);
    if (BarcodeCB->isChecked()) {
        d->SetDeviceOpt(38, 1);
        d->SetDeviceOpt(39, 2);
    }
}

void TSparkForm::StartSessionBtnClick()
{
    // Checked before the driver is asked for, so an unnamed clerk gets this warning even when
    // there is no driver.
    if (ClerkE->text() == NoClerk) {
        ShowWarning(QStringLiteral("Кассир не указан. Свяжитесь с администратором системы для "
                                   "настройки Ваших параметров доступа."));
        return;
    }
    IFiscalDriver* d = Driver();
    if (!d)
        return;
    // The clerk is taken from the field, not from SparkClerk(). A desk number that cannot be
    // parsed goes out as 0.
    Told(d->StartSession(ClerkE->text(), DeskE->text().toInt()),
         QStringLiteral("Открытие сессии не прошло. Ошибка "));
    // Runs after a failure too, so the buttons follow what the device reports.
    RefreshState();
}

void TSparkForm::EndSessionBtnClick()
{
    if (IFiscalDriver* d = Driver()) {
        // The code is kept without a message; the refreshed buttons show whether the session has
        // closed.
        FLastError = d->EndSession();
        RefreshState();
    }
}

void TSparkForm::OpenDrawerBtnClick()
{
    if (IFiscalDriver* d = Driver())
        Told(d->OpenDrawer(), QStringLiteral("Открытие ящика не прошло. Ошибка "));
}

// Connects the panel and the driver's start to the program: the opener shows the dialog, and the
// login step creates the driver independently of whether the panel is ever opened.
void RegisterSparkPanel()
{
    RegisterRecordOpener(RecordForm::Spark, [](double) {
        // A new form on the stack for each opening: check boxes, port and mode return to their
        // defaults, and only what SparkUnit holds is carried over.
        TSparkForm form;
        ShowModal(&form);
        return false;
    });
    // At login, and again whenever the settings are stored: a driver chosen in the settings
    // window works at once.
    AddAfterLoginStep(SparkStartByLogin);
}
