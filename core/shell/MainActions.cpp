/*
 * Holds the main window's commands, menus and tool bars as constant data that the window is built
 * from. The action table is the root: the menu and tool-bar lists refer to its rows by name only,
 * and the lookup by name turns such a name back into its row. Each table is a function-local
 * static, built when its getter is first called and unchanged afterwards, so the getters can be
 * called in any order and their references hold until the program's statics are destroyed. The
 * names are the only link between the tables, so renaming an action means editing its row and
 * every list that mentions it.
 */
#include "core/shell/MainActions.h"

namespace {
using O = TMainActionDef::TOpen;
}

// A row gives name, caption, hint, shortcut, slot, way of opening and, optionally, the active form
// code. Slot and way of opening go together: a row with slot -1 has O::None, and a row with a real
// slot has one of the other three values. For example, EditorAction has slot 15 with O::MdiNormal,
// so its window is not maximised, and ObjsAction has slot 31 with O::Modal. Rows of six values
// keep ActiveCodeAfter at its default of -1; BiosAction, AdvsAction and JobsAction set it, each to
// its own slot number. An ampersand in a caption marks the letter after it as the keyboard
// mnemonic.
const std::vector<TMainActionDef>& MainActionDefs()
{
    // clang-format off
    static const std::vector<TMainActionDef> defs = {
        // Open actions of the forms registry's windows.
        {"PatsAction", "Клиенты", "Список клиентов", "", 42, O::Mdi},
        {"OrgsAction", "Организации", "Организации", "", 32, O::Mdi},
        {"DocsAction", "Специалисты и штатное расписание", "Специалисты и штатное расписание", "", 9, O::Mdi},
        {"ConsAction", "Договоры", "Договоры и программы обслуживания", "", 6, O::Mdi},
        {"OrvsAction", "Счета", "", "", 35, O::Mdi},
        {"OpssAction", "Общий учет &начислений и платежей", "Общий учет начислений и платежей", "", 36, O::Mdi},
        {"ActsAction", "Задачи и поручения", "Задачи, контакты и поручения", "", 1, O::Mdi},
        {"DotsAction", "&Документы", "Документы", "", 13, O::Mdi},
        {"FilsAction", "Хранилище данных", "", "", 18, O::Mdi},
        {"NotsAction", "Записи и обследования", "Записи и обследования", "", 29, O::Mdi},
        {"LabsAction", "Комплексные обследования", "Комплексные обследования по настраиваемым формам данных", "", 26, O::Mdi},
        {"RcpsAction", "Расписание работы", "Расписание работы", "", 49, O::Mdi},
        {"VisDayAction", "Запись на день", "Запись на прием", "", 66, O::Mdi},
        {"VisDaysAction", "Запись по дням", "", "", 67, O::Mdi},
        {"HiesAction", "План и управление помещениями", "Структура помещений и складов", "", 19, O::Mdi},
        {"HcpsAction", "Служба размещение", "Карта загрузки помещений", "", 23, O::Mdi},
        {"RstsAction", "Служба питания", "", "", 50, O::Mdi},
        {"BiosAction", "Учет рабочего времени", "Учет рабочего времени", "", 5, O::Mdi, 5},
        {"VisAction", "Общий учет &событий", "Общий учет и статистика по событиям", "", 64, O::Mdi},
        {"OdisAction", "Общий учет и контроль стандартов", "Общий учет и контроль стандартов работ", "", 40, O::Mdi},
        {"OjbsAction", "Общий учет &услуг", "Общий учет и статистика по услугам", "", 33, O::Mdi},
        {"OsfsAction", "Общий учет &материалов", "Склад и учет материалов", "", 34, O::Mdi},
        {"OslsAction", "Р&асчет зарплаты", "Расчет зарплаты", "", 37, O::Mdi},
        {"SlsTotAction", "Статистика по &предприятию", "Статистика по предприятию", "", 53, O::Mdi},
        {"SlsDocsAction", "Статистика по &специалистам", "Статистика по специалистам", "", 51, O::Mdi},
        {"SlsOpesAction", "Статистика  по &администраторам", "Статистика по администраторам", "", 52, O::Mdi},
        {"AdvsAction", "Статистика по рекламе", "", "", 4, O::Mdi, 4},
        {"VhssAction", "Статистика по &заселению", "Статистика по заселению", "", 68, O::Mdi},
        {"ParsAction", "&Шаблонные формы", "Справочник форм и параметров", "", 45, O::Mdi},
        {"DiasAction", "&Диагнозы", "Справочник диагнозов", "", 10, O::Mdi},
        {"JobsAction", "&Услуги", "Справочник услуг и товаров", "", 21, O::Mdi, 21},
        {"StfsAction", "&Материалы", "Справочник лекарственных средств, материалов и оборудования", "", 60, O::Mdi},
        {"TrfsAction", "Тарифы &оплаты", "Тарифы оплаты", "", 62, O::Mdi},
        {"PaysAction", "Формы оплаты", "Формы оплаты", "", 46, O::Mdi},
        {"CurrencyAction", "Курсы валют", "Курсы валют", "", 8, O::Mdi},
        {"UnitsAction", "&Единицы измерения", "Единицы измерения", "", 70, O::Mdi},
        {"PerStatusAction", "Категории кл&иентов", "Категории клиентов", "", 58, O::Mdi},
        {"StaffStatusAction", "К&атегории сотрудников", "Категории сотрудников", "", 54, O::Mdi},
        {"HolidaysAction", "Пр&аздники", "Праздники", "", 20, O::Mdi},
        {"DocTypesAction", "Типы &документов", "Типы документов", "", 12, O::Mdi},
        {"CountriesAction", "С&траны", "Страны", "", 7, O::Mdi},
        {"TerrsAction", "Те&рритории", "Территории", "", 63, O::Mdi},
        {"DistrsAction", "Ра&йоны", "Районы", "", 11, O::Mdi},
        {"SettlsAction", "&Населенные пункты", "Населенные пункты", "", 57, O::Mdi},
        {"StreetsAction", "&Улицы", "Улицы", "", 59, O::Mdi},
        {"SecsAction", "У&частки", "Участки обслуживания", "", 55, O::Mdi},
        {"UsersAction", "&Пользователи...", "Пользователи...", "", 71, O::Mdi},
        {"ArmsAction", "&Рабочие места...", "Рабочие места...", "", 2, O::Mdi},
        {"AudsAction", "Ауд&ит работы пользователей", "Аудит работы пользователей", "", 3, O::Mdi},
        {"LocsAction", "&Многоязычная поддержка", "", "", 25, O::Mdi},
        {"MonitorAction", "SQL Monitor", "", "", 28, O::Mdi},
        {"PacsAction", "&Пакеты обмена данными", "Обмен данными", "", 41, O::Mdi},
        {"ExpABAction", "Резервный перенос &данных", "", "", 16, O::Mdi},
        {"EditorAction", "&Редактор документов RTF", "Редактор документов", "", 15, O::MdiNormal},
        {"ObjsAction", "&Объекты работы", "", "", 31, O::Modal},
        // Other actions.
        {"OpenArmAction", "&Открыть рабочее место...", "", "", -1, O::None},
        {"OpenBaseAction", "Открыть базу...", "", "", -1, O::None},
        {"PreAction", "&Настройки общие...", "", "", -1, O::None},
        {"OptAction", "Настройки &частные...", "", "", -1, O::None},
        {"PrintSetupAction", "&Настройка принтера...", "", "Ctrl+P", -1, O::None},
        {"SparkAction", "Настройка фискального регистратора...", "", "", -1, O::None},
        {"ToolsSetupAction", "Настройка параметров обработки &изображений", "", "", -1, O::None},
        {"FileExitAction", "&Выход", "", "Ctrl+X", -1, O::None},
        {"TmgAction", "Шаблонные &поля", "", "", -1, O::None},
        {"REditorAction", "Редактор документов RVF", "", "", -1, O::None},
        {"FlexEditorAction", "Редактор векторной &графики", "", "", -1, O::None},
        {"AlarmAction", "Контроль напоминаний", "", "", -1, O::None},
        {"ShowMesAction", "Показывать номера сообщений", "", "", -1, O::None},
        {"SaveBaseAction", "&Резервное копирование базы данных...", "", "", -1, O::None},
        {"ClearBAction", "Частичная очистка базы...", "", "", -1, O::None},
        {"ClearBaseAction", "&Полная очистка базы...", "", "", -1, O::None},
        {"RollBackAction", "&Откат назад", "", "", -1, O::None},
        {"ImpTimerOnAction", "&Включить таймер импорта принудительно", "", "", -1, O::None},
        {"ImpTimerOffAction", "В&ыключить таймер импорта принудительно", "", "", -1, O::None},
        {"ImpAllAction", "&Проверить буфер обмена", "", "", -1, O::None},
        {"Action7", "Служебные функции", "", "", -1, O::None},
        {"Action1", "Экран", "", "", -1, O::None},
        {"ExplorerAction", "Навигатор", "", "", -1, O::None},
        {"ToolBar1Action", "Панель &инструментов 1", "", "", -1, O::None},
        {"ToolBar2Action", "Панель &инструментов 2", "", "", -1, O::None},
        {"CascadeAction", "&Каскад", "", "", -1, O::None},
        {"TileVerAction", "Мозаика &вертикальная", "", "", -1, O::None},
        {"TileHorAction", "Мозаика &горизонтальная", "", "", -1, O::None},
        {"MinimizeAllAction", "&Минимизировать все", "", "", -1, O::None},
        {"HelpContentsAction", "&Содержание", "", "", -1, O::None},
        {"WhatNewAction", "Что нового?", "", "", -1, O::None},
        {"HelpSearchAction", "&Поиск помощи о...", "", "", -1, O::None},
        {"HelpHowToUseAction", "&Как использовать помощь", "", "", -1, O::None},
        {"AboutItemAction", "&О системе...", "", "", -1, O::None},
    };
    // clang-format on
    return defs;
}

// Scans the action table from the top and returns a pointer to the row itself, not a copy. The
// pointer belongs to the static table, so callers must not delete it, and they may keep it because
// the vector is const and never reallocates. The cost grows with the number of rows, which is fine
// for building menus or answering a click.
const TMainActionDef* FindMainActionDef(const QString& name)
{
    // The match is exact and case-sensitive, and the first hit wins, so a second row with the same
    // name could never be found. QLatin1String reads each byte as one character, which is enough
    // for action names as long as they stay plain ASCII; the Cyrillic captions could not be
    // compared this way.
    for (const TMainActionDef& d : MainActionDefs())
        if (name == QLatin1String(d.Name))
            return &d;
    // Null is a normal answer and callers have to test for it. The list markers "-" and "<" have
    // no row, and a decorated entry does not match as it stands: "OpssAction=Платежи" gives null,
    // while the part before the equals sign, "OpssAction", finds the row with slot 36. In the same
    // way ">Action7" matches only without its leading sign.
    return nullptr;
}

// The order of the menus and of their items is the order of these lists. Besides the markers
// described at the type, an item may be written as name, equals sign, text, which pairs the action
// with a caption for that one place. OpssAction, for instance, is "Платежи" under "Данные" but is
// listed plainly under "Статистика", where the caption in its row applies. In "Сервис" the entry
// ">Action7" starts a submenu named by an action row, and everything up to "<" belongs to it, its
// separators included, so the two markers must stay paired. An action may appear in several menus,
// as DotsAction does.
const std::vector<TMenuDef>& MainMenuDefs()
{
    // clang-format off
    static const std::vector<TMenuDef> menus = {
        {"Файл", {"OpenArmAction", "OpenBaseAction", "-", "UsersAction", "ArmsAction", "AudsAction", "-",
                  "PreAction", "OptAction", "-", "PrintSetupAction", "SparkAction", "ToolsSetupAction", "-",
                  "FileExitAction"}},
        {"Данные", {"PatsAction", "OrgsAction", "DocsAction", "-", "ConsAction", "OrvsAction", "OpssAction=Платежи",
                    "ActsAction", "-", "DotsAction", "-", "FilsAction", "NotsAction", "LabsAction", "-",
                    "RcpsAction", "VisDayAction", "-", "HiesAction", "HcpsAction", "RstsAction", "-", "BiosAction"}},
        {"Документы", {"DotsAction", "-", "EditorAction", "REditorAction=Редактор документов &RVF",
                       "FlexEditorAction", "-", "TmgAction"}},
        {"Статистика", {"VisAction", "OdisAction", "OjbsAction", "OpssAction", "OsfsAction", "-", "OslsAction", "-",
                        "SlsTotAction", "SlsDocsAction", "SlsOpesAction", "-", "AdvsAction", "VhssAction"}},
        {"Справочники", {"ParsAction", "DiasAction", "JobsAction", "StfsAction", "-", "TrfsAction", "PaysAction",
                         "CurrencyAction", "-", "UnitsAction", "PerStatusAction", "StaffStatusAction", "ObjsAction", "-",
                         "HolidaysAction", "DocTypesAction", "-", "CountriesAction", "TerrsAction", "DistrsAction",
                         "SettlsAction", "StreetsAction", "SecsAction"}},
        {"Опции", {"AlarmAction", "ShowMesAction", "-", "LocsAction"}},
        {"Сервис", {"MonitorAction=&SQL Monitor", "PacsAction", "ExpABAction", "-", "ImpTimerOnAction",
                    "ImpTimerOffAction", "-", "ImpAllAction", "-", ">Action7", "SaveBaseAction", "-", "ClearBAction",
                    "ClearBaseAction", "-", "RollBackAction", "Action1", "<"}},
        {"Окна", {"ExplorerAction", "-", "ToolBar1Action", "ToolBar2Action", "-", "CascadeAction", "TileVerAction",
                  "TileHorAction", "MinimizeAllAction"}},
        {"Помощь", {"HelpContentsAction", "WhatNewAction", "-", "HelpSearchAction", "HelpHowToUseAction", "-",
                    "AboutItemAction"}},
    };
    // clang-format on
    return menus;
}

// Lists the first tool bar's buttons from start to end, with "-" between groups. Entries here are
// bare action names: the caption override and the submenu markers used in the menu lists do not
// occur, so code reading this list has just two cases to tell apart, a separator and a name to
// look up.
const std::vector<const char*>& ToolBar1Items()
{
    static const std::vector<const char*> items = {"PatsAction",
                                                   "OrgsAction",
                                                   "DocsAction",
                                                   "-",
                                                   "HiesAction",
                                                   "RcpsAction",
                                                   "VisDayAction",
                                                   "VisDaysAction",
                                                   "BiosAction",
                                                   "HcpsAction",
                                                   "RstsAction",
                                                   "-",
                                                   "FilsAction",
                                                   "NotsAction",
                                                   "LabsAction",
                                                   "-",
                                                   "ActsAction",
                                                   "DotsAction",
                                                   "OrvsAction",
                                                   "ConsAction",
                                                   "-",
                                                   "VisAction",
                                                   "OdisAction",
                                                   "OjbsAction",
                                                   "OpssAction",
                                                   "OsfsAction",
                                                   "OslsAction",
                                                   "AdvsAction",
                                                   "-",
                                                   "SlsTotAction",
                                                   "SlsDocsAction",
                                                   "SlsOpesAction",
                                                   "VhssAction",
                                                   "-",
                                                   "ParsAction",
                                                   "DiasAction",
                                                   "JobsAction",
                                                   "StfsAction",
                                                   "-",
                                                   "UsersAction",
                                                   "ArmsAction",
                                                   "AudsAction",
                                                   "-",
                                                   "FileExitAction"};
    return items;
}

// The second tool bar follows the same format as the first, and the two lists share no action. Its
// entries are also found in the menus, so hiding this bar leaves them reachable there. Like the
// other getters it returns a reference to const data, so a caller that wants to filter or reorder
// the buttons has to work on its own copy.
const std::vector<const char*>& ToolBar2Items()
{
    // The entries do not all open the same way, so code using this list must go by each action's
    // row and not assume a list window. CurrencyAction, with slot 8, opens an MDI window;
    // ObjsAction opens a modal dialog; FlexEditorAction has slot -1 and is left for the main
    // window to handle. The elements are pointers to string literals, which live as long as the
    // program and need no freeing, but they must be compared by content, not by address.
    static const std::vector<const char*> items = {"CurrencyAction",
                                                   "-",
                                                   "TrfsAction",
                                                   "PaysAction",
                                                   "UnitsAction",
                                                   "-",
                                                   "DocTypesAction",
                                                   "ObjsAction",
                                                   "-",
                                                   "PerStatusAction",
                                                   "StaffStatusAction",
                                                   "CountriesAction",
                                                   "-",
                                                   "TerrsAction",
                                                   "DistrsAction",
                                                   "SettlsAction",
                                                   "-",
                                                   "StreetsAction",
                                                   "-",
                                                   "SecsAction",
                                                   "HolidaysAction",
                                                   "FlexEditorAction"};
    return items;
}
