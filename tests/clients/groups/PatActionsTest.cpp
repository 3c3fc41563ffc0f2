// Actions of the clients list: the call list, the recalculations against values worked out by
// hand, clearing lead specialists and a photo, printing by template, the spreadsheet export and
// the list print.
#include "PatGroupsFixture.h"

#include "clients/groups/PatPrint.h"
#include "clients/groups/PlasticCard.h"
#include "core/lib/DotParams.h"
#include "core/lib/LibData.h"
#include "core/lib/SheetReader.h"
#include "core/report/PrintLib.h"
#include "core/report/QuickPrint.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPrintPreviewDialog>
#include <QTemporaryDir>
#include <QUrl>

#include <cmath>

// Drives the list's commands through the window objects with their modal steps answered in
// advance, then reads the tables back to see what was written. A test queues message-box answers
// in Dialogs_ and dialog handlers in Runner before it calls a command, because the command opens
// them itself while it runs. SetUp adds rows the call list relies on, Operation supplies payments
// and PersonValue reads one result. The template picker, shell opener and report sink are swapped
// through setters that return the previous one, which is put back afterwards. The last test runs
// the same commands under the read-only right and compares table counts before and after.
class PatActionsTest : public TPatGroupsTest
{
protected:
    void SetUp() override
    {
        // The base fixture goes first, since the statements below already need its open database.
        TPatGroupsTest::SetUp();
        // A fatal assertion inside the base SetUp leaves only that function, so its failure has to
        // be looked up here before more SQL is sent.
        if (HasFailure())
            return;
        // The table is built from its schema description in the dialect of the current engine. The
        // assertion ends SetUp before a missing description could be dereferenced.
        const TTableDef* tabless = Schema463().Table(QStringLiteral("TABLESS"));
        ASSERT_NE(tabless, nullptr);
        Db()->Exec(CreateTableSql(*tabless, Db()->Engine()));
        // The row ties VISITS to its key column VIS_NO and the sequence VIS_NO_SEQ. The call-list
        // test later checks that the entries it adds get distinct keys.
        Exec("insert into TABLESS (TAB_NO, TAB_CODE, TAB_KEY1, TAB_NAME, TAB_SEQ_ORA) values "
             "(187, 'VIS', 'VIS_NO', 'VISITS', 'VIS_NO_SEQ')");
        // The call-list test expects this exact text as the first thing shown, so the two must
        // change together.
        Exec("insert into MESSAGES (MES_NO, MES_RUS) values (1653, 'Список вызовов')");
    }

    // Inserts one payment row. A paid or charged amount counts as sum times rate, so deb 100 at
    // rateDeb 2 is 200 paid. An orgNo of null or 0 marks the client's own operation and any other
    // number one made through an organisation; orgNo is a QVariant so that both null and 0 can be
    // stored.
    void Operation(int no, int perNo, double deb, double rateDeb, double kre, double rateKre,
                   QVariant orgNo)
    {
        ExecSqlText(QStringLiteral("insert into PATSALDO (PSA_NO, PSA_PER_NO, PSA_SUM_DEB, "
                                   "PSA_CUR_RATE_DEB, PSA_SUM_KRE, PSA_CUR_RATE_KRE, PSA_ORG_NO, "
                                   "PSA_USD_RATE) values (:No, :Per, :Deb, :RDeb, :Kre, :RKre, "
                                   ":Org, 1)"),
                    {{QStringLiteral("No"), no},
                     {QStringLiteral("Per"), perNo},
                     {QStringLiteral("Deb"), deb},
                     {QStringLiteral("RDeb"), rateDeb},
                     {QStringLiteral("Kre"), kre},
                     {QStringLiteral("RKre"), rateKre},
                     {QStringLiteral("Org"), orgNo}});
    }
    // Reads one column of one client as a QVariant, so a test can tell an empty balance from a
    // balance of 0. The column name is spliced into the text because SQL parameters can stand only
    // for values. The client must exist: the first row is read without checking for an empty
    // result.
    QVariant PersonValue(const char* field, int perNo)
    {
        TQuery q(Db());
        q.SetSql(
            QStringLiteral("select %1 from PERSONS where PER_NO = :P").arg(QLatin1String(field)));
        q.SetParam(QStringLiteral("P"), perNo);
        q.Open();
        return q.Fields(0).Value();
    }
};

TEST_P(PatActionsTest, CallListAddsOneEntryPerSelectedClientAndTheFilterHidesThem)
{
    // The filter is switched on before anything is added, so the same call that writes the entries
    // must also rebuild the list without those clients.
    Form->CallListCB->setChecked(true);
    SelectClients({21, 23, 25});
    Actions->CallDateE->setDate(QDate(2026, 3, 15));
    EXPECT_TRUE(Actions->CallList());
    const QStringList shown = Dialogs_.ShownTexts();
    // Fatal on purpose: the two indexed reads below need both texts to be there.
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0], QStringLiteral("Список вызовов"));
    EXPECT_EQ(shown[1], QStringLiteral("Выделенные клиенты добавлены в список вызовов на дату "
                                       "<15.03.2026>\nДобавлено записей: 3"));
    // The entries are stored at midnight of the chosen day, with specialist and payment method 0
    // because the window passes neither. Type 104 is what marks a visit as a call-list entry.
    EXPECT_EQ(Count("select count(*) from VISITS where VIS_VTY_NO = 104 and VIS_DOC_NO = 0 and "
                    "VIS_PMT_NO = 0 and VIS_DATE_PS = :D and VIS_PAT_NO in (21, 23, 25)",
                    {{QStringLiteral("D"), QDateTime(QDate(2026, 3, 15), QTime(0, 0))}}),
              3);
    // Three distinct keys show that each entry took its own number instead of sharing one.
    EXPECT_EQ(Count("select count(distinct VIS_NO) from VISITS"), 3);
    const QList<int> listed = Keys(List());
    for (int gone : {21, 23, 25})
        EXPECT_FALSE(listed.contains(gone)) << gone;
    // Client 22 was not selected, so the filter has no entry to hide him by.
    EXPECT_TRUE(listed.contains(22));

    // Nothing selected: the closing message says so, nothing is added.
    Dialogs_.Clear();
    // The table still holds the three entries from above, so the count of 3 checked after this
    // call means that nothing was added.
    Form->PatG->selectionModel()->clearSelection();
    EXPECT_FALSE(Actions->CallList());
    // value(1) gives an empty string when there is no second text, so a missing message fails the
    // check instead of reading past the end of the list.
    EXPECT_TRUE(Dialogs_.ShownTexts().value(1).endsWith(QStringLiteral("Добавлено записей: 0")));
    EXPECT_EQ(Count("select count(*) from VISITS"), 3);

    // The payment method given is written.
    AddToCallList({22}, QDate(2026, 3, 16), 4);
    // The direct call bypasses the window and passes 4, whereas the entries made through the
    // window carry 0.
    EXPECT_EQ(Count("select count(*) from VISITS where VIS_PAT_NO = 22 and VIS_PMT_NO = 4"), 1);
}

TEST_P(PatActionsTest, PaymentCoefficientFollowsTheScaleAndStaysOutsideIt)
{
    // The scale: 0..1000 gives 1, 1000..5000 gives 5 % off.
    Exec("insert into PREFERENCES (PRE_NO, PRE_DIS_PLI_NO) values (100, 9)");
    // The scale is reached in steps: PREFERENCES names list 9, PARLIS puts parameters 1 and 2 into
    // it, and PARVALS gives each its value. A missing link would leave the scale without that
    // band.
    Exec("insert into PARAMETERS (PAS_NO, PAS_CODE, PAS_NAME, PAS_VALMIN, PAS_VALMAX) values "
         "(1, '1', 'до 1000', 0, 1000), (2, '2', 'до 5000', 1000, 5000)");
    Exec("insert into PARLIS (PIL_PLI_NO, PIL_PAS_NO) values (9, 1), (9, 2)");
    // The code decides how the number is read. With КО the value 1 is the coefficient itself; with
    // % the value 5 is a discount, giving 1 - 5/100 = 0.95.
    Exec("insert into PARVALS (PRV_NO, PRV_PAR_NO, PRV_VALNUM, PRV_CODE) values "
         "(1, 1, 1, 'КО'), (2, 2, 5, '%')");
    // 1.2 is a value the scale cannot produce, so a client who still has it afterwards was left
    // alone.
    Exec("update PERSONS set PER_RATE_PAY = 1.2");
    Operation(1, 21, 1500, 1, 0, 1, QVariant()); // in the 5 % band
    Operation(2, 22, 3000, 2, 0, 1, QVariant()); // 6000 paid: outside every band
    Operation(3, 23, 2000, 1, 0, 1, 7);          // paid through an organisation: not his own
    Operation(4, 24, 200, 1, 0, 1, 0);           // own, first band
    SelectClients({21, 22, 23, 24});
    // The handler runs while RecalcKO waits in its scale dialog. The two rows are the two bands
    // set up above, and Accepted lets the recalculation go on.
    Runner.Queue([](QDialog* d) {
        EXPECT_EQ(d->objectName(), QStringLiteral("CalcKOForm"));
        auto* grid = d->findChild<QTableView*>(QStringLiteral("ScaleG"));
        EXPECT_EQ(grid->model()->rowCount(), 2);
        return int(QDialog::Accepted);
    });
    // Accepting the scale is not enough: the command also asks in a message box, and this is the
    // answer to it.
    Dialogs_.QueueAnswer(QMessageBox::Yes);
    EXPECT_TRUE(Actions->RecalcKO());
    // 1500 * 1 = 1500 falls between 1000 and 5000, so 5 % comes off.
    EXPECT_DOUBLE_EQ(PersonValue("PER_RATE_PAY", 21).toDouble(), 0.95);
    // 3000 * 2 = 6000 is above the last upper bound of 5000. No band fits, and the old coefficient
    // stays.
    EXPECT_DOUBLE_EQ(PersonValue("PER_RATE_PAY", 22).toDouble(), 1.2);
    // The 2000 paid through organisation 7 is left out, so his own total is 0. That lies in the
    // first band and gives 1, not the 0.95 that 2000 would give.
    EXPECT_DOUBLE_EQ(PersonValue("PER_RATE_PAY", 23).toDouble(), 1.0);
    EXPECT_DOUBLE_EQ(PersonValue("PER_RATE_PAY", 24).toDouble(), 1.0);
    EXPECT_DOUBLE_EQ(PersonValue("PER_RATE_PAY", 25).toDouble(), 1.2); // not selected

    // "Нет" in the scale dialog changes nothing.
    Exec("update PERSONS set PER_RATE_PAY = 1.2");
    // Clients 21 to 24 are still selected, so a recalculation that ignored the refusal would bring
    // client 21 back to 0.95.
    Runner.QueueResult(QDialog::Rejected);
    EXPECT_FALSE(Actions->RecalcKO());
    EXPECT_DOUBLE_EQ(PersonValue("PER_RATE_PAY", 21).toDouble(), 1.2);
}

TEST_P(PatActionsTest, IncomeAndBalancesOverOwnAndOrganisationOperations)
{
    Operation(1, 21, 100, 2, 30, 1, QVariant()); // own: +200 paid, 30 charged
    Operation(2, 21, 50, 1, 80, 2, 0);           // own: +50, 160 charged
    Operation(3, 21, 10, 3, 5, 1, 7);            // through organisation 7: +30, 5 charged
    Operation(4, 22, 0, 1, 40, 1, 7);            // only through an organisation
    // Each recalculation asks once. The answers are queued one at a time, just before the command
    // that uses them.
    Dialogs_.QueueAnswer(QMessageBox::Yes);
    EXPECT_TRUE(Actions->RecalcIncome());
    Dialogs_.QueueAnswer(QMessageBox::Yes);
    EXPECT_TRUE(Actions->RecalcSaldo());
    // The whole list is compared, so an additional message from either command would fail here
    // too. Both questions say that all clients are affected; no selection is made in this test.
    EXPECT_EQ(
        Dialogs_.ShownTexts(),
        (QStringList{QStringLiteral("Пересчитать общую сумму дохода каждого клиента (для всех "
                                    "клиентов)?"),
                     QStringLiteral("Пересчитать платежное сальдо каждого клиента (для всех "
                                    "клиентов)?")}));
    // Own payments only: 100 * 2 + 50 * 1 = 250. The 30 that came through organisation 7 is not
    // income.
    EXPECT_DOUBLE_EQ(PersonValue("PER_SUM_DEB", 21).toDouble(), 250);
    // PER_SALDO_RUB takes the own operations: 250 paid less 30 * 1 + 80 * 2 = 190 charged leaves
    // 60.
    EXPECT_DOUBLE_EQ(PersonValue("PER_SALDO_RUB", 21).toDouble(), 250 - 190);
    // PER_SALDO_USD takes the operations made through an organisation: 10 * 3 paid less 5 * 1
    // charged leaves 25.
    EXPECT_DOUBLE_EQ(PersonValue("PER_SALDO_USD", 21).toDouble(), 30 - 5);
    EXPECT_DOUBLE_EQ(PersonValue("PER_SUM_DEB", 22).toDouble(), 0);
    // Null, not 0: client 22 has no operation of his own to balance, while his income is still
    // written as 0.
    EXPECT_TRUE(PersonValue("PER_SALDO_RUB", 22).isNull());
    // Nothing was paid and 40 was charged through the organisation, so the balance is negative.
    EXPECT_DOUBLE_EQ(PersonValue("PER_SALDO_USD", 22).toDouble(), -40);
    // Without operations: income 0, balances empty.
    EXPECT_DOUBLE_EQ(PersonValue("PER_SUM_DEB", 25).toDouble(), 0);
    EXPECT_TRUE(PersonValue("PER_SALDO_RUB", 25).isNull());
    EXPECT_TRUE(PersonValue("PER_SALDO_USD", 25).isNull());

    // "No" runs nothing.
    Exec("update PERSONS set PER_SUM_DEB = 1");
    Dialogs_.QueueAnswer(QMessageBox::No);
    EXPECT_FALSE(Actions->RecalcIncome());
    // A recalculation would put 0 or a real sum in place of the 1, so every person still having 1
    // shows that no row was touched.
    EXPECT_EQ(Count("select count(*) from PERSONS where PER_SUM_DEB = 1"),
              Count("select count(*) from PERSONS"));
}

TEST_P(PatActionsTest, LeadSpecialistsGoAfterThePeriodWithoutAppointments)
{
    // The moment is fixed and handed to ClearLeadSpecialists, so the result does not depend on the
    // day the test runs. Thirty days back from 14 December is 14 November.
    const QDateTime now(QDate(2026, 12, 14), QTime(12, 0));
    Exec("update PERSONS set PER_DOC_NO_MAIN = 11");
    // Dates a visit by its distance from the fixed moment: 40 days back is 4 November, before the
    // limit, and 10 days back is 4 December, inside it.
    const auto visit = [this, &now](int no, int perNo, int type, int daysAgo) {
        ExecSqlText(QStringLiteral("insert into VISITS (VIS_NO, VIS_PAT_NO, VIS_VTY_NO, "
                                   "VIS_DATE_PS) values (:No, :P, :T, :D)"),
                    {{QStringLiteral("No"), no},
                     {QStringLiteral("P"), perNo},
                     {QStringLiteral("T"), type},
                     {QStringLiteral("D"), now.addDays(-daysAgo)}});
    };
    visit(1, 21, 100, 40); // seen too long ago
    visit(2, 22, 100, 10); // seen recently
    visit(3, 23, 104, 5);  // a call-list entry is no appointment
    ClearLeadSpecialists(30, now);
    // toInt() turns null into 0 as well, so this accepts either form of an empty specialist.
    EXPECT_EQ(PersonValue("PER_DOC_NO_MAIN", 21).toInt(), 0);
    EXPECT_EQ(PersonValue("PER_DOC_NO_MAIN", 22).toInt(), 11);
    // The entry of 9 December lies inside the period, yet type 104 does not count, so client 23 is
    // treated as if he had no visits.
    EXPECT_EQ(PersonValue("PER_DOC_NO_MAIN", 23).toInt(), 0);

    // Without the private setting the window refuses.
    EXPECT_FALSE(Actions->ClearLeads());
    // Only the start of the message is compared. The setting is tested before anything is cleared,
    // unlike the direct call above, which takes the number of days as an argument.
    EXPECT_TRUE(Dialogs_.ShownTexts().value(0).startsWith(
        QStringLiteral("Параметр настроек <Назначать нового ведущего специалиста")));
}

TEST_P(PatActionsTest, PhotoIsClearedForTheCurrentClientOnly)
{
    // Every client gets a picture, so that client 22 keeping his proves the clearing is limited to
    // one row. The explicit length stores exactly four bytes.
    ExecSqlText(QStringLiteral("update PERSONS set PER_PIC = :Pic"),
                {{QStringLiteral("Pic"), QByteArray("\x89PNG", 4)}});
    GoToClient(23);
    Dialogs_.QueueAnswer(QMessageBox::Yes);
    EXPECT_TRUE(Actions->ClearPhotoOfCurrent());
    EXPECT_TRUE(PersonValue("PER_PIC", 23).isNull());
    EXPECT_FALSE(PersonValue("PER_PIC", 22).isNull());
}

TEST_P(PatActionsTest, CardItemOpensTheCardDialogForTheCurrentClient)
{
    GoToClient(23);
    QString pin;
    // If another dialog opened instead, the cast would give null, pin would stay empty and the
    // comparison at the end would fail.
    Runner.Queue([&pin](QDialog* d) {
        if (auto* card = qobject_cast<TPrintCardForm*>(d))
            pin = card->PinL->text();
        return 0;
    });
    Actions->PlasticItem->trigger();
    EXPECT_EQ(Runner.ShownNames(), QStringList{QStringLiteral("PrintCardForm")});
    EXPECT_EQ(pin, QStringLiteral("PIN: 23"));
}

TEST_P(PatActionsTest, ClientCardPrintAsksItsSectionsForTheCurrentClient)
{
    GoToClient(23);
    Runner.QueueResult(QDialog::Rejected); // the sections dialog closed: nothing is printed
    // Closing the sections dialog still counts as handled: the command returns true although it
    // was rejected.
    EXPECT_TRUE(Actions->PrintClientCard());
    EXPECT_EQ(Runner.ShownNames(), QStringList{QStringLiteral("KVCardQstForm")});
}

TEST_P(PatActionsTest, TemplatePrintNeedsAChosenTemplate)
{
    ClearLastRtfPrints();
    const TRtfFilePrinter previousPrinter = SetRtfFilePrinter({});
    double chosen = 0;
    // One picker serves both halves of the test because it holds chosen by reference: 0 acts as a
    // cancelled choice, and setting it to 5 later acts as a picked template.
    const TDotPicker previous = SetDotPicker([&chosen](TDotParams& p) {
        if (chosen == 0)
            return 0.0;
        p.Key = chosen;
        p.Path = QStringLiteral("/templates/Анкета.rtf");
        p.PaperCode = 11;
        p.Orientation = 1;
        return chosen;
    });
    GoToClient(22);
    EXPECT_FALSE(Actions->PrintByTemplate());
    // A picker result of 0 has to stop the command before a print job is recorded.
    EXPECT_TRUE(LastRtfPrints().isEmpty());
    chosen = 5;
    EXPECT_TRUE(Actions->PrintByTemplate());
    ASSERT_EQ(LastRtfPrints().size(), 1);
    EXPECT_EQ(LastRtfPrints()[0].FileName, QStringLiteral("/templates/Анкета.rtf"));
    EXPECT_EQ(LastRtfPrints()[0].PaperCode, 11);
    // The picker sets no number of copies, so this is the value the job gets without one.
    EXPECT_EQ(LastRtfPrints()[0].Copies, 1);
    EXPECT_EQ(LastRtfPrints()[0].Orientation, 1);
    // The context tells the template whose data to fill in: the current client, with no order.
    EXPECT_EQ(TemplateContext.PerNo, 22);
    EXPECT_EQ(TemplateContext.OrdNo, 0);
    SetDotPicker(previous);
    SetRtfFilePrinter(previousPrinter);
    ClearLastRtfPrints();
}

TEST_P(PatActionsTest, SpreadsheetExportWritesTheListUnderItsHeadings)
{
    QTemporaryDir dir;
    // The name is given without an extension. The export appends .xlsx, which is why the file is
    // read back under a longer name.
    const QString file = dir.filePath(QStringLiteral("clients"));
    Dialogs_.QueueFileName(file);
    QList<QUrl> opened;
    // Stands in for opening the finished file on the desktop and records the request, so no
    // spreadsheet program starts during the test.
    const TShellOpener previous = SetShellOpener([&](const QUrl& url) {
        opened << url;
        return true;
    });
    const bool exported = Actions->ExportExcel();
    // The opener is put back before the first fatal assertion. It refers to local variables, and
    // an early return must not leave it installed.
    SetShellOpener(previous);
    ASSERT_TRUE(exported);
    EXPECT_EQ(opened.size(), 1);
    TSheetData sheet;
    QString error;
    ASSERT_TRUE(ReadSheet(file + QStringLiteral(".xlsx"), QStringLiteral("Sheet1"), sheet, &error))
        << error.toStdString();
    // The list layout: captions on row 5, field names on row 6, a blank row, the rows from 8.
    EXPECT_EQ(sheet.Cell(5, 2), QStringLiteral("PIN"));
    EXPECT_EQ(sheet.Cell(5, 3), QStringLiteral("Организация"));
    EXPECT_EQ(sheet.Cell(6, 2), QStringLiteral("PER_NO"));
    EXPECT_TRUE(sheet.Cell(7, 1).isEmpty());
    QStringList names;
    // The rows have no stored count, so reading goes on until the first empty cell in column 1.
    for (int r = 8; !sheet.Cell(r, 1).isEmpty(); ++r)
        names << sheet.Cell(r, 1);
    EXPECT_EQ(names.size(), Keys(List()).size());
    EXPECT_TRUE(names.contains(QStringLiteral("Васильев Глеб")));
    // The first data row must be the first client of the list, so the export keeps the order on
    // screen.
    EXPECT_EQ(sheet.Cell(8, 2), QString::number(Keys(List()).value(0)));
    // Two blank rows separate the footer from the data. With five clients the rows are 8 to 12,
    // and the footer is on row 15.
    EXPECT_EQ(sheet.Cell(8 + int(names.size()) + 2, 1),
              QStringLiteral("Отчет подготовлен системой KV Karvelin"));
}

TEST_P(PatActionsTest, ListPrintShowsTickedFiltersAndDashesForTheRest)
{
    // The three updates overlap only in clients 21 and 23. Client 25 passes the sex filter alone
    // and client 22 the city filter alone, so the filters have to be combined to give the right
    // list.
    Exec("update PERSONS set PER_SEX = 'М' where PER_NO in (21, 23, 25)");
    Exec("update PERSONS set PER_SALDO_RUB = 150 where PER_NO in (21, 23)");
    Exec("update PERSONS set PER_SETT_NO = 3 where PER_NO in (21, 22, 23)");
    Form->SexBox->setCurrentText(QStringLiteral("М"));
    Form->SexCB->setChecked(true);
    Form->SaldoE->setText(QStringLiteral("100"));
    Form->SaldoModeCB->setCurrentIndex(0); // "больше, чем"
    Form->SaldoCB->setChecked(true);
    // A key filter holds the number used for the search and the caption used for the printout; the
    // report is later checked for the caption.
    Form->SetKeyFilter(QStringLiteral("SettCB"), 3, QStringLiteral("Тверь"));
    Form->InitRefreshPats();

    std::vector<QString> texts;
    QTemporaryDir dir;
    // The sink receives the finished report in place of a preview window. It checks the PDF and
    // the page orientation here, while the document is at hand, and keeps the plain text for the
    // checks below.
    const TReportSink previous = SetReportSink([&](const TReportDocument& doc) {
        const QString pdf = dir.filePath(QStringLiteral("list.pdf"));
        EXPECT_TRUE(doc.ExportPdf(pdf));
        EXPECT_GT(QFileInfo(pdf).size(), 1000);
        EXPECT_TRUE(doc.Setup().IsLandscape());
        texts.push_back(doc.ToText());
        // A picture of the preview is saved only when the environment variable names a folder.
        // Events are processed first so that the window is laid out before it is grabbed.
        if (const QByteArray shots = qgetenv("KARVELIN_SHOTS"); !shots.isEmpty()) {
            const auto preview = CreateReportPreview(doc);
            preview->resize(1200, 800);
            preview->show();
            QApplication::processEvents();
            preview->grab().save(QString::fromLocal8Bit(shots) +
                                 QStringLiteral("/groups-list-preview.png"));
        }
    });
    EXPECT_TRUE(Actions->PrintList());
    SetReportSink(previous);
    ASSERT_EQ(texts.size(), 1u);
    const QString text = texts[0];
    // Finds the first line with the label and collapses its runs of spaces, so column padding does
    // not matter. An unknown label gives an empty string, which fails the checks below.
    const auto line = [&text](const QString& label) {
        for (const QString& l : text.split(u'\n'))
            if (l.contains(label))
                return l.simplified();
        return QString();
    };
    EXPECT_TRUE(line(QStringLiteral("По полу:")).contains(QStringLiteral("По полу: М")));
    EXPECT_TRUE(line(QStringLiteral("По городу:")).contains(QStringLiteral("По городу: Тверь")));
    EXPECT_TRUE(line(QStringLiteral("По сальдо:"))
                    .contains(QStringLiteral("По сальдо: больше, чем 100 руб.")));
    // These filters were not ticked. The label must still be printed, followed by a dash, so the
    // reader sees that no limit was set.
    for (const char* off : {"По улице:", "По району:", "По стране:", "По организации:", "По ФО:",
                            "По дате:", "По регистратору:"})
        EXPECT_TRUE(
            line(QString::fromUtf8(off)).contains(QString::fromUtf8(off) + QStringLiteral(" -")))
            << off << " in " << line(QString::fromUtf8(off)).toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("USD")));
    EXPECT_TRUE(text.contains(QStringLiteral("Алексеев Андрей")));
    EXPECT_TRUE(text.contains(QStringLiteral("Васильев Глеб")));
    EXPECT_FALSE(text.contains(QStringLiteral("Дмитриев Егор"))); // saldo not above 100
    EXPECT_TRUE(text.contains(QStringLiteral("150.00")));
    EXPECT_TRUE(text.contains(QStringLiteral("Сальдо, руб.")));
}

// Right 100027 ("Клиенты / Только чтение"): every command of the list and its groups panel that
// writes is disabled, refuses when called, and its rule refuses in the data layer too.
TEST_P(PatActionsTest, ReadOnlyUserChangesNothingFromTheListOrItsGroups)
{
    // Everyone gets a photo and a lead specialist first. Otherwise clearing them would change no
    // count and would go unnoticed.
    ExecSqlText(QStringLiteral("update PERSONS set PER_PIC = :Pic, PER_DOC_NO_MAIN = 10"),
                {{QStringLiteral("Pic"), QByteArray("\x89PNG", 4)}});
    // Joins nine counts into one string to compare before and after. It notices rows added or
    // removed and values filled or emptied, but not one value replaced by another.
    const auto state = [this] {
        QStringList s;
        for (const char* sql : {"select count(*) from VISITS", "select count(*) from PERLIS",
                                "select count(*) from PERLISTS", "select count(*) from PLICNT",
                                "select count(*) from PERSONS",
                                "select count(*) from PERSONS where PER_PIC is not null",
                                "select count(*) from PERSONS where PER_DOC_NO_MAIN = 10",
                                "select count(*) from PERSONS where PER_SUM_DEB is not null",
                                "select count(*) from PERSONS where PER_RATE_PAY is not null"})
            s << QString::number(Count(sql));
        return s.join(u',');
    };
    const QString before = state();
    // The checker grants this one right and denies every other number. The window reads it in
    // ApplyRightsAndEdition, so that call has to follow.
    SetUserFunctionChecker([](int no) { return no == ClientsReadOnlyRight; });
    Form->ApplyRightsAndEdition();
    GoToClient(22);
    GoToGroup(1);
    // With a group, a selection, a project and a client on the clipboard in place, a refusal
    // cannot be put down to one of these being absent.
    SelectClients({21, 23});
    NavigatorState().ByCnt = true;
    NavigatorState().CurCntNo = 50;
    Panel->PersonClipboard = {21};

    struct TCase
    {
        const char* Name;
        std::function<bool()> Run;
    };
    // Each command is wrapped to the same signature so that one loop can demand the same refusal
    // from all. Lead specialists is telling: the message about the private setting must not
    // appear, so the right is checked before it.
    const TCase cases[] = {
        {"call list", [this] { return Actions->CallList(); }},
        {"payment coefficients", [this] { return Actions->RecalcKO(); }},
        {"income", [this] { return Actions->RecalcIncome(); }},
        {"balances", [this] { return Actions->RecalcSaldo(); }},
        {"lead specialists", [this] { return Actions->ClearLeads(); }},
        {"photo", [this] { return Actions->ClearPhotoOfCurrent(); }},
        {"new group", [this] { return Panel->NewGroup(); }},
        {"edit group", [this] { return Panel->EditGroup(); }},
        {"delete group", [this] { return Panel->DeleteGroup(); }},
        {"group into project", [this] { return Panel->IncludeInProject(); }},
        {"group out of project", [this] { return Panel->ExcludeFromProject(); }},
        {"paste group", [this] { return Panel->PasteToProject(); }},
        {"cut client", [this] { return Panel->CutClient(); }},
        {"paste client", [this] { return Panel->PasteClient(); }},
        {"include selected", [this] { return Panel->IncludeSelected(); }},
        {"exclude selected", [this] { return Panel->ExcludeSelected(); }},
        {"delete client", [this] { return Form->DeleteClient(); }},
    };
    for (const TCase& c : cases) {
        Dialogs_.Clear();
        EXPECT_FALSE(c.Run()) << c.Name;
        // No question is asked: the refusal is the only message.
        EXPECT_EQ(Dialogs_.ShownTexts(),
                  QStringList{QStringLiteral("Нет прав на изменение данных клиентов.")})
            << c.Name;
    }
    EXPECT_FALSE(Form->NewClient());
    // Covers the loop as well: neither the scale dialog, nor the group editor, nor a new client's
    // card was opened.
    EXPECT_EQ(Runner.Shown(), 0);

    // The commands are disabled where the user meets them.
    for (QAction* a : {Actions->CallItem, Actions->RecalcKOItem, Actions->IncomeItem,
                       Actions->SaldoItem, Actions->LeadsItem, Actions->PhotoItem, Panel->CutItem,
                       Panel->PasteItem, Panel->IncludeSelectedItem, Panel->ExcludeSelectedItem,
                       Panel->IncludeProjectItem, Panel->PasteProjectItem})
        EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
    for (QPushButton* w : {Actions->CallBtn, Panel->NewBtn, Panel->EditBtn, Panel->DelBtn,
                           Panel->CutBtn, Panel->PasteBtn, Form->NewBtn, Form->DelBtn})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    // Copying only fills the clipboard and writes nothing, so it stays available.
    EXPECT_TRUE(Panel->CopyBtn->isEnabled());

    // The rules refuse by themselves.
    EXPECT_THROW(AddToCallList({21}, QDate::currentDate(), 0), EDatabaseError);
    // These functions are called without the window, so disabled buttons play no part. The
    // exception has to come from the function's own check of the right.
    EXPECT_THROW(RecalcPaymentCoefficients({21}), EDatabaseError);
    EXPECT_THROW(RecalcIncomeSums(), EDatabaseError);
    EXPECT_THROW(RecalcBalances(), EDatabaseError);
    EXPECT_THROW(ClearLeadSpecialists(30, QDateTime::currentDateTime()), EDatabaseError);
    EXPECT_THROW(ClearPhoto(22), EDatabaseError);
    EXPECT_THROW(AddToGroup(2, 21), EDatabaseError);
    EXPECT_THROW(RemoveFromGroup(1, 22), EDatabaseError);
    EXPECT_THROW(DeleteClientGroup(1), EDatabaseError);
    EXPECT_THROW(AttachGroupToProject(51, QStringLiteral("П-51"), 1, QStringLiteral("x")),
                 EDatabaseError);
    EXPECT_THROW(DetachGroupFromProject(50, 2), EDatabaseError);
    // Taken after the commands and the direct calls, so a write made before a refusal would show
    // up here.
    EXPECT_EQ(state(), before);

    // The right taken away: the commands come back.
    SetUserFunctionChecker(nullptr);
    // Enabled states are not recomputed when the checker changes; this call applies the new
    // answer.
    Form->ApplyRightsAndEdition();
    EXPECT_TRUE(Actions->CallItem->isEnabled());
    EXPECT_TRUE(Panel->NewBtn->isEnabled());
}

// Parameterised tests do not run until their suite is instantiated, so this line has to stay with
// the class.
KV_INSTANTIATE_ENGINES(PatActionsTest);
