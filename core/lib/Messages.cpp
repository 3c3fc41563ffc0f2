#include "core/lib/Messages.h"

#include "core/db/Query.h"
#include "core/db/SharedQueries.h"
#include "core/lib/Localization.h"

#include <QHash>
#include <QPointer>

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
    };
    return texts;
}

struct TMessageCache
{
    QPointer<TDatabase> Db; // null again once that connection object is gone
    QString Where;
    QHash<QString, QHash<int, QString>> Texts; // by column, then number
};

TMessageCache& Cache()
{
    static TMessageCache cache;
    return cache;
}

bool ShowNumbers = false;

QString ReadText(int number, const QString& column)
{
    TDatabase* db = MainDatabase();
    if (!db || !db->Connected())
        return {};
    TMessageCache& cache = Cache();
    const TConnectionParams& p = db->Params();
    const QString where = db->ConnectionName() + u'|' + p.FileName + u'|' + p.Host + u'|' +
                          p.DatabaseName + u'|' + p.Options;
    if (cache.Db.data() != db || cache.Where != where) {
        cache.Texts.clear();
        cache.Db = db;
        cache.Where = where;
    }
    QHash<int, QString>& texts = cache.Texts[column];
    const auto it = texts.constFind(number);
    if (it != texts.constEnd())
        return *it;
    QString text;
    try {
        TQuery q(db);
        // The column is one of four fixed names; the number is bound.
        q.SetSql(QStringLiteral("select %1 from MESSAGES where MES_NO = :MesNo").arg(column));
        q.SetParam(QStringLiteral("MesNo"), number);
        q.Open();
        if (!q.Eof())
            text = q.Fields(0).AsString();
    } catch (const EDatabaseError&) {
        return {};
    }
    texts.insert(number, text);
    return text;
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
    // A text of the program's own may be empty on purpose (a suffix that says nothing); only a
    // message found nowhere is marked.
    bool known = !text.isEmpty();
    if (!known) {
        const auto it = BuiltIn().find(number);
        if (it != BuiltIn().end()) {
            text = QString::fromUtf8(it->second);
            known = true;
        }
    }
    if (ShowNumbers || !known)
        text += QStringLiteral(" Mes(%1)").arg(number);
    return text;
}

void SetShowMessageNumbers(bool show)
{
    ShowNumbers = show;
}

bool ShowMessageNumbers()
{
    return ShowNumbers;
}

void InvalidateMessageCache()
{
    Cache() = TMessageCache();
}
