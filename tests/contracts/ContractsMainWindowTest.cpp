// The contracts browser in the main window after a real login on a new database: a contract for
// an organisation with its services, printed from its RTF template, and clients attached to one
// of its programmes.
#include "TestDb.h"
#include "TestLogin.h"
#include "clients/dicts/Dictionaries.h"
#include "clients/orgs/OrgsForms.h"
#include "clients/list/PatSel.h"
#include "contracts/Contracts.h"
#include "contracts/Dog.h"
#include "contracts/EditorParts.h"
#include "contracts/Enclosure.h"
#include "core/PdfText.h"
#include "core/db/Query.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseLib.h"
#include "core/lib/LibPickers.h"
#include "core/lib/Pickers.h"
#include "core/report/PrintLib.h"
#include "core/rtf/RtfCodec.h"
#include "core/shell/FormsRegistry.h"
#include "core/shell/LoginData.h"
#include "core/shell/Main.h"
#include "core/shell/MainState.h"
#include "core/ui/Dialogs.h"
#include "core/ui/DictForm.h"
#include "core/ui/ModalRunner.h"
#include "core/ui/PmtSel.h"
#include "schema/CreateDatabase.h"
#include "schema/InstallHooks.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPrinter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTextEdit>

// Walks one user's path through the main window: login, opening the contracts browser, making a
// contract, adding a programme to it and attaching a client. Data goes through the real windows,
// and the programme and the client rely on the row left current by the step before. Modal windows
// are played by scripts queued in runner before the click that opens them; file names come from
// dialogs, and the print setup and the service set from hooks. The hooks and the shared state are
// global, so the test resets them at its end, after the main window is gone.
class ContractsMainWindowTest : public TDbTest
{
};

TEST_P(ContractsMainWindowTest, ContractForAnOrganisationIsPrintedAndClientsJoinItsProgramme)
{
    const QString password = QStringLiteral("Пароль-1");
    PrepareLoginBase(TestDb(), password);
    // Both sets are needed: the organisation and client pickers used below come from the clients'
    // windows, the browser and the editors from the contracts' ones.
    RegisterClientsWindows();
    RegisterContractsWindows();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QTextDocument templ;
    templ.setPlainText(QStringLiteral("Договор с {ORG.ORG_NAME?}"));
    const QString rtf = dir.filePath(QStringLiteral("ДОГОВОР.RTF"));
    {
        // The inner block closes the file before the editor reads it; until then the bytes could
        // still sit in the buffer.
        QFile f(rtf);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(DocumentToRtf(&templ));
    }
    const QString pdf = dir.filePath(QStringLiteral("договор.pdf"));
    // Returning true lets the print go on without a setup window, straight into the PDF file. The
    // lambda refers to the local pdf, so the hook must not outlive this test body.
    const TPrintSetupHook previousPrint = SetPrintSetupHook([&](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return true;
    });
    const TServiceSetPicker previousSet =
        RegisterServiceSetPicker([](const TServiceSetRequest&, QList<TServiceSetRow>& rows) {
            TServiceSetRow r;
            r.Name = QStringLiteral("Осмотр");
            r.Quantity = 2;
            r.JobNo = 11;
            rows = {r};
            return true;
        });
    TScriptedModalRunner runner;
    TScriptedDialogs dialogs;
    {
        // The block ends the main window's life before the hooks, the database pointer and
        // MainState are reset below.
        TMainForm main;
        main.setAttribute(Qt::WA_DontShowOnScreen);
        main.show();
        // The login window is opened from within FormShow, so its script has to be queued first.
        runner.Queue(AdminLogin(TestDb().Params(), password));
        main.FormShow();
        ASSERT_TRUE(MainState().LoggedIn);
        // Job 11 costs 900 in currency 100 under tariff 1; with the quantity 2 from the set picker
        // this leads to the 1800 checked below.
        for (const char* sql :
             {"insert into TARIFFS (TRF_NO, TRF_NAME, TRF_CODE, TRF_ON_OFF) values (1, "
              "'Основной', 'О', '+')",
              "insert into ORGANIZATIONS (ORG_NO, ORG_NAME, ORG_TYPE) values (5, 'Завод', 'ORG')",
              "insert into PERSONS (PER_NO, PER_FULL_NAME, PER_LAS_NAME, PER_CLIENT, PER_TRF_NO, "
              "PER_PMT_NO) values (50, 'Иванов Иван', 'Иванов', 'Пациент', 1, 120)",
              "insert into JOBS (JOB_NO, JOB_DENOTE, JOB_NAME, JOB_TYPE) values (11, 'A01', "
              "'Осмотр', 'У')",
              "insert into JOBPRICES (JPR_NO, JPR_JOB_NO, JPR_TRF_NO, JPR_COST, JPR_CURRENCY_NO) "
              "values (1, 11, 1, 900, 100)"})
            ExecSqlText(QString::fromUtf8(sql));

        const auto before = main.MdiArea->subWindowList().size();
        main.Action(QStringLiteral("ConsAction"))->trigger();
        main.Action(QStringLiteral("ConsAction"))->trigger(); // once only
        auto* sub = qobject_cast<QMdiSubWindow*>(FormsRegistry().Window(6));
        ASSERT_NE(sub, nullptr);
        auto* cons = qobject_cast<TContractsForm*>(sub->widget());
        ASSERT_NE(cons, nullptr);
        EXPECT_EQ(cons->objectName(), FormsRegistry().Name(6));
        EXPECT_EQ(MainState().ActiveFormCode, 6);
        // Two triggers add one subwindow: the second one finds window 6 already open.
        EXPECT_EQ(main.MdiArea->subWindowList().size(), before + 1);

        // The contract: its organisation from the organisations' picker, a tariff, services, the
        // text from the template, a print.
        runner.Queue([&](QDialog* d) {
            auto* dog = static_cast<TDogForm*>(d);
            // Scripts nest: this one is queued from inside the running editor and is taken by the
            // organisations' window that OrgSelBtnClick opens.
            runner.Queue([](QDialog* p) {
                EXPECT_EQ(p->objectName(), QStringLiteral("OrgSelForm"));
                auto* picker = static_cast<TOrgSelForm*>(p);
                EXPECT_TRUE(picker->Grid->Query().Locate(QStringLiteral("ORG_NO"), 5));
                picker->OKBtn->click();
                return 0;
            });
            dog->OrgSelBtnClick();
            EXPECT_EQ(dog->OrgE->text(), QStringLiteral("Завод"));
            // The combo items carry their keys as doubles, so the lookup value is 1.0 and the
            // index is found by key, not by caption.
            dog->TarDBC->setCurrentIndex(dog->TarDBC->findData(1.0));
            dog->CurDBC->setCurrentIndex(dog->CurDBC->findData(100.0));
            EXPECT_EQ(dog->InsSetBtnClick(), 1);
            dialogs.QueueFileName(rtf);
            // The placeholder is filled from the organisation chosen in the window, while the
            // contract has not been confirmed with OK yet.
            EXPECT_TRUE(dog->OpenFile1BtnClick());
            EXPECT_TRUE(dog->PrintBtnClick());
            dog->OKBtn->click();
            return 0;
        });
        ASSERT_TRUE(cons->InsConBtnClick());
        const double cntNo = cons->ConG->CurrentKey();
        EXPECT_EQ(SelectInt(QStringLiteral("select count(*) from CONTRACTS where CNT_NO = :K and "
                                           "CNT_ORG_NO = 5 and CNT_TARIFF_NO = 1 and CNT_TYPE = 1"),
                            {{QStringLiteral("K"), cntNo}}),
                  1);
        EXPECT_EQ(SelectFloat(QStringLiteral("select OJB_JOB_PRC * OJB_JOB_QNT from ORDJOB where "
                                             "OJB_CNT_NO = :K"),
                              {{QStringLiteral("K"), cntNo}}),
                  1800);
        EXPECT_TRUE(PdfPageTexts(pdf).join(u' ').contains(QStringLiteral("Договор с Завод")));
        EXPECT_TRUE(cons->TextE->toPlainText().contains(QStringLiteral("Договор с Завод")));

        // A programme of the contract, with its tariff from the tariffs' picker.
        runner.Queue([&](QDialog* d) {
            auto* enc = static_cast<TEnclosureForm*>(d);
            for (QLineEdit* e : {enc->FromE, enc->ToE}) {
                e->setText(QStringLiteral("01.01.2027"));
                // setText does not emit textEdited, so the signal is sent by hand to make the
                // change look typed.
                Q_EMIT e->textEdited(e->text());
            }
            // The tariff picker is the courses subsystem's; here a scripted one answers.
            {
                TScriptedPickers tariffs;
                tariffs.QueueOk({{QStringLiteral("TRF_NO"), 1},
                                 {QStringLiteral("TRF_NAME"), QStringLiteral("Основной")}});
                enc->TrfSelBtnClick();
            }
            EXPECT_EQ(enc->TrfE->text(), QStringLiteral("Основной"));
            // No general non-cash method is set in a new database: the user picks one.
            EXPECT_TRUE(enc->PmtE->text().isEmpty());
            runner.Queue([](QDialog* p) {
                auto* picker = static_cast<TPmtSelForm*>(p);
                EXPECT_TRUE(picker->TabQuery().Locate(QStringLiteral("PMT_NO"), 120));
                picker->OKBtn->click();
                return 0;
            });
            enc->PmtSelBtnClick();
            EXPECT_EQ(enc->PmtE->text(), QStringLiteral("Наличный расчет"));
            enc->OKBtn->click();
            return 0;
        });
        ASSERT_TRUE(cons->InsEncBtnClick());
        const double encNo = cons->EncG->CurrentKey();

        // The client joins it from the picker that stays open.
        TPatSelForm* picker = cons->InsPatBtnClick();
        ASSERT_NE(picker, nullptr);
        picker->SearchE->setText(QStringLiteral("Иван"));
        ASSERT_TRUE(picker->TabQuery().Locate(QStringLiteral("PER_NO"), 50));
        // Picking the row is the whole confirmation: no OK is pressed, the window is just closed
        // afterwards.
        EXPECT_TRUE(picker->RowClicked());
        picker->close();
        EXPECT_EQ(SelectInt(QStringLiteral("select count(*) from ATTACHMENTS where ATT_ENC_NO = "
                                           ":E and ATT_PER_NO = 50"),
                            {{QStringLiteral("E"), encNo}}),
                  1);
        EXPECT_EQ(cons->AttG->CurrentKey(), 50);
        // A script or answer left over would mean that an expected window or question never came
        // up.
        EXPECT_TRUE(runner.AllUsed());
        EXPECT_TRUE(dialogs.AllAnswersUsed());
        main.CloseWorkplaceForms();
    }
    RegisterServiceSetPicker(previousSet);
    SetPrintSetupHook(previousPrint);
    SetMainDatabase(nullptr);
    // MainState is shared by the whole test program; assigning a fresh value clears the login and
    // the active window code for the tests that follow.
    MainState() = TMainState();
}

KV_INSTANTIATE_ENGINES(ContractsMainWindowTest);
