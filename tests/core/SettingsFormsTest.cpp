// The settings editors headless on a new database: the general settings (TPreForm), the private
// settings (TOptForm) and the correspondent base (TBasForm) through the settings module's edit of
// either row, answered by the scripted modal runner and dialogs service.
#include "TestDb.h"
#include "TestUi.h"
#include "core/db/Query.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseLib.h"
#include "core/lib/LibPickers.h"
#include "core/lib/UdiData.h"
#include "core/shell/BasForm.h"
#include "core/shell/DivSel.h"
#include "core/shell/MainState.h"
#include "core/shell/OptForm.h"
#include "core/shell/PreData.h"
#include "core/shell/PreForm.h"
#include "core/shell/SettingsWidgets.h"
#include "core/shell/UserRights.h"
#include "core/ui/Dialogs.h"
#include "core/ui/ModalRunner.h"
#include "schema/CreateDatabase.h"

#include <QBuffer>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QTreeWidget>

#include <set>

namespace {

// Finds a child control by object name and class together, so a mismatch in either gives null.
// EXPECT_NE records that but still returns the pointer, and the callers use it at once, so the
// name and the type passed must be those of the form.
template <typename T> T* Find(QWidget* form, const char* name)
{
    T* w = form->findChild<T*>(QLatin1String(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

// Chooses the item whose data is `value`, as a user would (the binder sees "activated").
void Choose(QComboBox* combo, const QVariant& value)
{
    const int index = combo->findData(value);
    // ASSERT leaves only this helper. The calling test goes on with the combo box as it was.
    ASSERT_GE(index, 0) << value.toString().toStdString();
    combo->setCurrentIndex(index);
    // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so it has to
    // be emitted here.
    Q_EMIT combo->activated(index);
}

void ChooseText(QComboBox* combo, const QString& text)
{
    // By default findText wants an exact match, capitals included, so the text must be the item's
    // full caption.
    const int index = combo->findText(text);
    ASSERT_GE(index, 0) << text.toStdString();
    combo->setCurrentIndex(index);
    Q_EMIT combo->activated(index);
}

void Type(QLineEdit* edit, const QString& text)
{
    // Empties the field first, so that the typed text replaces the old value instead of being
    // added to it.
    edit->clear();
    edit->setFocus();
    TypeText(edit, text);
}

// Opens the editors through the settings module on a new database and lets a queued script work on
// them. EditPre and EditOpt queue the script and then call the module, which runs it while the
// editor is open. Whatever the script opens in its turn must be queued before the click that opens
// it. PreValue and OptValue then read the stored row by SQL, past the values the module holds in
// memory.
class SettingsFormsTest : public TDbTest
{
protected:
    void SetUp() override
    {
        TDbTest::SetUp();
        TCreateDatabaseOptions options;
        options.AdminPassword = QStringLiteral("пароль");
        Admin = double(CreateDatabase(*Db(), options).AdminUserNo);
        SetMainDatabase(Db());
        MainState() = TMainState();
        MainState().UserNo = Admin;
        MainState().ProgramDir = QStringLiteral("/opt/karvelin");
        IsAdmin = true;
        // Starts each test without any right. A test that needs one calls SetRights again.
        SetRights({});
        Udi = std::make_unique<TUdiDM>(Db(), nullptr);
        SetUdiDM(Udi.get());
        Pre = std::make_unique<TPreDM>(Db());
        // Names the user whose private settings EditOpt opens. The number belongs to the module
        // object, so a test that builds a new TPreDM has to set it again before it calls EditOpt.
        Pre->OptUserNo = Admin;
    }
    void TearDown() override
    {
        // Taken down in the reverse order of SetUp: the settings module, then the global pointer,
        // then the object it pointed to. No global is left referring to a destroyed module.
        Pre.reset();
        SetUdiDM(nullptr);
        Udi.reset();
        // The checker from SetRights is registered globally and would otherwise go on answering
        // for later tests.
        SetUserFunctionChecker(nullptr);
        IsAdmin = false;
        // A global that the settings module fills from the private settings, so it has to be
        // emptied for the next test.
        ProfileCode.clear();
        SetMainDatabase(nullptr);
        MainState() = TMainState();
        TDbTest::TearDown();
    }

    void SetRights(std::set<int> rights)
    {
        // The set is captured by value and lives on in the checker. Each call replaces the whole
        // set and adds nothing to the old one, so SetRights({}) takes all rights away.
        SetUserFunctionChecker([rights](int n) { return rights.count(n) > 0; });
    }

    // Reads one column of the general settings row. The column name is put into the SQL text
    // because a column can't be a bound parameter, so it must be a name written in the test.
    QVariant PreValue(const char* field)
    {
        TQuery q(Db());
        q.SetSql(QStringLiteral("select %1 from PREFERENCES where PRE_NO = 100")
                     .arg(QLatin1String(field)));
        q.Open();
        return q.Fields(0).Value();
    }
    QVariant OptValue(const char* field)
    {
        TQuery q(Db());
        q.SetSql(QStringLiteral("select %1 from OPTIONS where OPT_USE_NO = :UseNo")
                     .arg(QLatin1String(field)));
        // The row read is that of the created administrator even where a test sets IsAdmin to
        // false: the flag changes what the user may do, not who he is.
        q.SetParam(QStringLiteral("UseNo"), Admin);
        q.Open();
        return q.Fields(0).Value();
    }

    // Opens the general settings; the script works on the shown editor and returns its answer.
    bool EditPre(std::function<void(TPreForm*)> script)
    {
        // The script ends the form itself through OKBtnClick or CancelBtnClick, which set the
        // result. The 0 returned here leaves that result in force, as the tests show that expect
        // true from EditPre.
        Runner.Queue([script](QDialog* d) {
            auto* form = qobject_cast<TPreForm*>(d);
            EXPECT_NE(form, nullptr);
            if (form)
                script(form);
            return 0;
        });
        TPreDM& pre = *Pre;
        // The module gets a factory instead of a finished form and creates the editor itself
        // during the edit. The answer is true when something was stored, and false for Cancel and
        // for an OK without a change.
        return pre.EditPre([&pre] { return std::unique_ptr<TEditorForm>(new TPreForm(pre)); });
    }
    // The same path as EditPre, for the private settings row of OptUserNo.
    bool EditOpt(std::function<void(TOptForm*)> script)
    {
        Runner.Queue([script](QDialog* d) {
            auto* form = qobject_cast<TOptForm*>(d);
            EXPECT_NE(form, nullptr);
            if (form)
                script(form);
            return 0;
        });
        TPreDM& pre = *Pre;
        return pre.EditOpt([&pre] { return std::unique_ptr<TEditorForm>(new TOptForm(pre)); });
    }

    // Answers the division picker with the division of that name among the ones it offers
    // (the names offered are kept in `offered`).
    void QueuePickDivision(const QString& name, QStringList* offered = nullptr)
    {
        // The script runs later, when the picker opens. The name is copied, but offered is a bare
        // pointer, so its list must still exist at that moment.
        Runner.Queue([name, offered](QDialog* d) {
            auto* f = qobject_cast<TDivSelForm*>(d);
            EXPECT_NE(f, nullptr);
            // 2 is the answer for Cancel. It is also given further down when the wanted division
            // is not on offer.
            if (!f)
                return 2;
            f->RefreshList();
            QTreeWidgetItem* chosen = nullptr;
            // Only top-level items are looked at, so a division to be picked must have no parent,
            // which is why the tests insert it with DIV_DIV_NO 0. The loop does not stop at the
            // match, because offered has to receive all the names.
            for (int i = 0; i < f->TreeView->topLevelItemCount(); ++i) {
                QTreeWidgetItem* item = f->TreeView->topLevelItem(i);
                if (offered)
                    *offered << item->text(0);
                if (item->text(0) == name)
                    chosen = item;
            }
            if (!chosen)
                return 2;
            f->TreeView->setCurrentItem(chosen);
            return 1;
        });
    }

    double Admin = 0;
    std::unique_ptr<TUdiDM> Udi;
    std::unique_ptr<TPreDM> Pre;
    TScriptedModalRunner Runner;
    TScriptedDialogs Dialogs_;
};

TEST_P(SettingsFormsTest, OkWithoutChangeGivesTwoAndStoresNothing)
{
    // A value that no button gives, so a script that never ran can be told from the expected 2.
    int preResult = -1;
    EXPECT_FALSE(EditPre([&](TPreForm* f) {
        f->OKBtnClick();
        preResult = f->result();
    }));
    EXPECT_EQ(preResult, 2);
    int optResult = -1;
    EXPECT_FALSE(EditOpt([&](TOptForm* f) {
        f->OKBtnClick();
        optResult = f->result();
    }));
    EXPECT_EQ(optResult, 2);
    // No messages either: an OK without a change asks nothing and warns of nothing.
    EXPECT_TRUE(Dialogs_.Shown().empty()) << Dialogs_.ShownTexts().join(u'|').toStdString();
}

TEST_P(SettingsFormsTest, GeneralSettingsStoreAndShowEveryKindOfValue)
{
    ExecSqlText(
        QStringLiteral("insert into ORGANIZATIONS (ORG_NO, ORG_NAME) values (500, 'ООО Клиника')"));
    ExecSqlText(
        QStringLiteral("insert into PERSONS (PER_NO, PER_FULL_NAME) values (600, 'Иванов И.И.')"));
    ExecSqlText(
        QStringLiteral("insert into DOCTYPES (DTPS_NO, DTPS_NAME) values (700, 'Паспорт РФ')"));
    // The pickers answer in the order of the queue, whatever button is clicked. The organization
    // is queued first and the person second, so the script must click OrgEBtn before BosEBtn.
    TScriptedPickers pickers;
    pickers.QueueOk({{QStringLiteral("ORG_NO"), 500},
                     {QStringLiteral("ORG_NAME"), QStringLiteral("ООО Клиника")}});
    pickers.QueueOk({{QStringLiteral("PER_NO"), 600},
                     {QStringLiteral("PER_FULL_NAME"), QStringLiteral("Иванов И.И.")}});
    // The folder is given without a slash at the end and is expected in the database with one. The
    // header is chosen from another folder, /srv/t/, of which nothing may be stored.
    Dialogs_.QueueFileName(QStringLiteral("/srv/шаблоны"));     // the templates folder
    Dialogs_.QueueFileName(QStringLiteral("/srv/t/Шапка.rtf")); // the A4 header
    EXPECT_TRUE(EditPre([&](TPreForm* f) {
        Find<QPushButton>(f, "OrgEBtn")->click();
        Find<QPushButton>(f, "BosEBtn")->click();
        Type(f->BaseNameE, QStringLiteral("Центральная"));
        Type(f->NdsE, QStringLiteral("18,5")); // a decimal comma, as a Russian keyboard types it
        Type(f->UcodeE, QStringLiteral("7"));
        Choose(f->PmtCB, 121.0); // chosen by the administrator's own hand
        Find<QPushButton>(f, "DirTemsEBtn")->click();
        Find<QPushButton>(f, "SchetHeaderEBtn")->click();
        Find<QCheckBox>(f, "CheckFnamCB")->click();
        Find<QCheckBox>(f, "ImpAutoCB")->click();
        Type(Find<QLineEdit>(f, "ImpPeriodE"), QStringLiteral("30"));
        Type(f->StopE, QStringLiteral("15"));
        f->OKBtnClick();
    }));
    EXPECT_EQ(PreValue("PRE_OUR_ORG_NO").toDouble(), 500);
    EXPECT_EQ(PreValue("PRE_BOS_PER_NO").toDouble(), 600);
    EXPECT_EQ(PreValue("PRE_BASE_NAME").toString(), QStringLiteral("Центральная"));
    // "18,5" was typed with a comma. It is stored as the number 18.5, and the editor shows it with
    // a point when it is opened again.
    EXPECT_DOUBLE_EQ(PreValue("PRE_NDS").toDouble(), 18.5);
    EXPECT_EQ(PreValue("PRE_UCODE").toInt(), 7);
    EXPECT_EQ(PreValue("PRE_PMT_NO").toInt(), 121);
    EXPECT_EQ(PreValue("PRE_DIR_TEMS").toString(), QStringLiteral("/srv/шаблоны/"));
    // Headers are looked for in the templates folder: only the file name is kept.
    EXPECT_EQ(PreValue("PRE_SCHET_HEADER").toString(), QStringLiteral("Шапка.rtf"));
    EXPECT_EQ(PreValue("PRE_CHECK_FNAM").toInt(), 1);
    EXPECT_EQ(PreValue("PRE_IMP_AUTO").toInt(), 1);
    EXPECT_EQ(PreValue("PRE_IMP_PERIOD").toInt(), 30);
    EXPECT_EQ(PreValue("PRE_STOP").toString(), QStringLiteral("15"));
    EXPECT_EQ(Pre->TemplatesDir, QStringLiteral("/srv/шаблоны/")); // reloaded after the edit

    // A new module (a restart) shows what was stored.
    Pre = std::make_unique<TPreDM>(Db());
    // EditPre uses whatever Pre points to at the call, so this opens the new module. OptUserNo is
    // not set again because only the general settings are opened here.
    EditPre([&](TPreForm* f) {
        EXPECT_EQ(f->OrgE->text(), QStringLiteral("ООО Клиника"));
        EXPECT_EQ(f->BosE->text(), QStringLiteral("Иванов И.И."));
        EXPECT_EQ(f->BaseNameE->text(), QStringLiteral("Центральная"));
        EXPECT_EQ(f->NdsE->text(), QStringLiteral("18.5"));
        EXPECT_EQ(f->PmtCB->currentData().toInt(), 121);
        EXPECT_EQ(f->DirTemsE->text(), QStringLiteral("/srv/шаблоны/"));
        EXPECT_TRUE(Find<QCheckBox>(f, "CheckFnamCB")->isChecked());
        EXPECT_EQ(f->StopE->text(), QStringLiteral("15"));
        EXPECT_EQ(f->PageControl->count(), 7);
        f->OKBtnClick();
    });
    EXPECT_TRUE(pickers.AllUsed());
}

// The discount scale's list is chosen in a picker titled for it; a cancelled one changes nothing.
TEST_P(SettingsFormsTest, DiscountScalePickerIsTitledForTheScale)
{
    TScriptedPickers pickers;
    pickers.QueueCancel();
    EditPre([&](TPreForm* f) {
        Find<QPushButton>(f, "DisPliEBtn")->click();
        EXPECT_TRUE(f->DisPliE->text().isEmpty());
        // Cancel closes the form without a question, since a cancelled picker leaves nothing
        // unsaved. A changed form would first ask whether to leave without saving.
        f->CancelBtnClick();
    });
    ASSERT_EQ(pickers.Requests().size(), 1);
    EXPECT_EQ(pickers.Requests().first().Picker, TLibPicker::ParList);
    EXPECT_EQ(pickers.Requests().first().Caption,
              QStringLiteral("Выбор справочника накопительных скидок"));
}

TEST_P(SettingsFormsTest, PaymentMethod121IsOfferedOnlyWithTheRight)
{
    const auto check = [this](bool hidden) {
        EditOpt([&](TOptForm* f) {
            // Method 121 is in the list with the right and without it, so that a stored 121 can be
            // shown. What the right decides is whether the open popup hides it.
            ASSERT_GE(f->PmtCB->findData(121.0), 0);
            f->PmtCB->showPopup();
            EXPECT_EQ(f->PmtCB->RestrictedHidden(), hidden);
            f->PmtCB->hidePopup();
            EXPECT_FALSE(f->PmtCB->RestrictedHidden()); // the full list is back
            f->OKBtnClick();
        });
    };
    check(true);
    // IsAdmin is true in both cases, so right 100000 alone makes the difference: being the
    // administrator does not replace it.
    SetRights({100000});
    check(false);
    // The cashless method of the general settings never offers it.
    EditPre([](TPreForm* f) {
        EXPECT_LT(f->BnlPmtCB->findData(121.0), 0);
        // Method 120 has to be found, otherwise an empty list would pass the check above.
        EXPECT_GE(f->BnlPmtCB->findData(120.0), 0);
        f->OKBtnClick();
    });
}

// Payment method 121 stored in the settings is kept by a user without right 100000 who changes
// something else: the default methods show it, the cashless method (whose list never offers it)
// shows nothing, and none of them is written over.
TEST_P(SettingsFormsTest, AStoredMethod121IsKeptByAUserWhoMayNotSeeIt)
{
    // Stored by SQL, because a user without the right could not choose this method in the editor.
    ExecSqlText(QStringLiteral("update PREFERENCES set PRE_PMT_NO = 121, PRE_BNL_PMT_NO = 121 "
                               "where PRE_NO = 100"));
    ExecSqlText(QStringLiteral("update OPTIONS set OPT_PMT_NO = 121 where OPT_USE_NO = :UseNo"),
                {{QStringLiteral("UseNo"), Admin}});
    // SetUp has granted no rights, so with the flag off this is a user with neither the
    // administrator's role nor right 100000.
    IsAdmin = false;
    EXPECT_TRUE(EditPre([](TPreForm* f) {
        EXPECT_EQ(f->PmtCB->currentData().toInt(), 121);
        // No item of this list has the value 121, so nothing is selected. The empty choice must
        // not be taken for a wish to clear the field: the column is still 121 after the OK.
        EXPECT_EQ(f->BnlPmtCB->currentIndex(), -1);
        // Another field has to change, or the OK would store nothing and the kept methods would
        // prove nothing.
        Type(f->NdsE, QStringLiteral("20"));
        f->OKBtnClick();
    }));
    EXPECT_EQ(PreValue("PRE_NDS").toDouble(), 20);
    EXPECT_EQ(PreValue("PRE_PMT_NO").toInt(), 121);
    EXPECT_EQ(PreValue("PRE_BNL_PMT_NO").toInt(), 121);
    EXPECT_TRUE(EditOpt([](TOptForm* f) {
        EXPECT_EQ(f->PmtCB->currentData().toInt(), 121);
        Type(Find<QLineEdit>(f, "VisDaySteE"), QStringLiteral("20"));
        f->OKBtnClick();
    }));
    EXPECT_EQ(OptValue("OPT_VISDAY_STE").toInt(), 20);
    EXPECT_EQ(OptValue("OPT_PMT_NO").toInt(), 121);
}

TEST_P(SettingsFormsTest, HostStringFollowsTheServerChoice)
{
    EXPECT_TRUE(EditPre([](TPreForm* f) {
        EXPECT_TRUE(f->LocalRB->isChecked()); // no host string: local
        f->RemoteRB->click();
        // The empty host string is replaced by a default when the remote server is chosen. The
        // second half of the test shows that a string already there is left alone.
        EXPECT_EQ(f->HostStringCB->currentText(), QStringLiteral("@ORCL"));
        f->OKBtnClick();
    }));
    EXPECT_EQ(PreValue("PRE_HOST_STRING").toString(), QStringLiteral("@ORCL"));

    ExecSqlText(
        QStringLiteral("update PREFERENCES set PRE_HOST_STRING = '@CLINIC' where PRE_NO = 100"));
    EXPECT_TRUE(EditPre([](TPreForm* f) {
        EXPECT_TRUE(f->RemoteRB->isChecked());
        f->RemoteRB->click(); // a host string of its own is kept
        EXPECT_EQ(f->HostStringCB->currentText(), QStringLiteral("@CLINIC"));
        f->LocalRB->click();
        EXPECT_TRUE(f->HostStringCB->currentText().isEmpty());
        f->OKBtnClick();
    }));
    // The emptied field is stored as null and not as an empty text.
    EXPECT_TRUE(PreValue("PRE_HOST_STRING").isNull());
}

TEST_P(SettingsFormsTest, LogoClearBelongsToTheDialog)
{
    // The picture is made in memory, so the test needs no file. Its bytes are later bound as a
    // parameter and can be compared one by one with what is stored.
    QImage logo(8, 4, QImage::Format_RGB32);
    logo.fill(Qt::red);
    QByteArray png;
    // The buffer writes into png, so png must be declared first and outlive it.
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    logo.save(&buffer, "PNG");
    ExecSqlText(QStringLiteral("update PREFERENCES set PRE_PICT = :Pict where PRE_NO = 100"),
                {{QStringLiteral("Pict"), png}});

    Dialogs_.QueueAnswer(QMessageBox::Yes); // "Выйти без сохранения изменений?"
    EXPECT_FALSE(EditPre([](TPreForm* f) {
        // The button is enabled only while there is a picture to save, so it also shows whether
        // the form has loaded the logo.
        EXPECT_TRUE(f->SavePictBtn->isEnabled());
        f->ClearPictBtn->click();
        EXPECT_FALSE(f->SavePictBtn->isEnabled());
        f->CancelBtnClick();
    }));
    EXPECT_EQ(PreValue("PRE_PICT").toByteArray(), png) << "Cancel keeps the logo";

    // The same click followed by OK. The first edit left the logo in the row, so there is still
    // something to clear.
    EXPECT_TRUE(EditPre([](TPreForm* f) {
        f->ClearPictBtn->click();
        f->OKBtnClick();
    }));
    EXPECT_TRUE(PreValue("PRE_PICT").isNull());
}

TEST_P(SettingsFormsTest, MaintenanceStopIsTheAdministratorsAlone)
{
    IsAdmin = false;
    EditPre([](TPreForm* f) {
        EXPECT_FALSE(f->StopE->isEnabled());
        EXPECT_FALSE(f->ClearStopBtn->isEnabled());
        // The administrator's word typed by another user unlocks nothing.
        f->setFocus();
        TypeText(f, QStringLiteral("VAREZURO"));
        EXPECT_FALSE(f->StopE->isEnabled());
        // Shows "N/A" where the user may not see the mode. The second half of the test reads the
        // same label as the administrator with right 100068.
        EXPECT_EQ(Find<QLabel>(f, "ImpModeL")->text(), QStringLiteral("Режим: N/A"));
        f->OKBtnClick();
    });
    IsAdmin = true;
    SetRights({100068});
    // There has to be a stop value to clear. With the field empty already, ClearStopBtn would
    // change nothing and EditPre would return false.
    ExecSqlText(QStringLiteral("update PREFERENCES set PRE_STOP = '10' where PRE_NO = 100"));
    EXPECT_TRUE(EditPre([](TPreForm* f) {
        EXPECT_TRUE(f->StopE->isEnabled());
        EXPECT_EQ(Find<QLabel>(f, "ImpModeL")->text(), QStringLiteral("Режим: Автоматический"));
        f->ClearStopBtn->click();
        f->OKBtnClick();
    }));
    EXPECT_TRUE(PreValue("PRE_STOP").isNull());
}

TEST_P(SettingsFormsTest, CorrespondentBaseNeedsNameAndCode)
{
    ExecSqlText(QStringLiteral(
        "insert into BASES (BAS_NO, BAS_CODE, BAS_NAME) values (5, 'B5', 'Филиал')"));
    ExecSqlText(
        QStringLiteral("insert into BASES (BAS_NO, BAS_CODE, BAS_NAME) values (6, 'B6', 'Склад')"));
    // The scripts are nested: while the one for the general settings runs, it queues two more for
    // the base editor. The first is used by the click on EditBasBtn, the second by EditBase().
    EXPECT_TRUE(EditPre([this](TPreForm* f) {
        Runner.Queue([](QDialog* d) { // the base editor, opened from the exchange page
            auto* bas = qobject_cast<TBasForm*>(d);
            EXPECT_NE(bas, nullptr);
            if (!bas)
                return 2;
            EXPECT_EQ(bas->NoE->text(), QStringLiteral("6"));
            EXPECT_TRUE(bas->NoE->isReadOnly());
            // An empty name is the case under test: OK must warn and leave the editor open, so the
            // same script can type a name and press OK again.
            bas->NameE->clear();
            bas->OKBtnClick();
            EXPECT_TRUE(bas->isVisible()) << "a missing name keeps the editor open";
            Type(bas->NameE, QStringLiteral("Склад 2"));
            bas->OKBtnClick();
            EXPECT_EQ(bas->result(), 1);
            return 0;
        });
        Runner.Queue([](QDialog* d) { // unchanged and complete: stored all the same
            auto* bas = qobject_cast<TBasForm*>(d);
            if (!bas)
                return 2;
            // An unchanged base still gives 1, whereas the two settings editors give 2 for an OK
            // without a change.
            bas->OKBtnClick();
            EXPECT_EQ(bas->result(), 1);
            return 0;
        });
        // The editor works on the current row of this query. BASES holds 5 and 6, so without the
        // search the wrong base could be opened.
        ASSERT_TRUE(f->BasesQuery().Locate(QStringLiteral("BAS_NO"), 6));
        f->EditBasBtn->click();
        // The list must show the new name at once and still stand on base 6, while the settings
        // form is open.
        EXPECT_EQ(f->BasesQuery().FieldByName(QStringLiteral("BAS_NAME")).AsString(),
                  QStringLiteral("Склад 2"));
        f->EditBase();
        // No field of the general settings was touched, yet EditPre must return true: an edited
        // base counts as a change.
        f->OKBtnClick();
    }));
    // Exactly one warning, from the first OK with the empty name.
    EXPECT_EQ(Dialogs_.ShownTexts(), QStringList{TBasForm::RequiredText});
    EXPECT_EQ(SelectStr(QStringLiteral("select BAS_NAME from BASES where BAS_NO = 6")),
              QStringLiteral("Склад 2"));
}

TEST_P(SettingsFormsTest, PrivateSettingsStoreAndShowEveryKindOfValue)
{
    // Without this right the picker would offer no division but the user's own, and this user has
    // none yet.
    SetRights({100022});
    ExecSqlText(QStringLiteral(
        "insert into DIVISIONS (DIV_NO, DIV_DIV_NO, DIV_NAME) values (300, 0, 'Терапия')"));
    ExecSqlText(QStringLiteral(
        "insert into CABINETS (CAB_NO, CAB_CODE, CAB_NAME) values (400, '12', 'Кабинет')"));
    TScriptedPickers pickers;
    // The code and the name are both given because the field shows them together, as "12 Кабинет"
    // when the editor is opened again.
    pickers.QueueOk({{QStringLiteral("CAB_NO"), 400},
                     {QStringLiteral("CAB_CODE"), QStringLiteral("12")},
                     {QStringLiteral("CAB_NAME"), QStringLiteral("Кабинет")}});
    pickers.QueueCancel(); // a cancelled picker leaves the template type as it was
    EXPECT_TRUE(EditOpt([&](TOptForm* f) {
        EXPECT_EQ(f->UserL->text(), QStringLiteral("VAREZURO"));
        // The division picker is a modal form and is answered by Runner, while the cabinet and the
        // template type take their answers from pickers. The clicks on CabEBtn and PasEBtn must
        // follow the order of that second queue.
        QueuePickDivision(QStringLiteral("Терапия"));
        Find<QPushButton>(f, "DivEBtn")->click();
        Find<QPushButton>(f, "CabEBtn")->click();
        Find<QPushButton>(f, "PasEBtn")->click();
        ChooseText(f->GridFontCB, QStringLiteral("Обычный"));
        ChooseText(f->LangCB, QStringLiteral("English")); // ticks "Активизировать язык:"
        Find<QCheckBox>(f, "ShowNavCB")->click();
        Find<QCheckBox>(f, "VisVisibleOCB")->click();
        Type(Find<QLineEdit>(f, "VisDayStaE"), QStringLiteral("08:00"));
        Type(Find<QLineEdit>(f, "VisDaySteE"), QStringLiteral("20"));
        Choose(Find<QComboBox>(f, "VisTestBusyCB"), 2);
        Choose(Find<QComboBox>(f, "RoundToCentsCB"), 1);
        Choose(Find<QComboBox>(f, "RvgOnCB"), QStringLiteral("ON"));
        f->OKBtnClick();
    }));
    EXPECT_EQ(OptValue("OPT_DIV_NO").toDouble(), 300);
    EXPECT_EQ(OptValue("OPT_CAB_NO").toDouble(), 400);
    // The picker for this field was cancelled, so the column stays null instead of receiving a 0.
    EXPECT_TRUE(OptValue("OPT_PAS_NO").isNull());
    EXPECT_EQ(OptValue("OPT_GRIDFONT_BOLD").toString(), QStringLiteral("Обычный"));
    EXPECT_EQ(OptValue("OPT_LANG").toString(), QStringLiteral("English"));
    // The script never touched this switch. Choosing a language in LangCB set it.
    EXPECT_EQ(OptValue("OPT_LANF").toString(), QStringLiteral("Yes"));
    EXPECT_EQ(OptValue("OPT_SHOW_NAV").toInt(), 1);
    EXPECT_EQ(OptValue("OPT_VIS_VISIBLE_O").toString(), QStringLiteral("1"));
    EXPECT_EQ(OptValue("OPT_VISDAY_STA").toString(), QStringLiteral("08:00"));
    EXPECT_EQ(OptValue("OPT_VISDAY_STE").toInt(), 20);
    EXPECT_EQ(OptValue("OPT_VIS_TEST_BUSY").toInt(), 2);
    EXPECT_EQ(OptValue("OPT_ROUND_TO_CENTS").toInt(), 1);
    EXPECT_EQ(OptValue("OPT_RVG_ON").toString(), QStringLiteral("ON"));
    EXPECT_EQ(OptValue("OPT_PROFILE").toString(), QStringLiteral("KARVELIN"));
    // The module applies the row at once.
    EXPECT_EQ(ProfileCode, QStringLiteral("KARVELIN"));
    // "Обычный" was chosen for the grid font, which switches the bold one off in the running
    // module without a restart.
    EXPECT_FALSE(Pre->GridFontBold);
    EXPECT_EQ(Pre->VisDayStep, 20);

    // Replaces the module, so that the values shown below can come only from the database. The new
    // object has no user yet and gets one on the next line.
    Pre = std::make_unique<TPreDM>(Db());
    Pre->OptUserNo = Admin;
    EditOpt([](TOptForm* f) {
        EXPECT_EQ(f->DivE->text(), QStringLiteral("Терапия"));
        EXPECT_EQ(f->CabE->text(), QStringLiteral("12 Кабинет"));
        EXPECT_EQ(f->GridFontCB->currentText(), QStringLiteral("Обычный"));
        EXPECT_EQ(f->ProfileRG->checkedId(), 3); // "Медицина"
        EXPECT_EQ(Find<QComboBox>(f, "VisTestBusyCB")->currentData().toInt(), 2);
        // The visits page is named by the profile.
        EXPECT_EQ(f->PageControl->tabText(3), QStringLiteral("Приемы"));
        EXPECT_EQ(f->PageControl->count(), 7);
        f->OKBtnClick();
    });
}

TEST_P(SettingsFormsTest, OwnDivisionAndWarehouseOfferOtherDivisionsOnlyWithRight100022)
{
    for (const auto& [no, name] : {std::pair{300, "Терапия"}, std::pair{310, "Хирургия"}})
        ExecSqlText(
            QStringLiteral("insert into DIVISIONS (DIV_NO, DIV_DIV_NO, DIV_NAME) values "
                           "(:No, 0, :Name)"),
            {{QStringLiteral("No"), no}, {QStringLiteral("Name"), QString::fromUtf8(name)}});
    // The fixture does not register Pre globally, so this test does it itself and withdraws it at
    // the end.
    SetPreDM(Pre.get());
    Pre->DivNo = 300; // the user's own division
    // The case without the right has to come first: it expects 0 in both columns, and the second
    // case stores 310 there.
    for (const bool all : {false, true}) {
        SetRights(all ? std::set<int>{100022} : std::set<int>{});
        QStringList offered;
        EXPECT_TRUE(EditOpt([&](TOptForm* f) {
            // Without the right another division is not even offered: the pick is cancelled.
            QueuePickDivision(QStringLiteral("Хирургия"), &offered);
            Find<QPushButton>(f, "DivEBtn")->click();
            // No list is passed this time. With the same one, the names of both pickers would be
            // gathered and each would appear twice.
            QueuePickDivision(QStringLiteral("Хирургия"));
            Find<QPushButton>(f, "NakDivEBtn")->click();
            // Without the right both picks are cancelled and nothing has changed, so OK would give
            // 2 and EditOpt false. Marking the form as changed makes it store in both cases, and
            // the columns then show what the picks left.
            f->SetChanged(true);
            f->OKBtnClick();
        }));
        // Sorted because the order of the divisions in the tree is not what is tested.
        offered.sort();
        EXPECT_EQ(offered,
                  all ? QStringList({QStringLiteral("Терапия"), QStringLiteral("Хирургия")})
                      : QStringList{QStringLiteral("Терапия")});
        // Without the right nothing was picked. A null read as a number gives 0, so 0 means that
        // no division was stored.
        EXPECT_EQ(OptValue("OPT_DIV_NO").toDouble(), all ? 310 : 0);
        EXPECT_EQ(OptValue("OPT_NAK_DIV_NO").toDouble(), all ? 310 : 0);
    }
    // Pre is destroyed in TearDown, which does not clear this pointer, so it has to be withdrawn
    // here.
    SetPreDM(nullptr);
}

TEST_P(SettingsFormsTest, ProfileIsReadOnlyAndStaffSetsTheAddress)
{
    // The profile is shown, not chosen, whoever edits the settings.
    EditOpt([](TOptForm* f) {
        EXPECT_FALSE(f->ProfileBox->isEnabled());
        EXPECT_EQ(f->ProfileRG->checkedId(), 3);
        f->OKBtnClick();
    });
    IsAdmin = false;
    // The button follows a chain of keys: the user's person 610, that person's row in POSPER, and
    // from it division 310 and cabinet 410. All the links must be there before the editor opens.
    ExecSqlText(QStringLiteral("update USERS set USE_PER_NO = 610 where USE_NO = :UseNo"),
                {{QStringLiteral("UseNo"), Admin}});
    ExecSqlText(
        QStringLiteral("insert into DIVISIONS (DIV_NO, DIV_NAME) values (310, 'Хирургия')"));
    ExecSqlText(QStringLiteral("insert into POSPER (PRP_NO, PRP_PER_NO, PRP_DIV_NO, PRP_CAB_NO) "
                               "values (900, 610, 310, 410)"));
    EXPECT_TRUE(EditOpt([](TOptForm* f) {
        EXPECT_FALSE(f->ProfileBox->isEnabled());
        f->SetByStaffBtn->click();
        EXPECT_EQ(f->DivE->text(), QStringLiteral("Хирургия"));
        f->OKBtnClick();
    }));
    EXPECT_EQ(OptValue("OPT_DIV_NO").toDouble(), 310);
    EXPECT_EQ(OptValue("OPT_CAB_NO").toDouble(), 410);
}

// Every control a user can type into, choose from or tick gets a value other than the one shown;
// the state of every such control, by name, is read with ControlState.
void FillEveryControl(QWidget* form)
{
    // Radio buttons are not touched by this function, nor read by ControlState.
    for (QLineEdit* e : form->findChildren<QLineEdit*>()) {
        // Leaves out the fields the user can't type into, and those without a name, which
        // ControlState could not report. The line edit inside an editable combo box is also a
        // child of the form. It is passed over here because the combo box itself is filled below.
        if (e->isReadOnly() || !e->isEnabled() || e->objectName().isEmpty() ||
            qobject_cast<QComboBox*>(e->parentWidget()))
            continue;
        // A field with a validator gets a digit, which a numeric one accepts. The others get a
        // text with a Cyrillic letter.
        e->setText(e->validator() ? QStringLiteral("7") : QStringLiteral("Я1"));
        // setText does not emit textEdited in Qt, so the signal of real typing is sent by hand.
        Q_EMIT e->textEdited(e->text());
    }
    for (QComboBox* c : form->findChildren<QComboBox*>()) {
        if (!c->isEnabled() || c->objectName().isEmpty())
            continue;
        if (c->isEditable()) {
            c->setEditText(QStringLiteral("@H"));
        } else if (c->count() > 0) {
            // Takes the last item. An empty list has none and is left alone, so a combo box filled
            // from a table needs rows there to be tested at all.
            c->setCurrentIndex(c->count() - 1);
            Q_EMIT c->activated(c->count() - 1);
        }
    }
    // A click toggles the box, so one that was ticked becomes unticked, and both directions get
    // tested.
    for (QCheckBox* b : form->findChildren<QCheckBox*>())
        if (b->isEnabled())
            b->click();
}

QMap<QString, QString> ControlState(QWidget* form)
{
    QMap<QString, QString> state;
    // Read-only and disabled fields are included, unlike in FillEveryControl, so texts that the
    // form looks up or derives are compared as well.
    for (QLineEdit* e : form->findChildren<QLineEdit*>())
        if (!e->objectName().isEmpty() && !qobject_cast<QComboBox*>(e->parentWidget()))
            state.insert(e->objectName(), e->text());
    for (QComboBox* c : form->findChildren<QComboBox*>())
        if (!c->objectName().isEmpty())
            state.insert(c->objectName(), c->currentText());
    for (QCheckBox* b : form->findChildren<QCheckBox*>())
        state.insert(b->objectName(), b->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    return state;
}

TEST_P(SettingsFormsTest, EveryControlOfBothDialogsIsStoredAndShownAgain)
{
    ExecSqlText(QStringLiteral("insert into DIVISIONS (DIV_NO, DIV_NAME) values (300, 'Терапия')"));
    ExecSqlText(QStringLiteral("insert into TARIFFS (TRF_NO, TRF_NAME) values (300, 'Основной')"));
    QMap<QString, QString> pre;
    EXPECT_TRUE(EditPre([&](TPreForm* f) {
        FillEveryControl(f);
        // Read after the filling and before OK, so it also holds what one control has changed in
        // another.
        pre = ControlState(f);
        f->OKBtnClick();
    }));
    QMap<QString, QString> opt;
    EXPECT_TRUE(EditOpt([&](TOptForm* f) {
        FillEveryControl(f);
        opt = ControlState(f);
        f->OKBtnClick();
    }));
    // Shows that the filling reached the form. Without it, two states that are equally empty would
    // compare as equal.
    EXPECT_EQ(pre.value(QStringLiteral("BaseNameE")), QStringLiteral("Я1"));
    EXPECT_EQ(opt.value(QStringLiteral("DivE")), QString()); // a picked key, not typed

    // New modules, so the second showing has to come from the stored rows and not from values
    // still in memory.
    Pre = std::make_unique<TPreDM>(Db());
    Pre->OptUserNo = Admin;
    EditPre([&](TPreForm* f) {
        // Whole maps are compared, so a control that is missing the second time fails the test
        // just like a wrong value.
        EXPECT_EQ(ControlState(f), pre);
        f->OKBtnClick();
    });
    EditOpt([&](TOptForm* f) {
        EXPECT_EQ(ControlState(f), opt);
        f->OKBtnClick();
    });
}

// TEST_P only declares the tests. They run once the suite is instantiated, and each of them then
// repeats for the engines this macro supplies.
KV_INSTANTIATE_ENGINES(SettingsFormsTest);

} // namespace
