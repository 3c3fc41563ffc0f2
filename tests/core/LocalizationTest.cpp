/*
 * Checks how a window's Russian texts are stored as LOC rows, how stored translations are put back
 * on its widgets, and how numbered messages are read from MESSAGES. A sample window supplies known
 * texts: registration writes them, SQL updates add translations, and LocalizeForm is then judged
 * on fresh copies of the same window. Language, language switch, administrator flag and message
 * number flag are global state, so the fixture resets them around its tests, and a test sets them
 * before the call that reads them. The checks of type names and of Qt's own translation use no
 * database.
 */
#include "TestDb.h"
#include "TestUi.h"

#include "core/db/Query.h"
#include "core/db/QueryModel.h"
#include "core/lib/BaseLib.h"
#include "core/lib/Localization.h"
#include "core/lib/Messages.h"
#include "core/shell/FormsRegistry.h"
#include "core/shell/MainState.h"
#include "core/ui/Dialogs.h"
#include "schema/CreateDatabase.h"

#include <QAction>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QToolButton>
#include <QTranslator>
#include <QVBoxLayout>

namespace {

// A window with a named widget of each mapped type.
class TSampleForm : public QWidget
{
public:
    // The object names matter as much as the texts, because the tests look up LOC rows by them.
    // Where a widget has both a caption and a hint the two differ, so that one stored in the
    // other's column is noticed.
    TSampleForm()
    {
        setObjectName(QStringLiteral("SampleForm"));
        setWindowTitle(QStringLiteral("Образец"));
        auto* layout = new QVBoxLayout(this);
        NameL = Add<QLabel>(layout, "NameL", QStringLiteral("Имя:"));
        NameL->setToolTip(QStringLiteral("Имя клиента"));
        ActiveCB = Add<QCheckBox>(layout, "ActiveCB", QStringLiteral("Активен"));
        ManRB = Add<QRadioButton>(layout, "ManRB", QStringLiteral("Мужской"));
        FilterGB = Add<QGroupBox>(layout, "FilterGB", QString());
        FilterGB->setTitle(QStringLiteral("Фильтр"));
        FilterGB->setToolTip(QStringLiteral("Условия отбора"));
        KindRG = Add<QGroupBox>(layout, "KindRG", QString());
        KindRG->setTitle(QStringLiteral("Вид"));
        // FilterGB and KindRG are both plain QGroupBox objects. This property marks the one that
        // stands for a radio group, and LocTypeOf is expected to answer TRadioGroup for it and
        // TGroupBox for the other.
        KindRG->setProperty("LocType", QStringLiteral("TRadioGroup"));
        KindRG->setToolTip(QStringLiteral("Вид записи"));
        OkBtn = Add<QPushButton>(layout, "OkBtn", QStringLiteral("Сохранить"));
        // QToolButton has no constructor that takes a text, so Add would drop one passed here. The
        // caption is therefore set on the next line.
        FindBtn = Add<QToolButton>(layout, "FindBtn", QString());
        FindBtn->setText(QStringLiteral("Найти"));
        NoteM = Add<QPlainTextEdit>(layout, "NoteM", QString());
        NoteM->setPlainText(QStringLiteral("Примечание"));
        NoteM->setToolTip(QStringLiteral("Текст заметки"));
        Pages = Add<QTabWidget>(layout, "PageControl1", QString());
        // The page is made without a parent; addTab hands it to the tab widget, which then owns
        // it. Its caption belongs to the tab, so the translated text is later read with tabText
        // and not from the page.
        MainTS = new QWidget;
        MainTS->setObjectName(QStringLiteral("MainTS"));
        Pages->addTab(MainTS, QStringLiteral("Основное"));
        Grid = Add<QTableView>(layout, "TabG", QString());
        // No rows are needed, since only the two header titles are registered and translated. They
        // live in the model, not in the view, which is why the tests read them back through
        // headerData.
        auto* model = new QStandardItemModel(0, 2, this);
        model->setHorizontalHeaderLabels({QStringLiteral("Код"), QStringLiteral("Название")});
        Grid->setModel(model);
        // The string grid gets no columns and no texts. It still counts as a component when the
        // form is registered, with a row whose texts are empty.
        StringG = Add<QTableWidget>(layout, "StrG", QString());
        // An action is no widget and has no place in the layout. Passing the form as parent makes
        // it a child of the form, which also deletes it.
        RefreshItem = new QAction(QStringLiteral("Обновить"), this);
        RefreshItem->setObjectName(QStringLiteral("RefreshItem"));
        RefreshItem->setToolTip(QStringLiteral("Обновить список"));
    }
    // Creates a child of the form, names it and puts it at the end of the layout. The text reaches
    // the widget only if its class has a constructor taking a text and a parent; for other classes
    // it is silently ignored, so the caller passes an empty string and sets texts itself.
    template <class W> W* Add(QVBoxLayout* layout, const char* name, const QString& text)
    {
        W* w;
        // The choice is made at compile time, because the first branch would not compile for a
        // class such as QTabWidget. QLabel takes the first branch, QTableView the second.
        if constexpr (std::is_constructible_v<W, QString, QWidget*>)
            w = new W(text, this);
        else
            w = new W(this);
        w->setObjectName(QLatin1String(name));
        layout->addWidget(w);
        return w;
    }
    // These widgets are children of the form and die with it, so the pointers are never deleted
    // here and must not be used after the form is gone.
    QLabel* NameL;
    QCheckBox* ActiveCB;
    QRadioButton* ManRB;
    QGroupBox* FilterGB;
    QGroupBox* KindRG;
    QPushButton* OkBtn;
    QToolButton* FindBtn;
    QPlainTextEdit* NoteM;
    // The object names of the next few members differ from the member names: Pages is
    // PageControl1, Grid is TabG and StringG is StrG. SQL conditions must use the object names.
    QTabWidget* Pages;
    QWidget* MainTS;
    QTableView* Grid;
    QTableWidget* StringG;
    QAction* RefreshItem;
};

// Gives each test a newly created database, a logged-in administrator and message numbers switched
// off. Tests that need another state change it themselves after SetUp.
class LocalizationTest : public TMainDbTest
{
protected:
    // The base class comes first, because the schema is created in the database that Db() returns.
    // MainState is replaced as a whole, so no language chosen by an earlier test remains.
    void SetUp() override
    {
        TMainDbTest::SetUp();
        TCreateDatabaseOptions options;
        options.AdminPassword = QStringLiteral("x");
        CreateDatabase(*Db(), options);
        MainState() = TMainState();
        MainState().LoggedIn = true;
        IsAdmin = true;
        SetShowMessageNumbers(false);
    }
    // The globals outlive the fixture, so they go back to a logged-out, non-administrator state
    // before the base class ends its own part.
    void TearDown() override
    {
        MainState() = TMainState();
        IsAdmin = false;
        SetShowMessageNumbers(false);
        TMainDbTest::TearDown();
    }
    // Counts the rows stored under one window name. Rows of other windows, such as one inserted by
    // hand to provoke a clash, do not disturb the figure.
    int LocRows(const QString& form)
    {
        return SelectInt(QStringLiteral("select count(*) from LOC where LOC_FORM = :F"),
                         {{QStringLiteral("F"), form}});
    }
    // Registers a window with the confirmation already answered Yes. The scripted dialogs exist
    // only during this call, so their texts are copied to Shown for the test to inspect
    // afterwards.
    TRegisterResult Register(QWidget* w)
    {
        TScriptedDialogs dialogs;
        dialogs.QueueAnswer(QMessageBox::Yes);
        TRegisterResult r = RegisterFormTexts(w);
        Shown = dialogs.ShownTexts();
        return r;
    }
    // Texts of the dialogs shown by the latest Register call; each call replaces them.
    QStringList Shown;
};

// Covers the widget classes of the sample form plus the fallback: the tab widget has no type of
// its own and comes out as TComponent, while its page is a TTabSheet.
TEST(LocTypeTest, EachQtClassStandsForItsComponentType)
{
    TSampleForm f;
    const std::vector<std::pair<QObject*, const char*>> cases = {
        {f.NameL, "TLabel"},         {f.ActiveCB, "TCheckBox"},  {f.ManRB, "TRadioButton"},
        {f.FilterGB, "TGroupBox"},   {f.KindRG, "TRadioGroup"},  {f.OkBtn, "TBitBtn"},
        {f.FindBtn, "TSpeedButton"}, {f.NoteM, "TMemo"},         {f.MainTS, "TTabSheet"},
        {f.Grid, "TDBGrid"},         {f.StringG, "TStringGrid"}, {f.RefreshItem, "TMenuItem"},
        {f.Pages, "TComponent"},
    };
    // The object name is printed on failure, since the type alone would not tell which of the two
    // group boxes went wrong.
    for (const auto& [object, type] : cases)
        EXPECT_EQ(LocTypeOf(object), QLatin1String(type)) << object->objectName().toStdString();
}

// Checks texts that come from Qt itself and not from LOC. The returned translator belongs to the
// caller, which deletes it at the end so that other tests see Qt untranslated.
TEST(QtTranslationTest, QtsOwnButtonsAndDialogsSpeakRussian)
{
    QTranslator* translator = InstallQtTranslation();
    ASSERT_NE(translator, nullptr) << "Qt's Russian translation is not installed";
    QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    // Qt puts an ampersand into button texts to mark the shortcut letter. It is removed so that
    // the comparison does not depend on where the translation places it.
    EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text().remove(u'&'),
              QStringLiteral("Отмена"));
    QFileDialog files(nullptr, QString(), QDir::tempPath());
    // Without this option the platform's own file dialog may be used, and then there would be no
    // Qt labels to search.
    files.setOption(QFileDialog::DontUseNativeDialog);
    QStringList labels;
    for (const QLabel* l : files.findChildren<QLabel*>())
        labels << l->text();
    // Looks for the English original and not for a certain Russian wording, so the check holds
    // however Qt phrases the label. A failure prints all labels found.
    EXPECT_FALSE(labels.contains(QStringLiteral("Look in:"))) << labels.join(u'|').toStdString();
    // The kind of a folder's entry, which Qt's translation lacks.
    EXPECT_EQ(QCoreApplication::translate("QAbstractFileIconProvider", "Folder"),
              QStringLiteral("Папка"));
    delete translator; // taken out of the application with the texts it completes
    // With the translator gone, translate returns its source text again, which shows that deleting
    // it leaves nothing installed.
    EXPECT_EQ(QCoreApplication::translate("QAbstractFileIconProvider", "Folder"),
              QStringLiteral("Folder"));
}

// Follows the texts through the whole path: register, register again, add translations by SQL,
// then localize new windows under several language settings.
TEST_P(LocalizationTest, RegisterStoresRussianTextsOnceAndTranslationAppliesThem)
{
    TSampleForm form;
    const TRegisterResult first = Register(&form);
    ASSERT_TRUE(first.Done) << first.Error.toStdString();
    // Caption row, eleven components (the string grid without texts), two grid columns; the
    // tab widget itself has no row.
    EXPECT_EQ(first.Inserted, 14);
    EXPECT_EQ(LocRows(QStringLiteral("SampleForm")), 14);
    // Reads one column of a component's row. A row for a whole component carries index 1000, while
    // grid columns carry their own position. The column name is put into the SQL text because an
    // identifier cannot be bound; the component name is a parameter.
    const auto rus = [](const QString& name, const char* column) {
        return SelectStr(QStringLiteral("select %1 from LOC where LOC_FORM = 'SampleForm' and "
                                        "LOC_NAME = :N and LOC_INDEX = 1000")
                             .arg(QLatin1String(column)),
                         {{QStringLiteral("N"), name}});
    };
    // A radio group, a group box and a memo keep caption and hint apart.
    EXPECT_EQ(rus(QStringLiteral("KindRG"), "LOC_CAPT_RUS"), QStringLiteral("Вид"));
    EXPECT_EQ(rus(QStringLiteral("KindRG"), "LOC_HINT_RUS"), QStringLiteral("Вид записи"));
    EXPECT_EQ(rus(QStringLiteral("KindRG"), "LOC_TYPE"), QStringLiteral("TRadioGroup"));
    EXPECT_EQ(rus(QStringLiteral("FilterGB"), "LOC_HINT_RUS"), QStringLiteral("Условия отбора"));
    EXPECT_EQ(rus(QStringLiteral("NoteM"), "LOC_CAPT_RUS"), QStringLiteral("Примечание"));
    EXPECT_EQ(rus(QStringLiteral("NoteM"), "LOC_HINT_RUS"), QStringLiteral("Текст заметки"));
    // Grid columns count from 0, so index 1 is the second title. Both rows of the grid share the
    // name TabG and differ only in the index.
    EXPECT_EQ(SelectStr(QStringLiteral("select LOC_CAPT_RUS from LOC where LOC_NAME = 'TabG' "
                                       "and LOC_INDEX = 1")),
              QStringLiteral("Название"));

    // Registering again adds nothing.
    const TRegisterResult second = Register(&form);
    // Done stays true when every row already exists: having nothing to insert counts as success,
    // not as failure.
    EXPECT_TRUE(second.Done);
    EXPECT_EQ(second.Inserted, 0);
    EXPECT_EQ(LocRows(QStringLiteral("SampleForm")), 14);

    // English translations; a control without one (the button) keeps its own text.
    ExecSqlText(QStringLiteral("update LOC set LOC_CAPT_ENG = 'Name:', LOC_HINT_ENG = 'Client' "
                               "where LOC_NAME = 'NameL'"));
    // The window's own title is kept in a row named Caption and not under the window's object
    // name.
    ExecSqlText(
        QStringLiteral("update LOC set LOC_CAPT_ENG = 'Sample' where LOC_NAME = 'Caption'"));
    ExecSqlText(QStringLiteral("update LOC set LOC_CAPT_ENG = 'Title' where LOC_NAME = 'TabG' and "
                               "LOC_INDEX = 1"));
    ExecSqlText(QStringLiteral("update LOC set LOC_CAPT_ENG = 'Main' where LOC_NAME = 'MainTS'"));
    ExecSqlText(QStringLiteral("update LOC set LOC_CAPT_ENG = 'Refresh' where LOC_NAME = "
                               "'RefreshItem'"));
    // The button is translated into German only. The cases below can thus show both a missing
    // English text and a missing text for everything else in German.
    ExecSqlText(
        QStringLiteral("update LOC set LOC_CAPT_GER = 'Speichern' where LOC_NAME = 'OkBtn'"));

    // One language setting and the texts expected under it: window title, label, button and second
    // grid column.
    struct TCase
    {
        const char* Lang;
        const char* Switch;
        const char* Title;
        const char* Label;
        const char* Button;
        const char* Column;
    };
    // The first row has English chosen but the switch off, so the Russian texts stay. The third
    // finds only the button's German text, giving \"Speichern\" beside an untouched \"Имя:\".
    // Russian and an empty language leave the window as it was built.
    const TCase cases[] = {
        {"English", "No", "Образец", "Имя:", "Сохранить", "Название"},
        {"English", "Yes", "Sample", "Name:", "Сохранить", "Title"},
        {"German", "Yes", "Образец", "Имя:", "Speichern", "Название"},
        {"Russian", "Yes", "Образец", "Имя:", "Сохранить", "Название"},
        {"", "Yes", "Образец", "Имя:", "Сохранить", "Название"},
    };
    for (const TCase& c : cases) {
        MainState().Lang = QLatin1String(c.Lang);
        MainState().LangOn = QLatin1String(c.Switch);
        // A new window for each case, because a text translated in one pass would otherwise still
        // be there in the next. The language is set before LocalizeForm, which reads it.
        TSampleForm w;
        LocalizeForm(&w);
        SCOPED_TRACE(std::string(c.Lang) + "/" + c.Switch);
        EXPECT_EQ(w.windowTitle(), QString::fromUtf8(c.Title));
        EXPECT_EQ(w.NameL->text(), QString::fromUtf8(c.Label));
        EXPECT_EQ(w.OkBtn->text(), QString::fromUtf8(c.Button));
        EXPECT_EQ(w.Grid->model()->headerData(1, Qt::Horizontal).toString(),
                  QString::fromUtf8(c.Column));
    }
    MainState().Lang = QStringLiteral("English");
    MainState().LangOn = QStringLiteral("Yes");
    TSampleForm w;
    LocalizeForm(&w);
    // Hints, tab captions and actions are not covered by the table above, so one more English
    // window checks them.
    EXPECT_EQ(w.NameL->toolTip(), QStringLiteral("Client"));
    EXPECT_EQ(w.Pages->tabText(0), QStringLiteral("Main"));
    EXPECT_EQ(w.RefreshItem->text(), QStringLiteral("Refresh"));
}

// The grid here shows a query, whose titles come from TQueryModel and not from a standard item
// model. Index 1 in the inserted row means the second selected field, UNIT_NAME.
TEST_P(LocalizationTest, TranslatesTheColumnTitlesOfAQueryGrid)
{
    ExecSqlText(QStringLiteral("insert into LOC (LOC_NO, LOC_FORM, LOC_INDEX, LOC_TYPE, LOC_NAME, "
                               "LOC_CAPT_ENG) values (1, 'GridForm', 1, 'TDBGrid', 'UnitsG', "
                               "'Unit')"));
    MainState().Lang = QStringLiteral("English");
    MainState().LangOn = QStringLiteral("Yes");
    QWidget w;
    w.setObjectName(QStringLiteral("GridForm"));
    TQuery q(Db());
    q.SetSql(QStringLiteral("select UNIT_NO, UNIT_NAME from UNITS"));
    q.Open();
    auto* grid = new QTableView(&w);
    grid->setObjectName(QStringLiteral("UnitsG"));
    auto* model = new TQueryModel(&q, &w);
    // The model is attached to the grid before LocalizeForm runs, since the title is expected to
    // arrive in the model through its view.
    model->AttachView(grid);
    LocalizeForm(&w);
    EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Unit"));
}

// A component that does not fit is left out as a whole, not cut short, and the rest of the window
// is still registered. Its name is returned in Skipped and also shown to the user.
TEST_P(LocalizationTest, TooLongNamesAndTextsAreSkippedAndReported)
{
    TSampleForm form;
    form.NameL->setText(QString(128, u'я')); // the column holds 127 at most here
    auto* longName = new QLabel(QStringLiteral("x"), &form);
    longName->setObjectName(QStringLiteral("AVeryLongComponentNameOver24"));
    const TRegisterResult r = Register(&form);
    ASSERT_TRUE(r.Done);
    EXPECT_TRUE(r.Skipped.contains(QStringLiteral("NameL")));
    EXPECT_TRUE(r.Skipped.contains(QStringLiteral("AVeryLongComponentNameOver24")));
    // The usual 14 rows less the one of NameL. The extra label with its 28-character name never
    // had a row to lose.
    EXPECT_EQ(LocRows(QStringLiteral("SampleForm")), 13);
    EXPECT_TRUE(Shown.join(u'\n').contains(QStringLiteral("AVeryLongComponentNameOver24")));

    // A window name longer than LOC_FORM stores nothing.
    QWidget wide;
    wide.setObjectName(QStringLiteral("AWindowNameFarTooLongForLoc"));
    // Unlike an overlong component, an overlong window name makes the whole registration fail, as
    // each of its rows would need that name.
    const TRegisterResult w = Register(&wide);
    EXPECT_FALSE(w.Done);
    EXPECT_EQ(LocRows(QStringLiteral("AWindowNameFarTooLongForLoc")), 0);
}

// Forces a key clash in the middle of a registration to show that it is all or nothing. If the
// next sequence value is 1, keys 1 and 2 go in and the third row meets the key 3 inserted
// beforehand.
TEST_P(LocalizationTest, AFailedRegistrationStoresNothing)
{
    TSampleForm form;
    // The sequence gives a key that is taken: the third insert fails.
    ExecSqlText(QStringLiteral("insert into LOC (LOC_NO, LOC_FORM, LOC_NAME) values (:N, 'Other', "
                               "'X')"),
                {{QStringLiteral("N"), Db()->PeekSequenceValue(QStringLiteral("LOC_NO_SEQ")) + 2}});
    const TRegisterResult r = Register(&form);
    EXPECT_FALSE(r.Done);
    EXPECT_FALSE(r.Error.isEmpty());
    // The two rows written before the clash must be gone too. The row that caused it belongs to
    // the window Other and is not counted.
    EXPECT_EQ(LocRows(QStringLiteral("SampleForm")), 0);
    // The failed call has to end its own transaction, or later statements would run inside it.
    EXPECT_FALSE(Db()->InTransaction());
}

TEST_P(LocalizationTest, OnlyTheAdministratorRegisters)
{
    // SetUp made the user an administrator, so the right is taken away before anything is tried.
    IsAdmin = false;
    TSampleForm form;
    TScriptedDialogs dialogs; // no answer queued: no question may be asked
    const TRegisterResult r = RegisterFormTexts(&form);
    EXPECT_FALSE(r.Done);
    EXPECT_EQ(LocRows(QStringLiteral("SampleForm")), 0);
    // The key word typed in the window does not register either.
    form.show();
    form.OkBtn->setFocus();
    TypeText(form.OkBtn, QStringLiteral("=zorq"));
    EXPECT_EQ(LocRows(QStringLiteral("SampleForm")), 0);
}

// Reaches the registration through the keyboard instead of a direct call. The result must be the
// same 14 rows, after a question that ends with the window's name.
TEST_P(LocalizationTest, TheKeyWordRegistersTheWindowForTheAdministrator)
{
    TSampleForm form;
    LocalizeForm(&form);
    form.show();
    QApplication::setActiveWindow(&form);
    form.OkBtn->setFocus();
    TScriptedDialogs dialogs;
    // The answer is queued before typing, because the question comes up while TypeText is still
    // running.
    dialogs.QueueAnswer(QMessageBox::Yes);
    // Keys go to the widget that really has the focus. Where the platform has given it to none,
    // the button receives them directly.
    TypeText(QApplication::focusWidget() ? QApplication::focusWidget() : form.OkBtn,
             QStringLiteral("=zorq"));
    EXPECT_EQ(LocRows(QStringLiteral("SampleForm")), 14);
    // Stops here if no dialog appeared, since first() must not be called on an empty list.
    ASSERT_FALSE(dialogs.ShownTexts().isEmpty());
    EXPECT_TRUE(dialogs.ShownTexts().first().endsWith(QStringLiteral("SampleForm ?")));
}

// Separates three situations: a text that exists, a text that is missing and yields only its
// number, and a text that is empty on purpose and yields nothing.
TEST_P(LocalizationTest, GetMesReadsTheLanguageColumnAndMarksOnlyNumbersWithoutText)
{
    ExecSqlText(QStringLiteral("insert into MESSAGES (MES_NO, MES_RUS, MES_ENG) values "
                               "(5001, 'Привет', 'Hello')"));
    ExecSqlText(QStringLiteral("insert into MESSAGES (MES_NO, MES_RUS) values (5002, 'Только')"));
    // A row whose text is empty: the tail after a count, empty on purpose.
    ExecSqlText(QStringLiteral("insert into MESSAGES (MES_NO, MES_RUS) values (5004, '')"));
    // One call of GetMes: the language, its switch, whether numbers are shown, the message and the
    // exact result, including the blank before \"Mes\".
    struct TCase
    {
        const char* Lang;
        const char* Switch;
        bool Numbers;
        int No;
        const char* Text;
    };
    // Message 5001 gives \"Hello\" in English, \"Привет\" with the switch off, and only its number
    // in German, with no fall back to Russian. With numbers shown the mark is appended to the
    // text, so an empty text leaves just the mark.
    const TCase cases[] = {
        {"English", "Yes", false, 5001, "Hello"},
        {"English", "No", false, 5001, "Привет"},
        {"German", "Yes", false, 5001, " Mes(5001)"}, // no German text: not translated yet
        {"English", "Yes", false, 5002, " Mes(5002)"},
        {"Russian", "Yes", false, 9999, " Mes(9999)"}, // no text at all
        {"Russian", "Yes", true, 5001, "Привет Mes(5001)"},
        {"Russian", "Yes", false, 101, "Пользователь: "}, // the program's own text
        {"Russian", "Yes", false, 5003, ""},              // the program's own, empty on purpose
        {"Russian", "Yes", true, 5003, " Mes(5003)"},
        {"Russian", "Yes", false, 5004, ""},
        {"Russian", "Yes", true, 5004, " Mes(5004)"},
    };
    // Number 5003 has no row in the table, so its empty text can come only from this list. It has
    // to be added before the loop reads it.
    AddBuiltInMessages({{5003, ""}});
    for (const TCase& c : cases) {
        MainState().Lang = QLatin1String(c.Lang);
        MainState().LangOn = QLatin1String(c.Switch);
        SetShowMessageNumbers(c.Numbers);
        EXPECT_EQ(GetMes(c.No), QString::fromUtf8(c.Text)) << c.Lang << c.Switch << c.No;
    }
    // Nothing is kept between calls: a text changed in the table (by the message editor here,
    // or on another workstation) is what the next call reads.
    SetShowMessageNumbers(false);
    // The loop ends with Russian set, so English is chosen again for the reads before and after
    // the update.
    MainState().Lang = QStringLiteral("English");
    MainState().LangOn = QStringLiteral("Yes");
    EXPECT_EQ(GetMes(5001), QStringLiteral("Hello"));
    ExecSqlText(QStringLiteral("update MESSAGES set MES_ENG = 'Hi' where MES_NO = 5001"));
    EXPECT_EQ(GetMes(5001), QStringLiteral("Hi"));

    // A stored word is read in Russian whatever the language, never marked with its number.
    SetShowMessageNumbers(true);
    // English is still switched on here and numbers are shown, yet neither has an effect. An
    // unknown number gives an empty string instead of a mark.
    EXPECT_EQ(GetMesRus(5001), QStringLiteral("Привет"));
    EXPECT_EQ(GetMesRus(9999), QString());
    SetShowMessageNumbers(false);

    // The stock overview's title in the forms registry is message 1558, its own words when the
    // table has no text.
    MainState().LangOn = QStringLiteral("No");
    EXPECT_EQ(FormsRegistry().Title(34), QStringLiteral("Общий учет материалов"));
    ExecSqlText(QStringLiteral("insert into MESSAGES (MES_NO, MES_RUS) values (1558, 'Склад')"));
    // The same entry was read just before the insert, so the title must be looked up at each call
    // and not fixed when the registry is built.
    EXPECT_EQ(FormsRegistry().Title(34), QStringLiteral("Склад"));
}

// The TEST_P bodies run only through this instantiation; the plain TEST cases above do not depend
// on it.
KV_INSTANTIATE_ENGINES(LocalizationTest);

} // namespace
