#include "core/lib/Messages.h"

#include "core/db/Query.h"
#include "core/db/SharedQueries.h"
#include "core/lib/Localization.h"

#include <map>

namespace {
std::map<int, const char*>& BuiltIn()
{
    static std::map<int, const char*> texts = {
        {101, "Пользователь: "},
        {141, "Тексты окна "},
        {142, " будут записаны в таблицу локализации LOC. "},
        {143, "Зарегистрировать тексты окна "},
        {738, "Книжная"},
        {739, "Альбомная"},
        {740, "Книжная"},
        {741, "Альбомная"},
        {742, "Шаблон документа не выбран."},
        {743, "Шаблон документа не выбран или не указан клиент: документ не может быть "
              "открыт в редакторе."},
        // The visits' delete and its audit note, asked and written by the client card and by the
        // visits alike.
        {1800, "Удалить запись о приеме / контакте?"},
        {1830, "Удален прием / контакт"},
    };
    return texts;
}

bool ShowNumbers = false;

// Read on every call, so that a text another workstation changes is seen at once.
QString ReadText(int number, const QString& column)
{
    TDatabase* db = MainDatabase();
    if (!db || !db->Connected())
        return {};
    try {
        TQuery q(db);
        // The column is one of four fixed names; the number is bound.
        q.SetSql(QStringLiteral("select %1 from MESSAGES where MES_NO = :MesNo").arg(column));
        q.SetParam(QStringLiteral("MesNo"), number);
        q.Open();
        return q.Eof() ? QString() : q.Fields(0).AsString();
    } catch (const EDatabaseError&) {
        return {};
    }
}
} // namespace

void AddBuiltInMessages(std::initializer_list<std::pair<int, const char*>> texts)
{
    for (const auto& [number, text] : texts)
        BuiltIn().emplace(number, text);
}

QString MessageColumn()
{
    if (TranslationSwitchOn()) {
        const QString language = CurrentLanguage();
        if (language == QLatin1String("Spanish"))
            return QStringLiteral("MES_ESP");
        if (language == QLatin1String("English"))
            return QStringLiteral("MES_ENG");
        if (language == QLatin1String("German"))
            return QStringLiteral("MES_GER");
    }
    return QStringLiteral("MES_RUS");
}

QString GetMes(int number)
{
    QString text = ReadText(number, MessageColumn());
    if (text.isEmpty()) {
        const auto it = BuiltIn().find(number);
        if (it != BuiltIn().end())
            text = QString::fromUtf8(it->second);
    }
    // An empty text is marked as a missing one is, so that it can be found and filled in.
    if (ShowNumbers || text.isEmpty())
        text += QStringLiteral(" Mes(%1)").arg(number);
    return text;
}

QString GetMesRus(int number)
{
    const QString text = ReadText(number, QStringLiteral("MES_RUS"));
    if (!text.isEmpty())
        return text;
    const auto it = BuiltIn().find(number);
    return it != BuiltIn().end() ? QString::fromUtf8(it->second) : QString();
}

void SetShowMessageNumbers(bool show)
{
    ShowNumbers = show;
}

bool ShowMessageNumbers()
{
    return ShowNumbers;
}
