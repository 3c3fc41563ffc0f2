/*
 * Drives the parameters window without a user: the tests call its handlers, emit the signals of
 * its grids, and then read the models, the captions and the stored rows. Scripted dialogs are
 * created before the window, so its messages and questions do not wait for anyone. Some tests
 * replace state shared by the whole process, such as the shell opener, the exchange hooks or the
 * administrator flag, and put it back before they end, because later tests start from the
 * defaults.
 */
#include "PdfWait.h"
#include "RecordsFixture.h"

#include "core/db/Query.h"
#include "core/lib/Lib.h"
#include "core/lib/Paths.h"
#include "core/lib/SheetReader.h"
#include "core/lib/UdiData.h"
#include "core/report/PrintLib.h"
#include "core/shell/MainState.h"
#include "core/shell/PreData.h"
#include "core/ui/GridColumns.h"
#include "records/forms/ParsForm.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QUrl>
#include <QWheelEvent>

// Gives each test its own data module over the fixture's database and registers it for the window
// to use. The window is created inside the test, after this set-up.
class ParsFormTest : public TRecordsTest
{
protected:
    void SetUp() override
    {
        TRecordsTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(CreateTables(
            {"EREPAR", "ORDPAS", "NOTES", "PLITYPES", "PREFERENCES", "DIVISIONS", "TABLESS"}));
        // The navigator's state does not belong to the fixture, so it is set to a known value
        // before each test.
        NavigatorState().ByDiv = false;
        Udi = std::make_unique<TUdiDM>(Db(), nullptr);
        SetUdiDM(Udi.get());
    }
    void TearDown() override
    {
        // The registered pointer is cleared before the module is destroyed, so nobody can reach a
        // freed object. The module goes before the base class tears down the database it was built
        // on.
        SetUdiDM(nullptr);
        Udi.reset();
        TRecordsTest::TearDown();
    }
    // Owns the module; SetUdiDM gets only the raw pointer.
    std::unique_ptr<TUdiDM> Udi;
};

TEST_P(ParsFormTest, ListsFollowTheCurrentFormAndParameter)
{
    TScriptedDialogs dialogs;
    TParsForm f;
    EXPECT_EQ(f.PliG->model()->rowCount(), 3);
    // The first form is current: its two parameters, the first one's three values.
    EXPECT_EQ(f.CurrentPliNo(), 1);
    EXPECT_EQ(f.PasG->model()->rowCount(), 2);
    EXPECT_EQ(f.PrvG->model()->rowCount(), 3);
    // With the filter by form switched off the list shows all three parameters, including the one
    // that is not in the current form.
    f.ByFormB->setChecked(false);
    EXPECT_EQ(f.PasG->model()->rowCount(), 3);

    // Moving a value: nothing taken first, then the taken one goes to the current parameter.
    f.PutValueClick();
    EXPECT_EQ(dialogs.Shown().back().Text, QStringLiteral("Параметр для переноса не выделен"));
    // Taking a value only remembers its key in MovedValueNo. The row in PARVALS changes when the
    // value is put.
    f.TakeValueClick();
    const double taken = f.MovedValueNo;
    EXPECT_NE(taken, 0);
    // The third row exists only because the filter is off. The target key is read after this move,
    // since it follows the current row.
    f.PasG->setCurrentIndex(f.PasG->model()->index(2, 1));
    const double target = f.CurrentPasNo();
    f.PutValueClick();
    // The remembered key is back to 0 after the move, so another put would again find nothing
    // taken.
    EXPECT_EQ(f.MovedValueNo, 0);
    EXPECT_EQ(Count("select count(*) from PARVALS where PRV_NO = :P and PRV_PAR_NO = :T",
                    {{QStringLiteral("P"), taken}, {QStringLiteral("T"), target}}),
              1);

    // The package exchange says it is not there without the exchange module.
    f.DumpPliItemClick();
    EXPECT_TRUE(dialogs.Shown().back().Text.contains(QStringLiteral("недоступен")));
}

// The form's package is offered in the export folder of the general settings; a folder of a
// Windows workstation stored by an older database gives way to the data folder's exchange
// folder, and the stored value stays.
TEST_P(ParsFormTest, PackageDialogOpensInAFolderThatExistsHere)
{
    struct TFolderDialogs : TScriptedDialogs
    {
        QStringList Offered;
        // Records the offered path and returns an empty name, which is how a file dialog reports a
        // cancel, so no package is written.
        QString SaveFileName(const QString&, const QString& offer, const QString&) override
        {
            Offered << offer;
            return {};
        }
    };
    ASSERT_NO_FATAL_FAILURE(CreateTables({"OPTIONS"}));
    QTemporaryDir own;
    const QString data = UserDataFolder();
    TParsExchangeHooks hooks;
    // With a hook in place the command goes as far as the file dialog; without one it only reports
    // that the exchange is not available.
    hooks.ExportParList = [](double, const QString&) { return true; };
    SetParsExchangeHooks(hooks);
    // Each pair holds the stored folder and the one expected in the dialog. A Windows path and an
    // empty setting both lead to the exchange folder under the data folder, while a folder that
    // exists here is used as stored.
    for (const auto& [stored, folder] :
         {std::pair{QStringLiteral("C:\\Karvelin\\Exp\\"), data + QStringLiteral("/_Обмены")},
          std::pair{QString(), data + QStringLiteral("/_Обмены")},
          std::pair{own.path(), own.path()}}) {
        SCOPED_TRACE(stored.toStdString());
        Exec("delete from PREFERENCES");
        // An empty setting is bound as null rather than as an empty string.
        Exec("insert into PREFERENCES (PRE_NO, PRE_EXP_DIR) values (100, :D)",
             {{QStringLiteral("D"), stored.isEmpty() ? QVariant() : QVariant(stored)}});
        TPreDM pre(Db());
        SetPreDM(&pre);
        TFolderDialogs dialogs;
        {
            // The inner block destroys the window before the settings module is unregistered and
            // goes out of scope.
            TParsForm f;
            f.DumpPliItemClick();
        }
        SetPreDM(nullptr);
        ASSERT_EQ(dialogs.Offered.size(), 1);
        const QFileInfo offer(dialogs.Offered.first());
        // The offered name starts with the key of the current form, which is 1 when the window
        // opens.
        EXPECT_EQ(offer.fileName(), QStringLiteral("1_PLI.pkg"));
        EXPECT_EQ(offer.absolutePath(), folder);
        EXPECT_TRUE(QFileInfo(folder).isDir());
        EXPECT_EQ(Str("select PRE_EXP_DIR from PREFERENCES"), stored);
    }
    // The hooks outlive the test. Left in place, they would break the check elsewhere in this
    // suite that the exchange is unavailable.
    SetParsExchangeHooks({});
}

// The lists open at their first column, with the current cell in it, also after another form
// becomes current: the parameter's number and name are in sight, not the columns right of them.
TEST_P(ParsFormTest, ListsOpenAtTheirFirstColumn)
{
    TScriptedDialogs dialogs;
    TParsForm f;
    // The window gets a real layout and real scroll bars but does not appear on the screen. The
    // fixed size below keeps the widths comparable between runs.
    f.setAttribute(Qt::WA_DontShowOnScreen);
    f.resize(1366, 700);
    f.show();
    QApplication::processEvents();
    for (int form = 0; form < 2; ++form) {
        SCOPED_TRACE(form);
        // Columns can be moved, so the leftmost one is looked up through the header; it need not
        // be column 0 of the model.
        f.PliG->setCurrentIndex(
            f.PliG->model()->index(form, f.PliG->horizontalHeader()->logicalIndex(0)));
        QApplication::processEvents();
        for (QTableView* grid : {f.PliG, f.PasG, f.PrvG}) {
            SCOPED_TRACE(grid->objectName().toStdString());
            EXPECT_EQ(grid->horizontalScrollBar()->value(), 0);
            const int first = grid->horizontalHeader()->logicalIndex(0);
            // A list without rows has no current cell, and then only its scroll position is
            // checked.
            if (grid->currentIndex().isValid()) {
                EXPECT_EQ(grid->currentIndex().column(), first);
            }
        }
    }
    // The forms' list is narrow: its code and key take what their values need, the name the rest.
    const QAbstractItemModel* forms = f.PliG->model();
    for (int c = 0; c < forms->columnCount(); ++c) {
        // A hidden column has the width 0 and would fail the comparison with its content.
        if (f.PliG->isColumnHidden(c))
            continue;
        SCOPED_TRACE(forms->headerData(c, Qt::Horizontal).toString().toStdString());
        EXPECT_GE(f.PliG->columnWidth(c), GridColumnContentWidth(f.PliG, c));
    }
}

TEST_P(ParsFormTest, ParametersGoToExcelFromRowFive)
{
    TScriptedDialogs dialogs;
    QTemporaryDir dir;
    QList<QUrl> opened;
    // Catches the request to open the finished workbook, so no outside program starts. The lambda
    // refers to a local list, so the previous opener has to be restored before the test ends.
    const TShellOpener previous = SetShellOpener([&](const QUrl& url) {
        opened << url;
        return true;
    });
    TParsForm f;
    const QString file = dir.filePath(QStringLiteral("pars.xlsx"));
    EXPECT_TRUE(f.ExportParametersToExcel(file));
    SetShellOpener(previous);
    EXPECT_EQ(opened.size(), 1);
    TSheetData data;
    ASSERT_TRUE(ReadSheet(file, QStringLiteral("Sheet1"), data));
    // Cells are counted from 1. The captions stand in row 5, the field names in row 6, and the
    // first parameter in row 8.
    EXPECT_EQ(data.Cell(5, 1), QStringLiteral("N"));
    QStringList names;
    for (int c = 1; c <= data.ColumnCount(); ++c)
        names << data.Cell(6, c);
    // The list counts from 0 and the sheet from 1, hence the added one. A missing field gives -1 +
    // 1 = 0, which the next check catches before the column is used.
    const int name = int(names.indexOf(QStringLiteral("PAS_NAME"))) + 1;
    ASSERT_GT(name, 0);
    EXPECT_EQ(data.Cell(8, name), QStringLiteral("Жалобы"));
    EXPECT_EQ(data.Cell(9, name), QStringLiteral("Заключение"));
}

TEST_P(ParsFormTest, CaptionsCountOrdersToggleAndTheUnguardedDeletionIsTheAdministrators)
{
    TScriptedDialogs dialogs;
    TParsForm f;
    EXPECT_EQ(f.PliGroup->title(), QStringLiteral("Формы и справочники - 3"));
    EXPECT_EQ(f.PasGroup->title(), QStringLiteral("Параметры - 2"));
    // The parameters' columns in the window's order, the type shown as its letter.
    const QHeaderView* header = f.PasG->horizontalHeader();
    // Asks for the third column as displayed, whatever its place in the model.
    const int typeColumn = header->logicalIndex(2);
    EXPECT_EQ(f.PasG->model()->headerData(typeColumn, Qt::Horizontal).toString(),
              QStringLiteral("Тип"));
    // The delegate turns the type number into a letter for display only: 1 is shown as "С".
    EXPECT_EQ(qobject_cast<QStyledItemDelegate*>(f.PasG->itemDelegateForColumn(typeColumn))
                  ->displayText(1, QLocale()),
              QStringLiteral("С"));

    // A title click orders the forms by that column (the shared toggle starts descending), a
    // second one turns the direction.
    int name = -1;
    for (int c = 0; c < f.PliG->model()->columnCount(); ++c)
        if (f.PliG->model()->headerData(c, Qt::Horizontal).toString() ==
            QStringLiteral("Наименование"))
            name = c;
    ASSERT_GE(name, 0);
    // Emitting the header's signal stands in for the mouse click. Descending order puts "Осмотр
    // 100%" first, and the second click brings "Анамнез" to the top.
    f.PliG->horizontalHeader()->sectionClicked(name);
    EXPECT_EQ(f.PliG->model()->index(0, name).data().toString(), QStringLiteral("Осмотр 100%"));
    f.PliG->horizontalHeader()->sectionClicked(name);
    EXPECT_EQ(f.PliG->model()->index(0, name).data().toString(), QStringLiteral("Анамнез"));

    // The deletion without the guard: only the administrator has the command.
    const bool admin = IsAdmin;
    IsAdmin = false;
    f.show();
    EXPECT_FALSE(f.PasDelAllBtn->isEnabled());
    EXPECT_FALSE(f.PasDelAllItem->isEnabled());
    // A direct call gets past the disabled button, so the handler has to check the right itself.
    // All three parameters must still be there.
    f.PasDelAllItemClick();
    EXPECT_EQ(Count("select count(*) from PARAMETERS"), 3);
    f.hide();
    // The flag changes while the window is hidden, and showing it again is what brings the button
    // up to date.
    IsAdmin = true;
    f.show();
    EXPECT_TRUE(f.PasDelAllBtn->isEnabled());
    IsAdmin = admin;
}

TEST_P(ParsFormTest, DoubleClickOpensTheChosenDialogAndAPdfShowsItsText)
{
    TScriptedDialogs dialogs;
    TScriptedModalRunner runner;
    TParsForm f;
    const QModelIndex row = f.PasG->model()->index(0, 1);
    // The answer must be queued before the double click, because the modal dialog runs inside that
    // call.
    runner.QueueResult(QDialog::Rejected);
    f.PasG->doubleClicked(row);
    f.DblSetupRB->setChecked(true);
    runner.QueueResult(QDialog::Rejected);
    f.PasG->doubleClicked(row);
    ASSERT_EQ(runner.ShownNames().size(), 2);
    // The wheel moves the current row, down and back up.
    const double first = f.CurrentPasNo();
    // One wheel notch is 120 units. The order matters: -120 moves to the next row, and 120 then
    // has to return to the first parameter.
    for (const int delta : {-120, 120}) {
        QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        // The event goes to the viewport, because that is the widget of a grid that receives the
        // wheel.
        QApplication::sendEvent(f.PasG->viewport(), &wheel);
        EXPECT_EQ(f.CurrentPasNo() != first, delta < 0);
    }
    EXPECT_EQ(runner.ShownNames()[0], QStringLiteral("PasForm"));
    EXPECT_EQ(runner.ShownNames()[1], QStringLiteral("PilForm"));

    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("result.pdf"));
    {
        // The block ends the painter first and then the writer, which completes the file before it
        // is opened below.
        QPdfWriter writer(pdf);
        QPainter painter(&writer);
        painter.drawText(QPointF(100, 200), QStringLiteral("Hemoglobin 140"));
    }
    ASSERT_TRUE(f.OpenPdfClick(pdf));
    // OpenPdfClick returns before the text is there, so the test waits until the text box is
    // filled.
    WaitPdfHelper([&] { return !f.PdfTextM->toPlainText().isEmpty(); });
    EXPECT_TRUE(f.PdfTextM->toPlainText().contains(QStringLiteral("Hemoglobin 140")))
        << f.PdfTextM->toPlainText().toStdString();
    EXPECT_FALSE(f.OpenPdfClick(dir.filePath(QStringLiteral("none.pdf"))));
}

// Creates the runs of the parameterized tests above; without it none of them would be executed.
KV_INSTANTIATE_ENGINES(ParsFormTest);
