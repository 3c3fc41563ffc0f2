#include "core/shell/FormsRegistry.h"

#include "core/lib/Messages.h"

#include <map>

const std::vector<TRegistrySlotDef>& RegistrySlotDefs()
{
    // clang-format off
    static const std::vector<TRegistrySlotDef> defs = {
        {0, "a", "", ""},
        {1, "ActsForm", "ActsAction", "Задачи и поручения"},
        {2, "ArmsForm", "ArmsAction", "Рабочие места"},
        {3, "AudsForm", "AudsAction", "Аудит работы пользователей"},
        {4, "AdvsForm", "AdvsAction", "Статистика по рекламе"},
        {5, "BiosForm", "BiosAction", "Учет рабочего времени"},
        {6, "ConsForm", "ConsAction", "Договоры"},
        {7, "CountrysForm", "CountriesAction", "Страны"},
        {8, "CurrencyForm", "CurrencyAction", "Курсы валют"},
        {9, "DoctorsForm", "DocsAction", "Специалисты и штатное расписание"},
        {10, "DiasForm", "DiasAction", "Диагнозы"},
        {11, "DistrsForm", "DistrsAction", "Районы"},
        {12, "DocTypesForm", "DocTypesAction", "Типы документов"},
        {13, "DotsForm", "DotsAction", "Документы"},
        {14, "", "", "Выбор подразделения"},
        {15, "EditorForm", "EditorAction", "Редактор документов RTF"},
        {16, "ExpABForm", "ExpABAction", "Резервный перенос данных"},
        {17, "FirNamesForm", "", ""},
        {18, "FilsForm", "FilsAction", "Хранилище данных"},
        {19, "HiesForm", "HiesAction", "План и управление помещениями"},
        {20, "HolidaysForm", "HolidaysAction", "Праздники"},
        {21, "JobsForm", "JobsAction", "Услуги"},
        {22, "", "", "Выбор услуг"},
        {23, "HcpsForm", "HcpsAction", "Служба размещение"},
        {24, "", "", ""},
        {25, "LocsForm", "LocsAction", "Многоязычная поддержка"},
        {26, "LabsForm", "LabsAction", "Комплексные обследования"},
        {27, "MainForm", "", ""},
        {28, "MonitorForm", "MonitorAction", "SQL Monitor"},
        {29, "NotsForm", "NotsAction", "Записи и обследования"},
        {30, "", "", ""},
        {31, "ObjsForm", "ObjsAction", "Объекты работы"},
        {32, "OrgsForm", "OrgsAction", "Организации"},
        {33, "OjbsForm", "OjbsAction", "Общий учет услуг"},
        {34, "OsfsForm", "OsfsAction", "Общий учет материалов", 1558},
        {35, "OrvsForm", "OrvsAction", "Счета"},
        {36, "OpssForm", "OpssAction", "Общий учет начислений и платежей"},
        {37, "OslsForm", "OslsAction", "Расчет зарплаты"},
        {38, "", "", ""},
        {39, "", "", ""},
        {40, "OdisForm", "OdisAction", "Общий учет и контроль стандартов"},
        {41, "PacsForm", "PacsAction", "Пакеты обмена данными"},
        {42, "PatientsForm", "PatsAction", "Клиенты"},
        {43, "", "", ""},
        {44, "", "", ""},
        {45, "ParsForm", "ParsAction", "Шаблонные формы"},
        {46, "PayMethodsForm", "PaysAction", "Формы оплаты"},
        {47, "", "", ""},
        {48, "PicturesForm", "", ""},
        {49, "RcpsForm", "RcpsAction", "Расписание работы"},
        {50, "RstsForm", "RstsAction", "Служба питания"},
        {51, "SlsDocsForm", "SlsDocsAction", "Статистика по специалистам"},
        {52, "SlsOpesForm", "SlsOpesAction", "Статистика по администраторам"},
        {53, "SlsTotForm", "SlsTotAction", "Статистика по предприятию"},
        {54, "StaffStatusForm", "StaffStatusAction", "Категории сотрудников"},
        {55, "SecsForm", "SecsAction", "Участки обслуживания"},
        {56, "SecNamesForm", "", ""},
        {57, "SettlsForm", "SettlsAction", "Населенные пункты"},
        {58, "StatsForm", "PerStatusAction", "Категории клиентов"},
        {59, "StreetsForm", "StreetsAction", "Улицы"},
        {60, "StfsForm", "StfsAction", "Материалы"},
        {61, "", "", ""},
        {62, "TarifsForm", "TrfsAction", "Тарифы оплаты"},
        {63, "TerrsForm", "TerrsAction", "Территории"},
        {64, "VissForm", "VisAction", "Общий учет событий"},
        {65, "", "", ""},
        {66, "VisDayForm", "VisDayAction", "Запись на день"},
        {67, "VisDaysForm", "VisDaysAction", "Запись по дням"},
        {68, "VhssForm", "VhssAction", "Статистика по заселению"},
        {69, "", "", ""},
        {70, "UnitsForm", "UnitsAction", "Единицы измерения"},
        {71, "UsersForm", "UsersAction", "Пользователи"},
        {72, "z", "", ""},
    };
    // clang-format on
    return defs;
}

TFormsRegistry& FormsRegistry()
{
    static TFormsRegistry registry;
    return registry;
}

void TFormsRegistry::Fill()
{
    for (const TRegistrySlotDef& d : RegistrySlotDefs())
        FNames[size_t(d.Slot)] = QString::fromUtf8(d.FormName).left(80);
}

QString TFormsRegistry::Name(int slot) const
{
    return Valid(slot) ? FNames[size_t(slot)] : QString();
}

QString TFormsRegistry::ActionName(int slot) const
{
    return Valid(slot) ? QString::fromLatin1(RegistrySlotDefs()[size_t(slot)].Action) : QString();
}

QString TFormsRegistry::Title(int slot) const
{
    if (!Valid(slot))
        return {};
    const TRegistrySlotDef& d = RegistrySlotDefs()[size_t(slot)];
    if (d.TitleMessage != 0) {
        AddBuiltInMessages({{d.TitleMessage, d.Title}});
        return GetMes(d.TitleMessage);
    }
    return QString::fromUtf8(d.Title);
}

int TFormsRegistry::FindByName(const QString& formName) const
{
    if (formName.isEmpty())
        return -1;
    for (int i = 0; i < FormsRegistrySize; ++i)
        if (FNames[size_t(i)] == formName)
            return i;
    return -1;
}

void TFormsRegistry::SetGranted(int slot, bool granted)
{
    if (Valid(slot))
        FGranted[size_t(slot)] = granted;
}

void TFormsRegistry::SetCreated(int slot, bool created)
{
    if (Valid(slot))
        FCreated[size_t(slot)] = created;
}

void TFormsRegistry::ClearFlags()
{
    FGranted.fill(false);
    FCreated.fill(false);
}

void TFormsRegistry::AttachWindow(int slot, QWidget* window)
{
    if (!Valid(slot) || !window)
        return;
    FWindows[size_t(slot)] = window;
    FCreated[size_t(slot)] = true;
    QObject::connect(window, &QObject::destroyed, [this, slot, window] {
        if (FWindows[size_t(slot)] && FWindows[size_t(slot)] != window)
            return; // another window took the slot meanwhile
        FCreated[size_t(slot)] = false;
        if (OnWindowDestroyed)
            OnWindowDestroyed(slot);
    });
}

namespace {
std::map<int, TWindowFactory>& Factories()
{
    static std::map<int, TWindowFactory> factories;
    return factories;
}
} // namespace

void RegisterWindowFactory(int slot, TWindowFactory factory)
{
    Factories()[slot] = std::move(factory);
}

TWindowFactory WindowFactory(int slot)
{
    const auto it = Factories().find(slot);
    return it == Factories().end() ? TWindowFactory() : it->second;
}
