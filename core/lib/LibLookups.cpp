// TLibDM: the small lookups by key and by code, the pickers, and the queries other windows use
// directly.

#include "core/lib/LibData.h"

#include "core/db/Database.h"
#include "core/db/Query.h"
#include "core/db/SharedQueries.h"
#include "core/db/TableKeys.h"
#include "core/lib/BaseData.h"
#include "core/lib/BaseLib.h"
#include "core/lib/DotParams.h"
#include "core/lib/Messages.h"
#include "core/lib/Pickers.h"
#include "core/shell/PreData.h"
#include "core/ui/Dialogs.h"

#include <QLineEdit>
#include <QSqlRecord>

namespace {

// One row of the table that Named searches; both pointers refer to string literals, so they stay
// valid for the whole run of the program.
struct TNamedSql
{
    const char* Name;
    const char* Sql;
};

// Every lookup has one parameter. Names and statements as the windows know them.
const TNamedSql NamedSql[] = {
    {"TerQuery", "select * from TERRITORY where TERR_NO= :TerrNo"},
    {"StatusQuery", "Select * From STATUS Where STS_NO=:StsNo"},
    {"DocTypeQuery", "select * from DOCTYPES where DTPS_NO= :DtpsNo"},
    {"DocTypeCodeQuery", "select * from DOCTYPES where DTPS_CODE= :DocTypeCode"},
    {"DiaQuery", "select * from DIAGNOSES where DIA_NO=:DiaNo"},
    {"DiaCodeQuery", "select * from DIAGNOSES where DIA_CODE= :DiaCode"},
    {"PasQuery", "select * from PARAMETERS where PAS_NO=:PasNo"},
    {"JobQuery", "Select JOB_NO, JOB_NAME, JOB_DENOTE From JOBS where JOB_NO= :JobNo"},
    {"JobCodeQuery", "Select JOB_NO, JOB_NAME, JOB_DENOTE From JOBS where JOB_DENOTE= :JobCode"},
    {"TrfQuery", "select * from TARIFFS where TRF_NO=:TrfNo"},
    {"PmtQuery", "select * from PAYMETHODS where PMT_NO=:PmtNo"},
    {"CurQuery", "select * from CURRENCY where CURRENCY_NO=:CurNo"},
    {"CabQuery", "select CAB_NAME, CAB_CODE from CABINETS where CAB_NO=:CabNo"},
    {"DivQuery", "select DIV_NAME, DIV_CODE, DIV_SCHSTR from DIVISIONS where DIV_NO=:DivNo"},
    {"StfQuery", "select STUFF_NAME, UNIT_DENOTE from STUFF, UNITS where STUFF_NO=:StfNo and "
                 "(STUFF_UNIT_NO = UNIT_NO)"},
    {"ObjQuery", "select * from OBJECTS where OBJ_NO=:ObjNo"},
    {"ObjCodeQuery", "select * from OBJECTS where OBJ_CODE= :ObjCode"},
    {"OrgCodeQuery", "select * from ORGANIZATIONS where ORG_CODE= :OrgCode"},
    {"DisQuery", "select DIST_NO, DIST_NAME, DIST_CODE from DISTRICTS where DIST_NO= :DisNo"},
    {"VisPatQuery",
     "select VIS_PAT_NO, VIS_PAT_NAME, VIS_DOC_NO, VIS_ORD_NO from VISITS where VIS_NO= :VisNo"},
    // The first reception of the day is the earliest one.
    {"DocCabQuery", "select RCP_CAB_NO, CAB_NAME, CAB_CODE from RECEPTIONS, CABINETS where "
                    "(RCP_DOC_NO=:DocNo) and (RCP_CAB_NO=CAB_NO) and (RCP_STA>=:DateSta) and "
                    "(RCP_STA<=:DateFin) order by RCP_STA, RCP_NO"},
    {"JprQuery", "select distinct JOB_NO, JOB_NAME, JOB_DENOTE, JPR_COST, CURRENCY_NO, "
                 "CUR_DENOTE, CUR_RATE_USD from JOBS, JOBPRICES, CURRENCY where "
                 "(JPR_JOB_NO=JOB_NO) and (JPR_CURRENCY_NO=CURRENCY_NO) and (JPR_TRF_NO=:TrfNo) "
                 "and (JOB_NO=:JobNo)"},
    // The first row in any tariff is the one of the lowest tariff key.
    {"JobCodePrcQuery",
     "select distinct JOB_NO, JOB_NAME, JOB_DENOTE, JOB_UET, JPR_COST, CURRENCY_NO, CUR_DENOTE, "
     "CUR_RATE_USD, JPR_TRF_NO from JOBS, JOBPRICES, CURRENCY where (JOB_DENOTE=:JobCode) and "
     "((JPR_TRF_NO=:TrfNo) or (0 =:TrfNo)) and (JPR_JOB_NO=JOB_NO) and "
     "(JPR_CURRENCY_NO=CURRENCY_NO) order by JPR_TRF_NO"},
    // Queries other windows use directly.
    {"ExistQuery", ""},
    {"PsaNalQuery",
     "select SUM(PSA_SUM_DEB * PSA_CUR_RATE_DEB / PSA_USD_RATE) - SUM(PSA_SUM_KRE * "
     "PSA_CUR_RATE_KRE / PSA_USD_RATE) SUM_SALDO_USD, SUM(PSA_SUM_DEB * PSA_CUR_RATE_DEB) - "
     "SUM(PSA_SUM_KRE * PSA_CUR_RATE_KRE) SUM_SALDO_RUB from PATSALDO where (PSA_PER_NO=:PerNo) "
     "and ((PSA_ORG_NO = 0) or (PSA_ORG_NO is null))"},
    {"PsaBnlQuery",
     "select SUM(PSA_SUM_DEB * PSA_CUR_RATE_DEB / PSA_USD_RATE) - SUM(PSA_SUM_KRE * "
     "PSA_CUR_RATE_KRE / PSA_USD_RATE) SUM_SALDO_USD, SUM(PSA_SUM_DEB * PSA_CUR_RATE_DEB) - "
     "SUM(PSA_SUM_KRE * PSA_CUR_RATE_KRE) SUM_SALDO_RUB from PATSALDO where (PSA_PER_NO=:PerNo) "
     "and (PSA_ORG_NO <> 0)"},
    {"PsaSumNalQuery",
     "select SUM(PSA_SUM_DEB * PSA_CUR_RATE_DEB / PSA_USD_RATE) SUM_USD, SUM(PSA_SUM_DEB * "
     "PSA_CUR_RATE_DEB) SUM_RUB from PATSALDO where (PSA_PER_NO=:PerNo) and ((PSA_ORG_NO = 0) or "
     "(PSA_ORG_NO is null))"},
    {"TabDiscQuery", "select PAS_NO, PAS_NAME, PAS_VALMIN, PAS_VALMAX, PRV_VALNUM, PRV_CODE from "
                     "PARAMETERS, PARVALS, PARLIS where (PIL_PLI_NO = :PliNo) and (PIL_PAS_NO = "
                     "PAS_NO) and (PRV_PAR_NO = PAS_NO) order by PAS_CODE"},
    {"PerNalQuery", "update PERSONS set PER_SALDO_RUB = (select SUM(PSA_SUM_DEB * "
                    "PSA_CUR_RATE_DEB) - SUM(PSA_SUM_KRE * PSA_CUR_RATE_KRE) from PATSALDO where "
                    "(PSA_PER_NO = PER_NO) and ((PSA_ORG_NO = 0) or (PSA_ORG_NO is null)) )"},
    {"PerBnlQuery", "update PERSONS set PER_SALDO_USD = (select SUM(PSA_SUM_DEB * "
                    "PSA_CUR_RATE_DEB) - SUM(PSA_SUM_KRE * PSA_CUR_RATE_KRE) from PATSALDO where "
                    "(PSA_PER_NO = PER_NO) and (PSA_ORG_NO <> 0))"},
    {"ExistPerQuery", "select PER_NO, PER_FULL_NAME, PER_BIRTH, PER_ADDRESS1, PER_PHONE1 from "
                      "PERSONS where (UPPER(PER_LAS_NAME) =:APerLasName) and "
                      "(UPPER(PER_FIR_NAME) =:APerFirName) and (UPPER(PER_SEC_NAME) "
                      "=:APerSecName)"},
    {"ExistFamQuery", "select PER_NO, PER_FULL_NAME, PER_BIRTH, PER_ADDRESS1, PER_PHONE1 from "
                      "PERSONS where (UPPER(PER_LAS_NAME) =:APerLasName)"},
    {"ExistBdiQuery", "select * from BASDIS where (BDI_TAB_KEY = :ATabKey) and (BDI_BAS_NO = "
                      ":ABasNo) and (BDI_TAB_NO = :ATabNo)"},
    {"InsParQuery", "insert into PARTY ( PAR_NO, PAR_DATE_L, PAR_CODE, PAR_DIV_NO, PAR_STF_NO, "
                    "PAR_STF_PRC, PAR_CUR_NO, PAR_PMT_NO, PAR_FAS, PAR_FAL, PAR_FAS_NO, "
                    "PAR_NOTE) values (:ParNo, :ParDateL, :ParCode, :ParDivNo, :ParStfNo, "
                    ":ParStfPrc, :ParCurNo, :ParPmtNo, :ParFas, :ParFal, :ParFasNo, :ParNote)"},
    {"ChgStfPriceQuery",
     "update ORDSTF set OSF_STF_PRC = (select ((STUFF_PRICE) * (CP.CUR_RATE_USD) / "
     "(CI.CUR_RATE_USD)) from STUFF, CURRENCY CP, CURRENCY CI where ((STUFF_NO = OSF_STF_NO) and "
     "(CP.CURRENCY_NO = STUFF_CUR_NO) and (CI.CURRENCY_NO = :OrdCurNo))), OSF_STF_CUR_NO = "
     ":OrdCurNo where (OSF_ORD_NO = :OrdNo) and (OSF_OSB_NO is null)"},
};

// Opens a one-parameter query for the key; closes it when the guard goes.
struct TOpened
{
    // Borrowed, not owned. Queries from Named are shared objects, so opening the same one again
    // while a guard is alive would replace the rows that this guard still reads.
    TQuery& Q;
    TOpened(TQuery& q, const QString& param, const QVariant& value) : Q(q)
    {
        // An earlier user of the shared query may have left it open, so it is closed before the
        // new key is bound and the rows are read afresh.
        Q.Close();
        Q.SetParam(param, value);
        Q.Open();
    }
    // Runs on each way out of a lookup, exceptions included, so values must be copied out while
    // the guard is alive.
    ~TOpened() { Q.Close(); }
    bool Found() { return !Q.IsEmpty(); }
    // Gives a null string when no row matched. The lookups rely on this to blank their controls
    // and outputs for an unknown key instead of leaving old text there.
    QString Str(const char* field)
    {
        return Found() ? Q.FieldByName(QLatin1String(field)).AsString() : QString();
    }
    // Gives 0 when no row matched, so a caller can't tell a missing row from a stored 0; for keys,
    // the lookups use 0 as "not found".
    double Num(const char* field)
    {
        return Found() ? Q.FieldByName(QLatin1String(field)).AsFloat() : 0;
    }
    int Int(const char* field)
    {
        return Found() ? Q.FieldByName(QLatin1String(field)).AsInteger() : 0;
    }
};

// "A B C" of the parts, as the windows join them (blanks kept as the original kept them).
QString Joined(const QString& a, const QString& b)
{
    // The blank goes in even beside an empty part: "101", "" and "X" joined in two steps give "101
    // X" with two blanks.
    return a + u' ' + b;
}

// A row's code shown in its control and its name or text, by the row's key.
void TextByKey(TOpened&& o, QWidget* code, const char* codeField, QString& text,
               const char* textField)
{
    // The guard arrives as a temporary that lives until the caller's full statement ends, so the
    // query is still open for both reads and is closed right after the return.
    SetControlText(code, o.Str(codeField));
    text = o.Str(textField);
}

// The address and the town line of an organisation or a person (the fields after `prefix`, "ORG"
// or "PER") in their controls; "" in both when the row was not found.
void ShowAddress(TOpened& o, const char* prefix, QWidget* address, QWidget* city)
{
    // Builds the column name from prefix and field, so "ORG" and "ZIP" read ORG_ZIP. The temporary
    // byte array lives until Str returns, which keeps the pointer valid for the read.
    const auto str = [&o, prefix](const char* field) {
        return o.Str((QByteArray(prefix) + '_' + field).constData());
    };
    // Found is tested here because joining empty parts would not give an empty text: a missing row
    // would put one blank in the address and two in the town line.
    SetControlText(address, o.Found() ? Joined(str("ADDRESS1"), str("ADDRESS2")) : QString());
    SetControlText(city,
                   o.Found() ? Joined(Joined(str("ZIP"), str("CITY")), str("COUNTRY")) : QString());
}

// A code typed as text for a numeric code column: bound as the number it reads as.
QVariant CodeValue(const QString& code)
{
    // The text "12" is bound as the number 12, while "A12", which does not read as a number, is
    // bound as the text itself.
    const std::optional<double> number = TextToFloat(code);
    return number ? QVariant(*number) : QVariant(code);
}

// Holds the one editor callback of the process, created on first use. It is empty until
// SetDotFileEditor installs one, and EditDotFile tests for that before calling it.
TDotFileEditor& DotFileEditor()
{
    static TDotFileEditor editor;
    return editor;
}

// Gives a null string while there is no PreDM object, so the template calls can still be made
// without one.
QString TemplatesDir()
{
    return PreDM() ? PreDM()->TemplatesDir : QString();
}

// Called only once a template has been found or chosen, so after a failure the caller's four
// variables keep the values they had.
void FromDotParams(const TDotParams& p, QString& path, QString& name, int& orientation,
                   int& paperCode)
{
    path = p.Path;
    name = p.Name;
    orientation = p.Orientation;
    paperCode = p.PaperCode;
}

} // namespace

// Hands back the editor that was installed before, so a caller can put it back later by passing it
// in again.
TDotFileEditor SetDotFileEditor(TDotFileEditor editor)
{
    // The old callback is moved out first; the slot holds no dependable value until the next line
    // assigns the new one.
    TDotFileEditor previous = std::move(DotFileEditor());
    DotFileEditor() = std::move(editor);
    return previous;
}

// Creates each query on first request and keeps it in FNamed, so later calls with the same name
// get the same object, with whatever state its last user left. The query is held through a
// pointer, so the returned reference stays valid when more queries are added.
TQuery& TLibDM::Named(const QString& name)
{
    const std::string key = name.toStdString();
    auto it = FNamed.find(key);
    if (it != FNamed.end())
        return *it->second;
    // Reached only on the first request for a name. The comparison is exact, including letter
    // case.
    for (const TNamedSql& n : NamedSql) {
        if (name == QLatin1String(n.Name)) {
            auto q = std::make_unique<TQuery>(FDb);
            q->setObjectName(name);
            q->SetSql(QString::fromUtf8(n.Sql));
            return *FNamed.emplace(key, std::move(q)).first->second;
        }
    }
    // A name that is not in the table is a programming error and raises an exception; no empty
    // query is cached for it.
    throw EDatabaseError(QStringLiteral("Нет запроса %1").arg(name));
}

// --- lookups by key ------------------------------------------------------------------------------

void TLibDM::GetPerAddress(QWidget* address, QWidget* city, QString& fullName, double& cabNo,
                           double perNo)
{
    // For an unknown person the name, the address and the town line come out empty and cabNo
    // becomes 0.
    TOpened o(PerQuery(), QStringLiteral("PerNo"), perNo);
    fullName = o.Str("PER_FULL_NAME");
    ShowAddress(o, "PER", address, city);
    cabNo = o.Num("PER_CAB_NO");
}

void TLibDM::GetPerPhones(QWidget* phone1, QWidget* phone2, QWidget* phone3, QWidget* phone4,
                          QString& fullName, double perNo)
{
    TOpened o(PerQuery(), QStringLiteral("PerNo"), perNo);
    fullName = o.Str("PER_FULL_NAME");
    SetControlText(phone1, o.Str("PER_PHONE1"));
    SetControlText(phone2, o.Str("PER_PHONE2"));
    SetControlText(phone3, o.Str("PER_PHONE3"));
    SetControlText(phone4, o.Str("PER_PHONE4"));
}

// Builds the last name followed by initials: "Ivanov", "Petr", "Ilyich" give "Ivanov P. I.". An
// empty first or second name adds neither blank nor dot, and an unknown key gives an empty text.
void TLibDM::GetPerInitials(QString& text, double perNo)
{
    TOpened o(PerQuery(), QStringLiteral("PerNo"), perNo);
    text = o.Str("PER_LAS_NAME");
    const QString first = o.Str("PER_FIR_NAME");
    const QString second = o.Str("PER_SEC_NAME");
    if (!first.isEmpty())
        text += u' ' + first.left(1) + u'.';
    if (!second.isEmpty())
        text += u' ' + second.left(1) + u'.';
}

QString TLibDM::GetPerInitials(double perNo)
{
    QString text;
    GetPerInitials(text, perNo);
    return text;
}

void TLibDM::GetPerMedCard(QString& text, double perNo)
{
    TOpened o(PerQuery(), QStringLiteral("PerNo"), perNo);
    text = o.Str("PER_NO_MED_MAP");
}

void TLibDM::GetPerRVGName(const QString& externalKey, QString& text)
{
    // Cleared before the tests below, so each early return leaves an empty text and not the name
    // of a client shown before.
    text.clear();
    TPreDM* pre = PreDM();
    if (!pre || !pre->Database1().Connected())
        return;
    // The table and column names are settings held by PreDM, not constants; RvgClientName checks
    // them against the catalogue before it builds a statement from them.
    TRvgLink link;
    link.Table = pre->RvgPatsTable;
    link.Key = pre->RvgKeyName;
    link.LasName = pre->RvgLasName;
    link.FirName = pre->RvgFirName;
    link.SecName = pre->RvgSecName;
    link.BirName = pre->RvgBirName;
    link.AddName = pre->RvgAddName;
    text = RvgClientName(pre->Database1(), link, externalKey);
}

void TLibDM::GetOrgByNo(QWidget* code, QWidget* address, QString& name, QWidget* city, double orgNo)
{
    TOpened o(OrgQuery(), QStringLiteral("OrgNo"), orgNo);
    SetControlText(code, o.Str("ORG_CODE"));
    name = o.Str("ORG_NAME");
    ShowAddress(o, "ORG", address, city);
}

void TLibDM::GetTerByNo(QWidget* code, QString& name, double terrNo)
{
    TextByKey(TOpened(Named(QStringLiteral("TerQuery")), QStringLiteral("TerrNo"), terrNo), code,
              "TERR_CODE", name, "TERR_NAME");
}

void TLibDM::GetStsByNo(QWidget* code, QString& text, double stsNo)
{
    TextByKey(TOpened(Named(QStringLiteral("StatusQuery")), QStringLiteral("StsNo"), stsNo), code,
              "STS_CODE", text, "STS_TEXT");
}

// The two limits are both int references and come in the opposite order to GetDocTypeByCode: here
// serMax is before numMax. Swapped arguments would still compile.
void TLibDM::GetDocTypeByNo(QWidget* code, int& serMax, QString& name, int& numMax, double dtpsNo)
{
    TOpened o(Named(QStringLiteral("DocTypeQuery")), QStringLiteral("DtpsNo"), dtpsNo);
    SetControlText(code, o.Str("DTPS_CODE"));
    name = o.Str("DTPS_NAME");
    serMax = o.Int("DTPS_SERMAX");
    numMax = o.Int("DTPS_NUMMAX");
}

void TLibDM::GetDiaByNo(QWidget* code, int& color, QString& text, double diaNo)
{
    TOpened o(Named(QStringLiteral("DiaQuery")), QStringLiteral("DiaNo"), diaNo);
    SetControlText(code, o.Str("DIA_CODE"));
    color = o.Int("DIA_COLOR");
    text = o.Str("DIA_TEXT");
}

void TLibDM::GetPasByNo(QWidget* code, int& color, QString& name, QString& type, double pasNo)
{
    TOpened o(Named(QStringLiteral("PasQuery")), QStringLiteral("PasNo"), pasNo);
    SetControlText(code, o.Str("PAS_CODE"));
    color = o.Int("PAS_COLOR");
    name = o.Str("PAS_NAME");
    type = o.Str("PAS_TYPE");
}

void TLibDM::GetJobByNo(QWidget* code, QString& name, double jobNo)
{
    TextByKey(TOpened(Named(QStringLiteral("JobQuery")), QStringLiteral("JobNo"), jobNo), code,
              "JOB_DENOTE", name, "JOB_NAME");
}

void TLibDM::GetTrfByNo(QString& code, QString& name, double trfNo)
{
    TOpened o(Named(QStringLiteral("TrfQuery")), QStringLiteral("TrfNo"), trfNo);
    code = o.Str("TRF_CODE");
    name = o.Str("TRF_NAME");
}

void TLibDM::GetPmtByNo(QString& code, QString& name, double pmtNo)
{
    TOpened o(Named(QStringLiteral("PmtQuery")), QStringLiteral("PmtNo"), pmtNo);
    code = o.Str("PMT_CODE");
    name = o.Str("PMT_NAME");
}

// Returns the currency's CUR_RATE_USD, or 0 when the key is unknown, so a caller that divides by
// the result has to test it first.
double TLibDM::GetCurByNo(QWidget* name, QWidget* denote, double curNo)
{
    TOpened o(Named(QStringLiteral("CurQuery")), QStringLiteral("CurNo"), curNo);
    SetControlText(name, o.Str("CUR_NAME"));
    SetControlText(denote, o.Str("CUR_DENOTE"));
    return o.Num("CUR_RATE_USD");
}

void TLibDM::GetCabByNo(QWidget* code, QString& name, double cabNo)
{
    TextByKey(TOpened(Named(QStringLiteral("CabQuery")), QStringLiteral("CabNo"), cabNo), code,
              "CAB_CODE", name, "CAB_NAME");
}

void TLibDM::GetDivByNo(QWidget* code, QString& schStr, QString& name, double divNo)
{
    TOpened o(Named(QStringLiteral("DivQuery")), QStringLiteral("DivNo"), divNo);
    SetControlText(code, o.Str("DIV_CODE"));
    schStr = o.Str("DIV_SCHSTR");
    name = o.Str("DIV_NAME");
}

// The statement joins STUFF to UNITS, so an item whose unit has no row in UNITS counts as not
// found, and both its name and its unit come out empty.
void TLibDM::GetStfByNo(QWidget* unit, QString& name, double stfNo)
{
    TextByKey(TOpened(Named(QStringLiteral("StfQuery")), QStringLiteral("StfNo"), stfNo), unit,
              "UNIT_DENOTE", name, "STUFF_NAME");
}

void TLibDM::GetObjByNo(QWidget* code, QString& name, double objNo)
{
    TextByKey(TOpened(Named(QStringLiteral("ObjQuery")), QStringLiteral("ObjNo"), objNo), code,
              "OBJ_CODE", name, "OBJ_NAME");
}

void TLibDM::GetDisByNo(QWidget* code, QString& name, double disNo)
{
    TextByKey(TOpened(Named(QStringLiteral("DisQuery")), QStringLiteral("DisNo"), disNo), code,
              "DIST_CODE", name, "DIST_NAME");
}

// Returns the patient's key, with the doctor and order keys in the references; all three are 0
// when the visit does not exist.
double TLibDM::GetVisPat(QString& patName, double& docNo, double& ordNo, double visNo)
{
    TOpened o(Named(QStringLiteral("VisPatQuery")), QStringLiteral("VisNo"), visNo);
    patName = o.Str("VIS_PAT_NAME");
    docNo = o.Num("VIS_DOC_NO");
    ordNo = o.Num("VIS_ORD_NO");
    return o.Num("VIS_PAT_NO");
}

// Binds three parameters, so it does by hand the close, set, open and close that TOpened does for
// one. Returns 0 when the doctor has no matching reception.
double TLibDM::GetDocCab(double docNo, const QDate& date)
{
    TQuery& q = Named(QStringLiteral("DocCabQuery"));
    q.Close();
    q.SetParam(QStringLiteral("DocNo"), docNo);
    q.SetParam(QStringLiteral("DateSta"), QDateTime(date, QTime(0, 0)));
    // Both bounds are inclusive: for the 5th they are 00:00 on the 5th and 00:00 on the 6th. A
    // reception at that second midnight also matches, but the ordering by RCP_STA puts it after
    // those of the day itself.
    q.SetParam(QStringLiteral("DateFin"), QDateTime(date.addDays(1), QTime(0, 0)));
    q.Open();
    // Only the first row is read, so the result depends on the statement's order by. The value
    // must be taken before the query is closed.
    const double cab = q.IsEmpty() ? 0 : q.FieldByName(QStringLiteral("RCP_CAB_NO")).AsFloat();
    q.Close();
    return cab;
}

double TLibDM::GetObjParent(double objNo)
{
    // Keys are doubles, so "no object" is tested with a small margin and not by equality. Zero and
    // negative keys return at once without a query.
    if (objNo < 0.001)
        return 0;
    TOpened o(Named(QStringLiteral("ObjQuery")), QStringLiteral("ObjNo"), objNo);
    // OBJ_OBJ_NO is the key of the parent row in the same table; calling again with the result
    // climbs one level further.
    return o.Num("OBJ_OBJ_NO");
}

// --- lookups by code -----------------------------------------------------------------------------

void TLibDM::GetOrgByCode(const QString& code, double& key, QString& name, QWidget* city,
                          QWidget* address)
{
    // A key of 0 tells the caller that the code is unknown. The city control comes before the
    // address in this signature but after it in ShowAddress, so the two are passed on in reverse.
    TOpened o(Named(QStringLiteral("OrgCodeQuery")), QStringLiteral("OrgCode"), code);
    key = o.Num("ORG_NO");
    name = o.Str("ORG_NAME");
    ShowAddress(o, "ORG", address, city);
}

// Takes numMax before serMax, the reverse of GetDocTypeByNo.
void TLibDM::GetDocTypeByCode(const QString& code, double& key, QString& name, int& numMax,
                              int& serMax)
{
    // DTPS_CODE is compared as a number, so the typed text goes through CodeValue; the other
    // lookups by code bind the text as it is.
    TOpened o(Named(QStringLiteral("DocTypeCodeQuery")), QStringLiteral("DocTypeCode"),
              CodeValue(code));
    key = o.Num("DTPS_NO");
    name = o.Str("DTPS_NAME");
    numMax = o.Int("DTPS_NUMMAX");
    serMax = o.Int("DTPS_SERMAX");
}

// The code is matched against JOB_DENOTE, the same column that GetJobByNo shows as the job's code.
void TLibDM::GetJobByCode(const QString& code, double& key, QString& name)
{
    TOpened o(Named(QStringLiteral("JobCodeQuery")), QStringLiteral("JobCode"), code);
    key = o.Num("JOB_NO");
    name = o.Str("JOB_NAME");
}

void TLibDM::GetJobNoByCode(const QString& code, double& key, QString& name)
{
    GetJobByCode(code, key, name);
}

void TLibDM::GetDiaByCode(const QString& code, double& key, QString& text)
{
    TOpened o(Named(QStringLiteral("DiaCodeQuery")), QStringLiteral("DiaCode"), code);
    key = o.Num("DIA_NO");
    text = o.Str("DIA_TEXT");
}

void TLibDM::GetObjByCode(const QString& code, double& key, QString& name)
{
    TOpened o(Named(QStringLiteral("ObjCodeQuery")), QStringLiteral("ObjCode"), code);
    key = o.Num("OBJ_NO");
    name = o.Str("OBJ_NAME");
}

// A trfNo of 0 makes the statement accept any tariff, and the ordering then puts the lowest tariff
// key first; a trfNo of 3 accepts only prices of tariff 3. The price is given as stored, with the
// rate of its currency beside it and no conversion done.
void TLibDM::GetJobPrcByCode(const QString& code, double& key, QString& name, double& rate,
                             double& price, double trfNo)
{
    TQuery& q = Named(QStringLiteral("JobCodePrcQuery"));
    q.Close();
    q.SetParam(QStringLiteral("JobCode"), code);
    q.SetParam(QStringLiteral("TrfNo"), trfNo);
    q.Open();
    // Without a row every output is still written, with 0 or an empty name, so no value of an
    // earlier lookup survives in the caller's variables.
    const bool found = !q.IsEmpty();
    key = found ? q.FieldByName(QStringLiteral("JOB_NO")).AsFloat() : 0;
    name = found ? q.FieldByName(QStringLiteral("JOB_NAME")).AsString() : QString();
    rate = found ? q.FieldByName(QStringLiteral("CUR_RATE_USD")).AsFloat() : 0;
    price = found ? q.FieldByName(QStringLiteral("JPR_COST")).AsFloat() : 0;
    q.Close();
}

// Returns the key of the price's currency, or 0 when there is no price. The tariff is matched
// exactly, so 0 does not mean "any tariff" as it does in GetJobPrcByCode, and price comes before
// rate here, the reverse of that method.
double TLibDM::GetJobPrcByNo(double& price, double& rate, double jobNo, double trfNo)
{
    TQuery& q = Named(QStringLiteral("JprQuery"));
    q.Close();
    q.SetParam(QStringLiteral("TrfNo"), trfNo);
    q.SetParam(QStringLiteral("JobNo"), jobNo);
    q.Open();
    const bool found = !q.IsEmpty();
    price = found ? q.FieldByName(QStringLiteral("JPR_COST")).AsFloat() : 0;
    rate = found ? q.FieldByName(QStringLiteral("CUR_RATE_USD")).AsFloat() : 0;
    const double currency = found ? q.FieldByName(QStringLiteral("CURRENCY_NO")).AsFloat() : 0;
    q.Close();
    return currency;
}

// --- pickers -------------------------------------------------------------------------------------

namespace {

// Runs the picker and returns the chosen key, or 0 when it reports no choice; in that case the
// controls keep their text. codeControl may be null and is passed on as such, so SetControlText
// has to accept a null control.
double Pick(TPickerKind kind, const TPickRequest& request, QWidget* nameControl,
            QWidget* codeControl = nullptr, bool asTyped = false)
{
    TPickResult result;
    if (!RunPicker(kind, request, result))
        return 0;
    SetControlText(nameControl, result.Name);
    // Setting a QLineEdit's text from code does not emit textEdited, so it is emitted by hand for
    // handlers that react only to user input. They run before the code control is filled and
    // before the caller has the new key.
    if (asTyped)
        if (auto* edit = qobject_cast<QLineEdit*>(nameControl))
            Q_EMIT edit->textEdited(result.Name);
    SetControlText(codeControl, result.Code);
    return result.Key;
}

} // namespace

double TLibDM::SelectPat(QWidget* edit, double orgNo)
{
    TPickRequest request;
    // Passes the organisation on to the picker's request; the other pickers run with a default
    // request.
    request.OrgNo = orgNo;
    return Pick(TPickerKind::Pat, request, edit);
}

double TLibDM::SelectDoc(QWidget* edit)
{
    return Pick(TPickerKind::Doc, {}, edit);
}

// Differs from SelectDoc in that the chosen name is announced as if the user had typed it, which
// works only for a line edit.
double TLibDM::SelectDocDB(QLineEdit* edit)
{
    return Pick(TPickerKind::Doc, {}, edit, nullptr, true);
}

double TLibDM::SelectOrg(QWidget* edit)
{
    return Pick(TPickerKind::Org, {}, edit);
}

double TLibDM::SelectCountry(QWidget* nameEdit, QWidget* codeControl)
{
    return Pick(TPickerKind::Country, {}, nameEdit, codeControl);
}

double TLibDM::SelectCountryDB(QLineEdit* nameEdit, QWidget* codeControl)
{
    return Pick(TPickerKind::Country, {}, nameEdit, codeControl, true);
}

// --- queries other windows use -------------------------------------------------------------------

TQuery& TLibDM::ExistQuery()
{
    // Like the accessors below, this returns the shared object from Named without opening it: the
    // caller sets its parameters, runs it and closes it.
    return Named(QStringLiteral("ExistQuery"));
}
// Balance of a person's PATSALDO rows that have no organisation: debit minus credit, each times
// its own rate. With debit 100 and credit 50, both at rate 2, and a PSA_USD_RATE of 4,
// SUM_SALDO_RUB is 200 - 100 = 100 and SUM_SALDO_USD is 50 - 25 = 25. With no rows the sums are
// null, not 0.
TQuery& TLibDM::PsaNalQuery()
{
    return Named(QStringLiteral("PsaNalQuery"));
}
// The counterpart of PsaNalQuery for rows with an organisation. A null PSA_ORG_NO fails the "<> 0"
// test, so a row is counted by one of the two queries and never by both.
TQuery& TLibDM::PsaBnlQuery()
{
    return Named(QStringLiteral("PsaBnlQuery"));
}
// Sums only the debit side of the rows that PsaNalQuery selects; credits are not subtracted.
TQuery& TLibDM::PsaSumNalQuery()
{
    return Named(QStringLiteral("PsaSumNalQuery"));
}
// Returns a row for each value of each parameter in the list, so a parameter with several values
// repeats; the order is by PAS_CODE.
TQuery& TLibDM::TabDiscQuery()
{
    return Named(QStringLiteral("TabDiscQuery"));
}
// An update with no parameter and no outer where: one run recalculates PER_SALDO_RUB for the whole
// PERSONS table. A person without matching PATSALDO rows gets null, since the sum of no rows is
// null.
TQuery& TLibDM::PerNalQuery()
{
    return Named(QStringLiteral("PerNalQuery"));
}
// Also updates all persons at once. PER_SALDO_USD receives the balance of the rows with an
// organisation, worked out with the same formula as in PerNalQuery and not divided by
// PSA_USD_RATE.
TQuery& TLibDM::PerBnlQuery()
{
    return Named(QStringLiteral("PerBnlQuery"));
}
// Only the columns are put through UPPER, so the caller must pass the three names already in upper
// case or nothing will match.
TQuery& TLibDM::ExistPerQuery()
{
    return Named(QStringLiteral("ExistPerQuery"));
}
// The wider search by last name alone; the name must be passed in upper case here too.
TQuery& TLibDM::ExistFamQuery()
{
    return Named(QStringLiteral("ExistFamQuery"));
}
TQuery& TLibDM::ExistBdiQuery()
{
    return Named(QStringLiteral("ExistBdiQuery"));
}
// The statement names twelve parameters, and the caller has to supply them all, the key ParNo
// included.
TQuery& TLibDM::InsParQuery()
{
    return Named(QStringLiteral("InsParQuery"));
}
// Reprices an order's items in the currency OrdCurNo: a price of 10 in a currency with rate 90
// becomes 10 * 90 / 30 = 30 when the order's currency has rate 30. The price and its currency key
// change in one statement, so they can't disagree; rows with OSF_OSB_NO set are left alone.
TQuery& TLibDM::ChgStfPriceQuery()
{
    return Named(QStringLiteral("ChgStfPriceQuery"));
}

// --- the x-ray database --------------------------------------------------------------------------

QString RvgClientName(TDatabase& db, const TRvgLink& link, const QString& externalKey)
{
    // Every name must be an identifier and exist in that database's catalogue.
    if (!TDatabase::IsIdentifier(link.Table) || !db.TableExists(link.Table))
        return QString();
    // Holds the table's real column names in upper case, so the configured names can be compared
    // without regard to case.
    QStringList columns;
    {
        // The condition 1 = 0 returns no rows, but the result still describes the columns. The
        // block ends the probe before the real query is built.
        QSqlQuery probe(db.Handle());
        if (!probe.exec(QStringLiteral("select * from %1 where 1 = 0").arg(link.Table)))
            return QString();
        const QSqlRecord record = probe.record();
        for (int i = 0; i < record.count(); ++i)
            columns << record.fieldName(i).toUpper();
    }
    // Column names can't be bound as parameters and are joined into the statement as text, so only
    // a name that is an identifier and a real column of the table passes.
    const auto known = [&columns](const QString& name) {
        return TDatabase::IsIdentifier(name) && columns.contains(name.toUpper());
    };
    // The key, last name and first name are required, and without any of them the result is empty.
    // The three columns below are optional and are just left out.
    if (!known(link.Key) || !known(link.LasName) || !known(link.FirName))
        return QString();
    const bool withSec = !link.SecName.isEmpty() && known(link.SecName);
    // A column called DATE is skipped in any letter case: names go into the statement unquoted,
    // and DATE is an SQL keyword.
    const bool withBir = !link.BirName.isEmpty() &&
                         link.BirName.toUpper() != QLatin1String("DATE") && known(link.BirName);
    const bool withAdd = !link.AddName.isEmpty() && known(link.AddName);

    TQuery q(&db);
    // The later pieces, such as "from", start without a blank, so this relies on AddSql keeping
    // the pieces apart.
    q.AddSql(QStringLiteral("select ") + link.Key + QStringLiteral(", ") + link.LasName +
             QStringLiteral(", ") + link.FirName);
    if (withSec)
        q.AddSql(QStringLiteral(", ") + link.SecName);
    if (withBir)
        q.AddSql(QStringLiteral(", ") + link.BirName);
    if (withAdd)
        q.AddSql(QStringLiteral(", ") + link.AddName);
    q.AddSql(QStringLiteral("from ") + link.Table);
    q.AddSql(QStringLiteral("where (") + link.Key + QStringLiteral(" = :ExtKey)"));
    // The key is a value and not a name, so it is bound and never becomes part of the statement
    // text.
    q.SetParam(QStringLiteral("ExtKey"), externalKey);
    q.Open();
    if (q.IsEmpty())
        return QString();
    // Reads from the current row, which is the first one if several share the key. A date or
    // timestamp is shown as day, month and year without the time; other types use their plain
    // text.
    const auto text = [&q](const QString& name) {
        const TField f = q.FieldByName(name);
        const QVariant v = f.Value();
        if (v.typeId() == QMetaType::QDateTime || v.typeId() == QMetaType::QDate)
            return f.AsDate().toString(QStringLiteral("dd.MM.yyyy"));
        return f.AsString();
    };
    // Parts without a value are left out with their separator.
    QString result = text(link.LasName);
    // The separator goes in front of a value and only with it: "Ivanov" with no first name and an
    // added part "A12" gives "Ivanov, A12".
    const auto append = [&result](const QString& separator, const QString& value) {
        if (!value.isEmpty())
            result += separator + value;
    };
    append(QStringLiteral(" "), text(link.FirName));
    if (withSec)
        append(QStringLiteral(" "), text(link.SecName));
    if (withBir)
        append(QStringLiteral(", "), text(link.BirName));
    if (withAdd)
        append(QStringLiteral(", "), text(link.AddName));
    return result;
}

// --- document templates --------------------------------------------------------------------------

bool TLibDM::GetDotParams(QString& path, QString& name, int& orientation, int& paperCode,
                          double dotNo)
{
    TDotParams p;
    // Seeds the structure with the caller's orientation and paper code, so the template call
    // starts from them as defaults; path and name are not passed in.
    p.Orientation = orientation;
    p.PaperCode = paperCode;
    // The leading :: is needed, because inside the class the plain name finds this member and
    // hides the free function.
    if (!::GetDotParams(p, dotNo, TemplatesDir()))
        return false;
    FromDotParams(p, path, name, orientation, paperCode);
    return true;
}

double TLibDM::SelectDot(QString& path, QString& name, int& orientation, int& paperCode)
{
    TDotParams p;
    p.Orientation = orientation;
    p.PaperCode = paperCode;
    const double key = ::SelectDot(p, TemplatesDir());
    // A key of 0 means that no template was chosen, and the caller's four values then stay as they
    // were.
    if (key != 0)
        FromDotParams(p, path, name, orientation, paperCode);
    return key;
}

// Only passes the call on to the free function of the same name; without the :: it would call
// itself without end. Note that copies stands between paperCode and orientation, all three being
// int.
void TLibDM::PrintRtfFile(const QString& fileName, int paperCode, int copies, int orientation)
{
    ::PrintRtfFile(fileName, paperCode, copies, orientation);
}

void TLibDM::EditDotFile(const QString& fileName, double recordKey)
{
    // Templates with keys up to and including 100 can't be edited: 100 is refused, 101 goes on. An
    // empty file name gets the same message.
    if (fileName.isEmpty() || recordKey <= 100) {
        ShowMessage(GetMes(743));
        return;
    }
    if (!DotFileEditor()) {
        ShowMessage(QStringLiteral("Редактор документов пока недоступен."));
        return;
    }
    // Only the file name reaches the editor; the record key serves just for the test above.
    DotFileEditor()(fileName);
}
