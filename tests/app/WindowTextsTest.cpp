// The texts the windows show, read from the windows themselves: each window below is opened as the
// program opens it (its main-window action, its record opener, or the command of the list that
// opens it), and each of its texts is found (by object name, as the caption of a field, or as the
// menu of that title) and compared with what the user is to read there: a caption, a hint, a
// window title, a menu title with its accelerator, a required field's caption underlined. (The
// editors whose OK asks for the underlined fields have their captions checked, with the message,
// in RequiredCaptionsTest.)
#include "LoggedInFixture.h"
#include "TestUi.h"

#include "catalogue/pricelist/JobsForm.h"
#include "clients/card/PatCardCourses.h"
#include "clients/orgs/Currencies.h"
#include "core/lib/BaseLib.h"
#include "core/shell/FormsRegistry.h"
#include "core/shell/Main.h"
#include "core/shell/MainActions.h"
#include "core/shell/MainState.h"
#include "core/shell/ModuleNames.h"
#include "core/shell/RecordOpeners.h"
#include "core/ui/DictForm.h"
#include "core/ui/ModalRunner.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QLabel>
#include <QLocale>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>

#include <functional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

// How a text is found in its window.
enum class TFind {
    Window,  // the window itself
    Named,   // the widget or action of that object name
    Caption, // the caption of the form row that holds the widget of that object name
    Unit,    // the label after the widget of that object name in its form row (its unit)
    Menu,    // the menu of the window's menu bar whose title, without its "&", is the key
};

// What of it is read.
enum class TShown {
    Text,        // a label's, button's or action's text
    ToolTip,     // the hint
    Title,       // a menu's title
    WindowTitle, // the window's title
    Underlined,  // a caption drawn underlined, read without "&" and the spaces round it
};

struct TText
{
    TFind By;
    const char* Key;
    TShown What;
    QString Expected;
};

// True when `item` is, holds or lays out `w`.
bool Holds(QLayoutItem* item, const QWidget* w)
{
    if (!item)
        return false;
    if (QWidget* iw = item->widget())
        return iw == w || iw->isAncestorOf(w);
    if (QLayout* l = item->layout())
        for (int i = 0; i < l->count(); ++i)
            if (Holds(l->itemAt(i), w))
                return true;
    return false;
}

// The form row that holds the widget: its caption's and its field's items.
std::pair<QLayoutItem*, QLayoutItem*> FormRowOf(QWidget* window, const QWidget* field)
{
    for (QFormLayout* form : window->findChildren<QFormLayout*>())
        for (int row = 0; row < form->rowCount(); ++row)
            if (QLayoutItem* item = form->itemAt(row, QFormLayout::FieldRole); Holds(item, field))
                return {form->itemAt(row, QFormLayout::LabelRole), item};
    return {nullptr, nullptr};
}

// The caption a form layout shows before the widget.
QLabel* CaptionOf(QWidget* window, const QWidget* field)
{
    QLayoutItem* caption = FormRowOf(window, field).first;
    return caption ? qobject_cast<QLabel*>(caption->widget()) : nullptr;
}

// The label that follows the widget in its form row.
QLabel* UnitOf(QWidget* window, const QWidget* field)
{
    QLayoutItem* item = FormRowOf(window, field).second;
    QLayout* row = item ? item->layout() : nullptr;
    bool after = false;
    for (int i = 0; row && i < row->count(); ++i) {
        QWidget* w = row->itemAt(i)->widget();
        if (after && qobject_cast<QLabel*>(w))
            return static_cast<QLabel*>(w);
        after = after || w == field;
    }
    return nullptr;
}

QObject* Find(QWidget* window, const TText& t)
{
    const QString key = QString::fromUtf8(t.Key);
    switch (t.By) {
    case TFind::Window:
        return window;
    case TFind::Named:
        return window->findChild<QObject*>(key);
    case TFind::Caption: {
        auto* field = window->findChild<QWidget*>(key);
        return field ? CaptionOf(window, field) : nullptr;
    }
    case TFind::Unit: {
        auto* field = window->findChild<QWidget*>(key);
        return field ? UnitOf(window, field) : nullptr;
    }
    case TFind::Menu:
        for (QMenuBar* bar : window->findChildren<QMenuBar*>())
            for (QAction* a : bar->actions())
                if (a->menu() && QString(a->menu()->title()).remove(u'&') == key)
                    return a->menu();
        return nullptr;
    }
    return nullptr;
}

// The text as the window shows it, or why it shows none.
QString Shown(QWidget* window, const TText& t)
{
    QObject* o = Find(window, t);
    if (!o)
        return QStringLiteral("<not found>");
    switch (t.What) {
    case TShown::Text:
        return o->property("text").toString();
    case TShown::ToolTip:
        return o->property("toolTip").toString();
    case TShown::Title:
        return o->property("title").toString();
    case TShown::WindowTitle:
        return window->windowTitle();
    case TShown::Underlined: {
        auto* label = qobject_cast<QLabel*>(o);
        if (!label)
            return QStringLiteral("<not a label>");
        label->ensurePolished();
        const QString caption = label->text().remove(u'&').trimmed();
        return label->font().underline() ? caption : caption + QStringLiteral(" <not underlined>");
    }
    }
    return QString();
}

void ExpectTexts(QWidget* window, const std::vector<TText>& texts)
{
    SaveShot(*window, NameOf(window).toLatin1().constData());
    for (const TText& t : texts)
        EXPECT_EQ(Shown(window, t), t.Expected) << t.Key;
}

// Looks at the dialog of the window's name when it is shown; every dialog is then closed as with
// Cancel.
class TLookRunner : public TOffscreenRunner
{
public:
    QString Window;
    std::function<void(QWidget*)> LookAt;
    bool Looked = false;

protected:
    void Look(QDialog* d) override
    {
        if (NameOf(d) == Window && !Looked) {
            Looked = true;
            LookAt(d);
        }
    }
};

// One window: how it opens, and its texts. An opening that shows a window of its own (not a modal
// dialog) returns it.
struct TWindowCase
{
    const char* Window;
    std::function<QWidget*()> Open;
    std::vector<TText> Texts;
};

class WindowTextsTest : public TLoggedInTest
{
protected:
    void SetUp() override
    {
        TLoggedInTest::SetUp();
        if (HasFatalFailure())
            return;
        // The list windows open in the main window's area, as on the screen.
        Main->setAttribute(Qt::WA_DontShowOnScreen);
        Main->resize(1366, 738);
        Main->show();
        QCoreApplication::processEvents();
    }
    void TearDown() override
    {
        CardCourseHandOver() = TCardCourseHandOver();
        ProfileCode = FProfile;
        TLoggedInTest::TearDown();
    }

    // The window the main window's action shows (the list inside its area's frame).
    QWidget* FromMain(const char* action)
    {
        QAction* a = Main->Action(QLatin1String(action));
        if (!a)
            throw std::runtime_error(std::string("no action ") + action);
        a->trigger();
        QCoreApplication::processEvents();
        const TMainActionDef* def = FindMainActionDef(QLatin1String(action));
        QWidget* w = def ? FormsRegistry().Window(def->Slot) : nullptr;
        if (auto* sub = qobject_cast<QMdiSubWindow*>(w))
            return sub->widget();
        return w;
    }

    QString FProfile = ProfileCode;
};

using K = TFind;
using S = TShown;

TEST_P(WindowTextsTest, EachWindowShowsItsTexts)
{
    // A client, two items priced in a tariff, and two books of operations, one holding another.
    ExecSqlText(QStringLiteral("insert into PERSONS (PER_NO, PER_FULL_NAME, PER_LAS_NAME) "
                               "values (20, 'Иванова Анна', 'Иванова')"));
    ExecSqlText(QStringLiteral("insert into TARIFFS (TRF_NO, TRF_NAME, TRF_CODE) values "
                               "(1, 'Основной', 'О')"));
    ExecSqlText(QStringLiteral("insert into JOBS (JOB_NO, JOB_DENOTE, JOB_NAME, JOB_TYPE, "
                               "JOB_MATS_COUNT) values (1001, '0101', 'Удаление', 'У', 0), "
                               "(1002, '0102', 'Анестезия', 'Т', 0)"));
    ExecSqlText(QStringLiteral("insert into JOBPRICES (JPR_NO, JPR_JOB_NO, JPR_TRF_NO, JPR_COST, "
                               "JPR_CURRENCY_NO) values (1101, 1001, 1, 2000, 100), "
                               "(1102, 1002, 1, 300, 100)"));
    ExecSqlText(QStringLiteral("insert into PAYLISTS (PAL_NO, PAL_PAL_NO, PAL_NAME, PAL_CHILDS, "
                               "PAL_CODE) values (1, 0, 'Доходы', 1, '1'), (2, 1, 'Услуги', 0, "
                               "'2'), (3, 0, 'Расходы', 0, '3')"));
    MainState().ProgramDate = QDateTime(QDate(2026, 3, 4), QTime(17, 5, 9));

    const auto jobs = [this] {
        ProfileCode = QStringLiteral("KARVELIN");
        auto* form = qobject_cast<TJobsForm*>(FromMain("JobsAction"));
        if (form) {
            form->TarCB->setCurrentIndex(form->TarCB->findData(1));
            Q_EMIT form->TarCB->activated(form->TarCB->currentIndex());
            QCoreApplication::processEvents();
        }
        return form;
    };
    const TWindowCase cases[] = {
        {"CurForm",
         [this] {
             if (auto* list = qobject_cast<TCursForm*>(FromMain("CurrencyAction")))
                 list->Panel->InsertRecord();
             return nullptr;
         },
         {{K::Window, "", S::WindowTitle, QStringLiteral("Валюта")},
          {K::Caption, "CUR_RATE_USDE", S::Text, QStringLiteral("Текущий курс:")},
          {K::Unit, "CUR_RATE_USDE", S::Text, QStringLiteral("руб.")}}},
        {"KVEditorForm",
         [this] { return FromMain("EditorAction"); },
         {{K::Window, "", S::WindowTitle, QStringLiteral("Новый без имени - ") + AppTitle},
          {K::Menu, "Файл", S::Title, QStringLiteral("&Файл")},
          {K::Menu, "Правка", S::Title, QStringLiteral("&Правка")},
          {K::Menu, "Формат", S::Title, QStringLiteral("Фор&мат")},
          {K::Menu, "Режим", S::Title, QStringLiteral("&Режим")},
          {K::Named, "AutoFillItem", S::Text,
           QStringLiteral("Автоматическое заполнение шаблонных полей данными")},
          {K::Named, "AutoTempBtn", S::Text, QStringLiteral("Заполнять шаблонные поля ")},
          {K::Named, "CutItem", S::Text, QStringLiteral("&Вырезать")},
          {K::Named, "CutItem", S::ToolTip, QStringLiteral("Удалить в буфер")},
          {K::Named, "CopyItem", S::ToolTip, QStringLiteral("Копировать в буфер")},
          {K::Named, "PasteItem", S::Text, QStringLiteral("Вст&авить")},
          {K::Named, "PasteItem", S::ToolTip, QStringLiteral("Вставить из буфера")},
          {K::Named, "FontBtn", S::Text, QStringLiteral("&Шрифт...")},
          {K::Named, "BoldBtn", S::Text, QStringLiteral("Полужирный")},
          {K::Named, "BoldBtn", S::ToolTip, QStringLiteral("Полужирный")},
          {K::Named, "ItalicBtn", S::Text, QStringLiteral("Курсив")},
          {K::Named, "ItalicBtn", S::ToolTip, QStringLiteral("Курсив")},
          {K::Named, "UnderlineBtn", S::ToolTip, QStringLiteral("Подчеркнутый")},
          {K::Named, "LeftBtn", S::Text, QStringLiteral("По левому краю")},
          {K::Named, "LeftBtn", S::ToolTip, QStringLiteral("По левому краю")},
          {K::Named, "CenterBtn", S::ToolTip, QStringLiteral("По центру")},
          {K::Named, "RightBtn", S::ToolTip, QStringLiteral("По правому краю")},
          {K::Named, "BulletBtn", S::ToolTip, QStringLiteral("Маркированный список")},
          {K::Named, "OpenBtn", S::Text, QStringLiteral("Открыть шаблон из файла...")},
          {K::Named, "OpenBtn", S::ToolTip,
           QStringLiteral("Открыть файл С ЗАПОЛНЕНИЕМ шаблонных полей")},
          {K::Named, "SaveAsBtn", S::ToolTip, QStringLiteral("Сохранить файл под другим именем")},
          {K::Named, "FieldBtn", S::ToolTip, QStringLiteral("Вставить шаблонное поле")},
          {K::Named, "LoadBtn", S::ToolTip,
           QStringLiteral("Заполнить шаблонные поля значениями из базы данных")},
          {K::Named, "DbOpenBtn", S::ToolTip, QStringLiteral("Открыть шаблон из базы данных")}}},
        {"AboutForm",
         [this] {
             Main->Action(QStringLiteral("AboutItemAction"))->trigger();
             return nullptr;
         },
         {{K::Window, "", S::WindowTitle, QStringLiteral("О системе KV Karvelin")},
          {K::Named, "ProductL", S::Text,
           QStringLiteral("Система комплексной автоматизации KV Karvelin")},
          {K::Named, "Version", S::Text, QStringLiteral("Версия 8.463")},
          {K::Named, "DateL", S::Text,
           QStringLiteral("Дата выпуска: 04.03.2026 ") +
               QLocale().toString(QTime(17, 5, 9), QLocale::LongFormat)},
          {K::Named, "OKBtn", S::Text, QStringLiteral("OK")}}},
        {"OrsForm",
         [] {
             OpenRecordWindow(RecordForm::Ors, 0);
             return nullptr;
         },
         {{K::Named, "DiaDelBtn", S::ToolTip,
           QStringLiteral("Удалить диагноз / параметр состояния из курса лечения")},
          {K::Named, "JobDelBtn", S::ToolTip, QStringLiteral("Удалить услугу из курса лечения")},
          {K::Named, "StfDelBtn", S::ToolTip, QStringLiteral("Удалить расход материала")},
          // The code entry: its insert command and the code grid's row commands.
          {K::Named, "CodeInsBtn", S::ToolTip,
           QStringLiteral("Вставить сразу несколько услуг по кодам из списка быстрого ввода")},
          {K::Named, "CodeAddRowBtn", S::ToolTip,
           QStringLiteral("Добавить новую строку в список кодов услуг")},
          {K::Named, "CodeDelRowBtn", S::ToolTip,
           QStringLiteral("Удалить строку из списка кодов услуг")},
          {K::Named, "CodeAddRowItem", S::Text,
           QStringLiteral("Добавить новую строку в список кодов услуг")},
          {K::Named, "CodeDelRowItem", S::Text,
           QStringLiteral("Удалить строку из списка кодов услуг")}}},
        // A new course from the client card, and one with no client.
        {"OrvForm",
         [] {
             TCardCourseHandOver h;
             h.Set = true;
             h.PerNo = 20;
             h.Start = QDateTime::currentDateTime();
             CardCourseHandOver() = h;
             OpenRecordWindow(RecordForm::Orv, 0);
             return nullptr;
         },
         {{K::Window, "", S::WindowTitle, QStringLiteral("Курс лечения пациента - Иванова Анна")}}},
        {"OrvForm",
         [] {
             CardCourseHandOver() = TCardCourseHandOver();
             OpenRecordWindow(RecordForm::Orv, 0);
             return nullptr;
         },
         {{K::Window, "", S::WindowTitle, QStringLiteral("Курс лечения пациента")}}},
        {"JobsForm",
         jobs,
         {{K::Named, "JobsCaptionL", S::Text, QStringLiteral("Услуги и товары - 2")}}},
        // The item editor, opened on the list's current item.
        {"JobForm",
         [jobs] {
             if (TJobsForm* form = jobs())
                 form->UpdateJob();
             return nullptr;
         },
         {{K::Caption, "JOB_NAMEE", S::Underlined, QStringLiteral("Наименование:")},
          {K::Caption, "JOB_DENOTEE", S::Underlined, QStringLiteral("Код:")}}},
        {"TOpssForm",
         [this] { return FromMain("OpssAction"); },
         {{K::Named, "BooksL", S::Text, QStringLiteral("Книги операций - 2")}}},
    };
    for (const TWindowCase& c : cases) {
        SCOPED_TRACE(c.Window);
        TLookRunner runner;
        runner.Window = QLatin1String(c.Window);
        runner.LookAt = [&c](QWidget* w) { ExpectTexts(w, c.Texts); };
        QWidget* window = nullptr;
        const size_t said = Dialogs_.Shown().size();
        try {
            window = c.Open();
        } catch (const std::exception& e) {
            ADD_FAILURE() << "opening: " << e.what();
        }
        QCoreApplication::processEvents();
        if (window && !runner.Looked) {
            runner.Looked = NameOf(window) == runner.Window;
            if (runner.Looked)
                ExpectTexts(window, c.Texts);
        }
        EXPECT_TRUE(runner.Looked)
            << "not shown; dialogs: " << runner.Names.join(u',').toStdString()
            << (window ? " window: " + NameOf(window).toStdString() : "");
        // Opening says nothing.
        for (size_t i = said; i < Dialogs_.Shown().size(); ++i)
            ADD_FAILURE() << "said: " << Dialogs_.Shown()[i].Text.toStdString();
    }
}

} // namespace

KV_INSTANTIATE_ENGINES(WindowTextsTest);
