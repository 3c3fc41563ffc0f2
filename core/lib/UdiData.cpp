/*
 * Builds one single-record query per editable table from a fixed list and runs inserts and updates
 * through an editor on them. Callers name a query; the list gives its table, key field and
 * sequence, and the work goes on to InsertViaFormKey or UpdateViaFormKey. The module is reached
 * through one global pointer, which SetUdiDM sets and the destructor clears. Openers leave
 * defaults for a new record in its public fields and reset them with ClearHandOver.
 */
#include "core/lib/UdiData.h"

#include "core/db/Database.h"
#include "core/db/Query.h"
#include "core/lib/IniFile.h"

namespace {
// Not owned: setting another module does not delete the former one.
TUdiDM* Instance = nullptr;
}

TUdiDM* UdiDM()
{
    return Instance;
}

void SetUdiDM(TUdiDM* module)
{
    Instance = module;
}

// This list drives the constructor and the lookups, so a new table needs only a line here. The
// names cannot be derived from each other: PERSONS goes with UdiDocQuery, and PERLISTS with PLI_NO
// but PELI_NO_SEQ. Query names must differ, since they are the keys of FQueries and emplace keeps
// the first of two.
const std::vector<TUdiDM::TTable>& TUdiDM::Tables()
{
    static const std::vector<TTable> tables = {
        {"CONTRACTS", "CNT_NO", "UdiConQuery", "CNT_NO_SEQ"},
        {"EXSTON", "EXS_NO", "UdiExsQuery", "EXS_NO_SEQ"},
        {"DIVISIONS", "DIV_NO", "UdiDivQuery", "DIV_NO_SEQ"},
        {"PARVALS", "PRV_NO", "UdiPrvQuery", "PRV_NO_SEQ"},
        {"PERSONS", "PER_NO", "UdiDocQuery", "PER_NO_SEQ"},
        {"WORKS", "WRK_NO", "UdiWorkQuery", "WRK_NO_SEQ"},
        {"STREETS", "STRT_NO", "UdiStrQuery", "STRT_NO_SEQ"},
        {"CABINETS", "CAB_NO", "UdiCabQuery", "CAB_NO_SEQ"},
        {"NOTES", "NOTE_NO", "UdiNotQuery", "NOTE_NO_SEQ"},
        {"VISITS", "VIS_NO", "UdiVisQuery", "VIS_NO_SEQ"},
        {"SETTLEMENTS", "SETT_NO", "UdiCitQuery", "SETT_NO_SEQ"},
        {"PERLISTS", "PLI_NO", "UdiPliQuery", "PELI_NO_SEQ"},
        {"ORGLISTS", "OLI_NO", "UdiOliQuery", "OLI_NO_SEQ"},
        {"ACTLISTS", "ALI_NO", "UdiAliQuery", "ALI_NO_SEQ"},
        {"ORGANIZATIONS", "ORG_NO", "UdiOrgQuery", "ORG_NO_SEQ"},
        {"PATSALDO", "PSA_NO", "UdiOsaQuery", "PSA_NO_SEQ"},
        {"ATTACHMENTS", "ATT_NO", "UdiAttQuery", "ATT_NO_SEQ"},
        {"ENCLOSURES", "ENC_NO", "UdiEncQuery", "ENC_NO_SEQ"},
        {"JOBSALS", "JSL_NO", "UdiJslQuery", "JSL_NO_SEQ"},
        {"LABLISTS", "LLI_NO", "UdiLliQuery", "LLI_NO_SEQ"},
        {"LABORATORY", "LAB_NO", "UdiLabQuery", "LAB_NO_SEQ"},
        {"CURRENCY", "CURRENCY_NO", "UdiCurQuery", "CUR_NO_SEQ"},
        {"PICTURES", "PIC_NO", "UdiPicQuery", "PIC_NO_SEQ"},
        {"PACKAGES", "PAC_NO", "UdiPacQuery", "PAC_NO_SEQ"},
        {"DOCTEMPLETS", "DOT_NO", "UdiDotQuery", "DOT_NO_SEQ"},
        {"EXCELREPS", "ERE_NO", "UdiEreQuery", "ERE_NO_SEQ"},
        {"EREPAR", "EPA_NO", "UdiEpaQuery", "EPA_NO_SEQ"},
        {"BASES", "BAS_NO", "UdiBasQuery", ""},
        {"UNITS", "UNIT_NO", "UdiUniQuery", "UNIT_NO_SEQ"},
        {"PARLIS", "PIL_NO", "UdiPilQuery", "PIL_NO_SEQ"},
        {"ORDERS", "ORD_NO", "UdiOrdQuery", ""},
        {"ORDPAS", "OPA_NO", "UdiOpaQuery", "OPA_NO_SEQ"},
        {"STATUS", "STS_NO", "UdiStsQuery", "STS_NO_SEQ"},
        {"FILES", "FIL_NO", "UdiFilQuery", "FIL_NO_SEQ"},
        {"PARTY", "PAR_NO", "", "PAR_NO_SEQ"},
    };
    return tables;
}

TUdiDM::TUdiDM(TDatabase* db, const TIniFile* ini, QObject* parent) : QObject(parent), FDb(db)
{
    for (const TTable& t : Tables()) {
        // PARTY has no query and is listed for its sequence alone.
        if (!*t.Query)
            continue;
        auto q = std::make_unique<TQuery>(db);
        // CONTRACTS, for example, gives "Select * From CONTRACTS Where CNT_NO= :UdiNo". The
        // parameter has the same name in each of these queries, whatever the key field is called.
        q->SetSql(QStringLiteral("Select * From %1 Where %2= :UdiNo")
                      .arg(QLatin1String(t.Table), QLatin1String(t.Key)));
        q->SetUpdateTable(QLatin1String(t.Table), QLatin1String(t.Key));
        FQueries.emplace(QString::fromLatin1(t.Query), std::move(q));
    }
    // These two lists stand outside FQueries, so Query does not find them by name.
    FTabBas = std::make_unique<TQuery>(db);
    FTabBas->SetSql(QStringLiteral("select * from BASES order by BAS_CODE"));
    FTabBdi = std::make_unique<TQuery>(db);
    FTabBdi->SetSql(QStringLiteral(
        "select BAS_NO, BAS_CODE, BAS_NAME from BASES inner join BASDIS on BDI_BAS_NO = BAS_NO"));

    // Without an ini file the names stay empty and the numbers become "0", the same default that
    // is used for a missing number key.
    if (ini) {
        const QString section = QStringLiteral("ПАЦИЕНТЫ");
        DefCountryName = ini->ReadString(section, QStringLiteral("Страна по умолчанию"));
        DefCountryNo = ini->ReadString(section, QStringLiteral("Номер страны по умолчанию"),
                                       QStringLiteral("0"));
        DefCityName = ini->ReadString(section, QStringLiteral("Город по умолчанию"));
        DefCityNo = ini->ReadString(section, QStringLiteral("Номер города по умолчанию"),
                                    QStringLiteral("0"));
    } else {
        DefCountryNo = DefCityNo = QStringLiteral("0");
    }
}

TUdiDM::~TUdiDM()
{
    // A module that is no longer the registered one must not clear the pointer of its successor.
    if (Instance == this)
        Instance = nullptr;
}

const TUdiDM::TTable& TUdiDM::Table(const QString& queryName) const
{
    for (const TTable& t : Tables())
        if (queryName == QLatin1String(t.Query))
            return t;
    throw EDatabaseError(QStringLiteral("Нет запроса %1 в модуле редактирования").arg(queryName));
}

// The table name is matched in any case. An empty result means either an unknown table or one
// listed without a sequence, such as BASES or ORDERS.
QString TUdiDM::SequenceOfTable(const QString& table)
{
    for (const TTable& t : Tables())
        if (table.compare(QLatin1String(t.Table), Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(t.Sequence);
    return QString();
}

// The module keeps ownership; the reference is good for as long as the module lives.
TQuery& TUdiDM::Query(const QString& name)
{
    const auto it = FQueries.find(name);
    if (it == FQueries.end())
        throw EDatabaseError(QStringLiteral("Нет запроса %1 в модуле редактирования").arg(name));
    return *it->second;
}

bool TUdiDM::Insert(const QString& queryName, TQuery* list, const TEditorFactory& editor,
                    double* newKey)
{
    double key = 0;
    // The query, sequence and key field are looked up before the call starts, so an unknown query
    // name throws before any editor can open.
    const bool stored = InsertViaFormKey(Query(queryName), list, Sequence(queryName),
                                         KeyField(queryName), editor, FDb, key);
    // Written whether or not the record was stored, so the caller should go by the result and not
    // by the key alone.
    if (newKey)
        *newKey = key;
    return stored;
}

bool TUdiDM::Update(const QString& queryName, TQuery* list, const QString& listKeyFieldName,
                    const TEditorFactory& editor, double key)
{
    return UpdateViaFormKey(Query(queryName), list, FDb, listKeyFieldName, editor, key);
}

// Zero, empty text and an invalid time stand for "not given", as in the fields' initial values. An
// opener that calls this first must do so before setting its own values, or they are lost.
void TUdiDM::ClearHandOver()
{
    NewPerNo = NewOrgNo = NewCabNo = NewSumPay = NewOrdNo = NewDocNo = NewJobNo = NewVtyNo = 0;
    NewDivNo = NewCntNo = NewMasNo = 0;
    NewKind = 0;
    NewStart = NewFinish = QDateTime();
    NewText.clear();
    NewCaption.clear();
    NewLabNo = NewPasNo = NewOpaNoteNo = 0;
    NewNoteKind.clear();
}
