// The editors that refuse OK with "Введите все подчеркнутые поля" (or one of its variants, "...
// обязательные поля" among them) mark the fields the message means: each editor below, opened for a
// new record as the program opens it, shows the captions of its required fields underlined, and OK
// on the empty editor says the message while at least those captions are underlined.
#include "LoggedInFixture.h"
#include "TestCaptions.h"
#include "TestUi.h"

#include "catalogue/materials/StuffEdit.h"
#include "clients/dicts/Dictionaries.h"
#include "core/shell/ModuleNames.h"
#include "core/shell/NavData.h"
#include "core/shell/RecordOpeners.h"
#include "core/ui/DictForm.h"
#include "records/exams/LabsForm.h"
#include "records/forms/ParsData.h"
#include "scheduling/VisEditors.h"
#include "warehouse/documents/StockDocs.h"
#include "warehouse/ledger/OsfsData.h"

#include <QAbstractButton>
#include <QDialog>
#include <QLineEdit>

#include <functional>
#include <stdexcept>

namespace {

bool SaysUnderlined(const QString& text)
{
    return text.contains(QStringLiteral("подчеркнут")) ||
           text.contains(QStringLiteral("обязательные поля"));
}

// What one editor showed: its underlined captions, and the messages its OK said.
struct TSeen
{
    bool Shown = false;
    QStringList Underlined;
    QStringList Messages;
};

// Shows each dialog offscreen; the editor under test gets OK pressed as it stands (after the
// case's preparation), every other dialog is closed with Cancel.
class TOkRunner : public TOffscreenRunner
{
public:
    explicit TOkRunner(TScriptedDialogs& dialogs) : FDialogs(dialogs) {}

    QString Editor;
    std::function<void(QDialog*)> Prepare;
    TSeen Seen;

protected:
    void Look(QDialog* d) override
    {
        if (NameOf(d) != Editor || Seen.Shown)
            return;
        Seen.Shown = true;
        if (Prepare)
            Prepare(d);
        Seen.Underlined = UnderlinedCaptions(d);
        auto* ok = d->findChild<QAbstractButton*>(QStringLiteral("OKBtn"));
        const size_t before = FDialogs.Shown().size();
        try {
            if (ok)
                ok->click();
        } catch (const std::exception&) {
            // a question nobody scripted: what was said before it is kept
        }
        for (size_t i = before; i < FDialogs.Shown().size(); ++i)
            Seen.Messages << FDialogs.Shown()[i].Text;
    }

private:
    TScriptedDialogs& FDialogs;
};

struct TRequiredCase
{
    const char* Editor;
    std::function<void()> Open;
    QStringList Captions;
    std::function<void(QDialog*)> Prepare = {};
};

class RequiredCaptionsTest : public TLoggedInTest
{
};

std::function<void()> Record(const QString& form)
{
    return [form] { OpenRecordWindow(form, 0); };
}

TEST_P(RequiredCaptionsTest, EditorsUnderlineWhatTheirMessageAsksFor)
{
    // The visit, call and stay types the booking commands name.
    ExecSqlText(QStringLiteral("delete from VISTYPES where VTY_NO in (100, 104, 105)"));
    ExecSqlText(QStringLiteral("insert into VISTYPES (VTY_NO, VTY_CODE, VTY_NAME) values "
                               "(100, '100', 'Прием у врача'), (104, '104', 'Вызов на прием'), "
                               "(105, '105', 'Бронирование')"));
    const auto clear = [](const char* field) {
        return [field](QDialog* d) {
            if (auto* e = d->findChild<QLineEdit*>(QLatin1String(field)))
                e->clear();
        };
    };
    const TRequiredCase cases[] = {
        {"VisForm",
         [] { InsertVisitOfType(100); },
         {QStringLiteral("Время план с:"), QStringLiteral("Врач:"), QStringLiteral("Кабинет:"),
          QStringLiteral("Форма оплаты:")}},
        {"VibForm",
         [] { InsertVisitOfType(104); },
         {QStringLiteral("Дата вызова:"), QStringLiteral("Клиент:"),
          QStringLiteral("Специалист:")}},
        {"VihForm",
         [] { InsertVisitOfType(105); },
         {QStringLiteral("Номер:"), QStringLiteral("Пациент:"), QStringLiteral("Форма оплаты:")}},
        {"HieCabForm",
         Record(RecordForm::HieCab),
         {QStringLiteral("Код:"), QStringLiteral("Наименование:")}},
        {"LabListForm",
         [] {
             TLabsForm labs;
             labs.LliInsertClick();
         },
         {QStringLiteral("Наименование:")},
         clear("NameE")},
        {"LabForm",
         Record(RecordForm::Lab),
         {QStringLiteral("Дата начала:"), QStringLiteral("Персона:")}},
        {"PatientForm", Record(RecordForm::Patient), {QStringLiteral("Фамилия:")}},
        {"OrsForm",
         Record(RecordForm::Ors),
         {QStringLiteral("Пациент:"), QStringLiteral("Специалист 1:"), QStringLiteral("Тариф:"),
          QStringLiteral("ФО:"), QStringLiteral("Валюта:")}},
        {"DogForm",
         Record(RecordForm::Dog),
         {QStringLiteral("Номер:"), QStringLiteral("Дата начала:"), QStringLiteral("Тариф:")}},
        {"DivTwoForm",
         [] { InsDivRecord(0); },
         {QStringLiteral("Код:"), QStringLiteral("Наименование:")}},
        {"StfForm",
         [this] {
             TStuffRecord r;
             TStuffEditMemory memory;
             EditStuff(*Db(), nullptr, r, memory);
         },
         {QStringLiteral("Торговое наименование:"), QStringLiteral("Ед. измерения:"),
          QStringLiteral("Цена с НДС:"), QStringLiteral("Валюта:")}},
        {"TrfForm",
         [] {
             TDictForm form(TariffsDef());
             form.Panel->Refresh();
             form.Panel->InsertRecord();
         },
         {QStringLiteral("Наименование:"), QStringLiteral("Код:"), QStringLiteral("Действующий:")}},
        {"ParListForm",
         [] { TParsDM().InsertForm(nullptr); },
         {QStringLiteral("Наименование:"), QStringLiteral("Тип:")}},
        // The receipt order's header and a new lot say "Введите все обязательные поля".
        {"OsbInpForm",
         [] { NewStockDocument(StockDocType::Receipt, nullptr); },
         {QStringLiteral("Номер:"), QStringLiteral("Дата:"), QStringLiteral("Организация:"),
          QStringLiteral("Склад:"), QStringLiteral("ФО:"), QStringLiteral("Принял:")}},
        // The requisition, the consumption act and the write-off act say "Заполните все
        // обязательные поля ...", each naming its own.
        {"OsbGivForm",
         [] { NewStockDocument(StockDocType::Issue, nullptr); },
         {QStringLiteral("Номер:"), QStringLiteral("Дата:"), QStringLiteral("ФО:"),
          QStringLiteral("Организация:"), QStringLiteral("Склад:"), QStringLiteral("Специалист:")}},
        {"OsbOutForm",
         [] { NewStockDocument(StockDocType::Consumption, nullptr); },
         {QStringLiteral("Номер:"), QStringLiteral("Дата:"), QStringLiteral("ФО:"),
          QStringLiteral("Организация:"), QStringLiteral("МОЛ:")},
         clear("FrPerE")},
        {"OsbGioForm",
         [] { NewStockDocument(StockDocType::WriteOff, nullptr); },
         {QStringLiteral("Номер:"), QStringLiteral("Дата:"), QStringLiteral("ФО:"),
          QStringLiteral("Организация:"), QStringLiteral("Склад:"), QStringLiteral("Отпустил:"),
          QStringLiteral("Специалист:")}},
        {"ParForm",
         [] { EnsureOsfsDM(nullptr)->InsertLot(); },
         {QStringLiteral("Материал:"), QStringLiteral("Склад:"),
          QStringLiteral("Цена в партии за 1 ед.:"), QStringLiteral("ФО:")}},
    };
    for (const TRequiredCase& c : cases) {
        SCOPED_TRACE(c.Editor);
        TOkRunner runner(Dialogs_);
        runner.Editor = QLatin1String(c.Editor);
        runner.Prepare = c.Prepare;
        try {
            c.Open();
        } catch (const std::exception& e) {
            ADD_FAILURE() << "opening: " << e.what();
        }
        QCoreApplication::processEvents();
        if (!runner.Seen.Shown) {
            ADD_FAILURE() << "not shown; shown: " << runner.Names.join(u',').toStdString();
            continue;
        }
        for (const QString& caption : c.Captions)
            EXPECT_TRUE(runner.Seen.Underlined.contains(caption))
                << caption.toStdString() << " of "
                << runner.Seen.Underlined.join(u'|').toStdString();
        EXPECT_TRUE(!runner.Seen.Messages.isEmpty() && SaysUnderlined(runner.Seen.Messages.first()))
            << runner.Seen.Messages.join(u'|').toStdString();
    }
}

} // namespace

KV_INSTANTIATE_ENGINES(RequiredCaptionsTest);
