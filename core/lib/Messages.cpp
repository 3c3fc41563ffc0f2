#include "core/lib/Messages.h"

#include "core/db/Query.h"
#include "core/db/SharedQueries.h"
#include "core/lib/Localization.h"

#include <map>
#include <optional>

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

// Read on every call, so that a text another workstation changes is seen at once. Nothing when
// the table has no row of the number or the row has no text in the column (a translation not
// made yet); the text, empty or not, when it has one.
std::optional<QString> ReadText(int number, const QString& column)
{
    TDatabase* db = MainDatabase();
    if (!db || !db->Connected())
        return std::nullopt;
    try {
        TQuery q(db);
        // The column is one of four fixed names; the number is bound.
        q.SetSql(QStringLiteral("select %1 from MESSAGES where MES_NO = :MesNo").arg(column));
        q.SetParam(QStringLiteral("MesNo"), number);
        q.Open();
        if (q.Eof() || q.Fields(0).IsNull())
            return std::nullopt;
        return q.Fields(0).AsString();
    } catch (const EDatabaseError&) {
        return std::nullopt;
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
    const std::optional<QString> stored = ReadText(number, MessageColumn());
    QString text = stored.value_or(QString());
    bool known = stored.has_value();
    if (text.isEmpty()) {
        const auto it = BuiltIn().find(number);
        if (it != BuiltIn().end()) {
            text = QString::fromUtf8(it->second);
            known = true;
        }
    }
    // Only a number that has no text at all is marked, so that it can be found and filled in.
    // Some texts are empty on purpose (the tail after a count or a name) and are shown so.
    if (ShowNumbers || !known)
        text += QStringLiteral(" Mes(%1)").arg(number);
    return text;
}

QString GetMesRus(int number)
{
    const QString text = ReadText(number, QStringLiteral("MES_RUS")).value_or(QString());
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
