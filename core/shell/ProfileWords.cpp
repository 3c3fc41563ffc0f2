/*
 * Turns a profile code into a ready set of interface words: captions and hints keyed by action
 * name, visibility flags and a navigator page. ProfileWords compares the code with the known ones
 * and builds a fresh value on each call, so callers share no state. Two branches start from
 * TradeWords, two from StaffWords, which itself layers changes over TradeWords, and the remaining
 * two fill an empty value themselves.
 */
#include "core/shell/ProfileWords.h"

namespace {

// The four trade-like profiles share most words; each differs in a few.
TProfileWords TradeWords()
{
    // A change here also reaches the profiles built through StaffWords, so one meant for a single
    // profile belongs in its branch of ProfileWords.
    TProfileWords w;
    w.Captions = {
        {QStringLiteral("DiasAction"), QStringLiteral("Стандарты работ")},
        {QStringLiteral("VisDayAction"), QStringLiteral("Ежедневник / график контактов")},
        {QStringLiteral("LabsAction"), QStringLiteral("Комплексные исследования")},
        {QStringLiteral("OdisAction"), QStringLiteral("Общий учет и контроль стандартов")}};
    // Hints cover more actions than Captions: JobsAction, StfsAction and ConsAction have a hint
    // but no caption, so a reader of either map must allow for a missing key.
    w.Hints = {
        {QStringLiteral("DiasAction"), QStringLiteral("Справочник стандартов работ")},
        {QStringLiteral("VisDayAction"), QStringLiteral("Ежедневник и график контактов")},
        {QStringLiteral("LabsAction"),
         QStringLiteral("Комплексные исследования по настраиваемым формам данных")},
        {QStringLiteral("JobsAction"), QStringLiteral("Справочник работ и товаров")},
        {QStringLiteral("StfsAction"), QStringLiteral("Справочник материалов и оборудования")},
        {QStringLiteral("ConsAction"), QStringLiteral("Договоры, счета, платежи")},
        {QStringLiteral("OdisAction"), QStringLiteral("Общий учет и контроль стандартов")}};
    w.ShortcutPanelsVisible = true;
    w.DotsButtonVisible = true;
    w.OsfsButtonVisible = false;
    w.NavigatorPage = QStringLiteral("Структура");
    return w;
}

// Indexing replaces the LabsAction texts inherited from TradeWords and inserts NotsAction as a new
// key, so Captions grows from four entries to five and Hints from seven to eight.
TProfileWords StaffWords()
{
    TProfileWords w = TradeWords();
    w.Captions[QStringLiteral("LabsAction")] = QStringLiteral("Комплексный отбор");
    w.Hints[QStringLiteral("LabsAction")] = QStringLiteral("Комплексный отбор соискателей");
    w.Captions[QStringLiteral("NotsAction")] = QStringLiteral("Параметры и документы");
    w.Hints[QStringLiteral("NotsAction")] =
        QStringLiteral("Параметры и документы по делам о подборе персонала");
    return w;
}

} // namespace

// The match is exact and case-sensitive, so a code in lower case or with a trailing space gets no
// words at all.
std::optional<TProfileWords> ProfileWords(const QString& code)
{
    if (code == u"KARVWARE") {
        TProfileWords w = TradeWords();
        // Replaces the shared JobsAction hint, while OpssAction is a new key with a hint only;
        // Captions stays as TradeWords made it.
        w.Hints[QStringLiteral("JobsAction")] = QStringLiteral("Справочник товаров и услуг");
        w.Hints[QStringLiteral("OpssAction")] = QStringLiteral("Книга операций");
        w.ClearByDivision = true;
        return w;
    }
    if (code == u"KARVSALE") {
        TProfileWords w = TradeWords();
        // Must follow the TradeWords call, which has already set the page to another title.
        w.NavigatorPage = QStringLiteral("Проекты");
        w.TickByProject = true;
        return w;
    }
    if (code == u"KARVSTAFF") {
        TProfileWords w = StaffWords();
        w.NavigatorPage = QStringLiteral("Проекты");
        w.TickByProject = true;
        return w;
    }
    // Takes the staff words unchanged, so unlike the branch above it keeps the navigator page from
    // TradeWords and does not set TickByProject.
    if (code == u"KARVFOOD")
        return StaffWords();
    if (code == u"KARVHOME") {
        // Starts from a default TProfileWords, so later edits to TradeWords do not reach this
        // profile. DotsButtonVisible and OsfsButtonVisible are not assigned here and keep the
        // type's own defaults.
        TProfileWords w;
        w.Captions = {
            {QStringLiteral("DiasAction"), QStringLiteral("&Стандарты услуг")},
            {QStringLiteral("VisDayAction"), QStringLiteral("Ежедневник")},
            {QStringLiteral("LabsAction"), QStringLiteral("Комплексные обследования")},
            {QStringLiteral("OdisAction"), QStringLiteral("Общий учет и контроль стандартов")}};
        w.Hints = {
            {QStringLiteral("DiasAction"), QStringLiteral("Справочник стандартов услуг")},
            {QStringLiteral("VisDayAction"), QStringLiteral("Ежедневник и график контактов")},
            {QStringLiteral("LabsAction"),
             QStringLiteral("Комплексные обследования по настраиваемым формам данных")},
            {QStringLiteral("ConsAction"), QStringLiteral("Договоры, счета, платежи")},
            {QStringLiteral("OdisAction"), QStringLiteral("Общий учет и контроль стандартов")}};
        w.ShortcutPanelsVisible = true;
        w.NavigatorPage = QStringLiteral("Структура");
        return w;
    }
    // Both codes get identical words, and the three visibility flags are the reverse of those in
    // TradeWords.
    if (code == u"KARVELIN" || code == u"KARVDENT") {
        TProfileWords w;
        w.Captions = {{QStringLiteral("DiasAction"), QStringLiteral("&Диагнозы")},
                      {QStringLiteral("VisDayAction"), QStringLiteral("Запись на прием")},
                      {QStringLiteral("LabsAction"), QStringLiteral("Комплексные обследования")},
                      {QStringLiteral("OdisAction"),
                       QStringLiteral("Общий учет диагнозов и контроль стандартов")}};
        w.Hints = {
            {QStringLiteral("DiasAction"), QStringLiteral("Справочник диагнозов")},
            {QStringLiteral("VisDayAction"), QStringLiteral("График приемов")},
            {QStringLiteral("LabsAction"),
             QStringLiteral("Комплексные обследования по настраиваемым формам данных")},
            {QStringLiteral("ConsAction"), QStringLiteral("Договоры и программы обслуживания")},
            {QStringLiteral("OdisAction"),
             QStringLiteral("Общий учет диагнозов и контроль стандартов")}};
        w.ShortcutPanelsVisible = false;
        w.DotsButtonVisible = false;
        w.OsfsButtonVisible = true;
        w.NavigatorPage = QStringLiteral("Структура");
        return w;
    }
    // An empty optional lets the caller tell an unknown code from a profile whose maps merely lack
    // some action.
    return std::nullopt;
}
