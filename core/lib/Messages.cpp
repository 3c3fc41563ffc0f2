#include "core/lib/Messages.h"

#include "core/db/Query.h"
#include "core/db/SharedQueries.h"

#include <map>

namespace {
std::map<int, const char*>& BuiltIn()
{
    static std::map<int, const char*> texts = {
        {101, "Пользователь: "}, {738, "Книжная"},   {739, "Альбомная"},
        {740, "Книжная"},        {741, "Альбомная"}, {742, "Шаблон документа не выбран."},
    };
    return texts;
}
} // namespace

void AddBuiltInMessages(std::initializer_list<std::pair<int, const char*>> texts)
{
    for (const auto& [number, text] : texts)
        BuiltIn().emplace(number, text);
}

QString GetMes(int number)
{
    if (TDatabase* db = MainDatabase()) {
        try {
            TQuery q(db);
            q.SetSql(QStringLiteral("select MES_RUS from MESSAGES where MES_NO = :MesNo"));
            q.SetParam(QStringLiteral("MesNo"), number);
            q.Open();
            if (!q.Eof() && !q.Fields(0).AsString().isEmpty())
                return q.Fields(0).AsString();
        } catch (const EDatabaseError&) {
        }
    }
    const auto it = BuiltIn().find(number);
    return it == BuiltIn().end() ? QStringLiteral("Сообщение %1").arg(number)
                                 : QString::fromUtf8(it->second);
}
