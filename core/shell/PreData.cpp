#include "core/shell/PreData.h"

#include "core/db/Query.h"
#include "core/lib/BaseLib.h"
#include "core/lib/Paths.h"
#include "core/shell/MainState.h"
#include "core/ui/EditorForm.h" // the editors it is given are destroyed here

#include <QFileInfo>
#include <QTime>

#include <algorithm>
#include <initializer_list>
#include <limits>

QString UserTemplatesDir;

namespace {

TPreDM* Instance = nullptr;

// The folders: the general column, the private column that overrides it (none for the floor
// plans and the fingerprints) and the default folder's name in the user's data folder.
struct TFolder
{
    QString TPreDM::*Dir;
    const char* PreField;
    const char* OptField;
    const char* Default;
};

const TFolder Folders[] = {
    {&TPreDM::FlexDir, "PRE_DIR_FLEX", nullptr, "_Графика"},
    {&TPreDM::DocsDir, "PRE_DIR_DOCS", "OPT_DIR_DOCS", "_Документы"},
    {&TPreDM::TemplatesDir, "PRE_DIR_TEMS", "OPT_DIR_TEMS", "_Шаблоны"},
    {&TPreDM::PicturesDir, "PRE_DIR_PIC", "OPT_DIR_PIC", "_Снимки"},
    {&TPreDM::FingerprintsDir, "PRE_DIR_BIO", nullptr, "_Отпечатки"},
};

// The x-ray link: PRE_RVG_<suffix>, overridden by OPT_RVG_<suffix>.
struct TRvgValue
{
    QString TPreDM::*Value;
    const char* Suffix;
};

const TRvgValue RvgValues[] = {
    {&TPreDM::RvgDir, "DIR"},
    {&TPreDM::RvgAliasName, "ALIAS_NAME"},
    {&TPreDM::RvgPatsTable, "PATS_TABLE"},
    {&TPreDM::RvgKeyName, "KEY_NAME"},
    {&TPreDM::RvgLasName, "LAS_NAME"},
    {&TPreDM::RvgFirName, "FIR_NAME"},
    {&TPreDM::RvgSecName, "SEC_NAME"},
    {&TPreDM::RvgAddName, "ADD_NAME"},
    {&TPreDM::RvgBirName, "BIR_NAME"},
};

QString Text(TQuery& q, const QString& field)
{
    return q.FieldByName(field).AsString().trimmed();
}

double Number(TQuery& q, const QString& field)
{
    return q.FieldByName(field).AsFloat();
}

// A configured folder as file names are appended to it: with a separator at its end.
QString AsFolder(const QString& text)
{
    const QString dir = text.trimmed();
    if (dir.isEmpty() || dir.endsWith(u'/') || dir.endsWith(u'\\'))
        return dir;
    return dir + u'/';
}

// The day grid's start and finish: the setting when it reads as a time of day, else the default.
QString TimeOr(const QString& text, const QString& defaultTime)
{
    if (text.isEmpty())
        return defaultTime;
    for (const char* format : {"h:mm", "hh:mm", "h:mm:ss", "hh:mm:ss"})
        if (QTime::fromString(text, QLatin1String(format)).isValid())
            return text;
    return defaultTime;
}

// Opens a settings query and reads it to its end, so that no statement stays pending while the
// rows are kept for the other windows to read.
void OpenAll(TQuery& q)
{
    q.Open();
    q.RecordCount();
    q.First();
}

} // namespace

TPreDM* PreDM()
{
    return Instance;
}

void SetPreDM(TPreDM* module)
{
    Instance = module;
}

TPreDM::TPreDM(TDatabase* db, TPreLinks links, QObject* parent)
    : QObject(parent), FDb(db), FLinks(std::move(links))
{
    FTabPre = std::make_unique<TQuery>(db);
    FTabPre->AddSql(QStringLiteral("Select *"));
    FTabPre->AddSql(QStringLiteral("From PREFERENCES"));
    FTabPre->AddSql(QStringLiteral("Where PRE_NO= :PreNo"));

    FUdiPre = std::make_unique<TQuery>(db);
    FUdiPre->AddSql(QStringLiteral("Select *"));
    FUdiPre->AddSql(QStringLiteral("From PREFERENCES"));
    FUdiPre->AddSql(QStringLiteral("Where PRE_NO= :UdiNo"));
    FUdiPre->SetUpdateTable(QStringLiteral("PREFERENCES"), QStringLiteral("PRE_NO"));

    FTabOpt = std::make_unique<TQuery>(db);
    FTabOpt->AddSql(QStringLiteral("select *"));
    FTabOpt->AddSql(QStringLiteral("from OPTIONS"));
    FTabOpt->AddSql(QStringLiteral("where OPT_USE_NO=:UseNo"));
    FTabOpt->AddSql(QStringLiteral("order by OPT_NO"));

    FUdiOpt = std::make_unique<TQuery>(db);
    FUdiOpt->AddSql(QStringLiteral("select *"));
    FUdiOpt->AddSql(QStringLiteral("from OPTIONS"));
    FUdiOpt->AddSql(QStringLiteral("where (OPT_USE_NO= :UseNo)"));
    FUdiOpt->AddSql(QStringLiteral("  and (OPT_NO= :UdiNo)"));
    FUdiOpt->SetUpdateTable(QStringLiteral("OPTIONS"), QStringLiteral("OPT_NO"));

    FWork = std::make_unique<TQuery>(db);
    FDatabase1 = std::make_unique<TDatabase>(RvgConnectionName);

    LoadPre();
    LoadOpt();
}

TPreDM::~TPreDM()
{
    if (Instance == this)
        Instance = nullptr;
}

// --- loading ----------------------------------------------------------------------------------

void TPreDM::LoadPre()
{
    TQuery& pre = *FTabPre;
    pre.Close();
    pre.SetParam(QStringLiteral("PreNo"), GeneralRowNo);
    OpenAll(pre);

    OurOrgNo = Number(pre, QStringLiteral("PRE_OUR_ORG_NO"));
    BaseCurNo = Number(pre, QStringLiteral("PRE_BASE_CUR_NO"));
    CalcCurNo = Number(pre, QStringLiteral("PRE_CALC_CUR_NO"));
    PmtNo = Number(pre, QStringLiteral("PRE_PMT_NO"));
    BnlPmtNo = Number(pre, QStringLiteral("PRE_BNL_PMT_NO"));
    for (const TRvgValue& v : RvgValues)
        this->*v.Value = Text(pre, QStringLiteral("PRE_RVG_") + QLatin1String(v.Suffix));

    for (const TFolder& f : Folders) {
        const QString dir = Text(pre, QLatin1String(f.PreField));
        this->*f.Dir = DataFolder(dir, QString::fromUtf8(f.Default));
    }
    FGeneralFolders = {FlexDir, DocsDir, TemplatesDir, PicturesDir};

    LinkRvg(RvgAliasName);

    // The import timer runs exactly while the user holds the import right; an automatic import
    // in the general settings gives it the configured period (a period that is not positive
    // keeps the interval it had, as a zero interval would fire without pause).
    if (pre.FieldByName(QStringLiteral("PRE_IMP_AUTO")).AsInteger() == 1) {
        const double period = Number(pre, QStringLiteral("PRE_IMP_PERIOD"));
        if (period > 0)
            ImportTimer.IntervalMs =
                int(std::min(period * 1000.0, double(std::numeric_limits<int>::max())));
    }
    ImportTimer.Enabled = FLinks.HasRight && FLinks.HasRight(ImportRight);
}

void TPreDM::LoadOpt()
{
    TQuery& opt = *FTabOpt;
    opt.Close();
    opt.SetParam(QStringLiteral("UseNo"), MainState().UserNo);
    OpenAll(opt);

    DivNo = Number(opt, QStringLiteral("OPT_DIV_NO"));
    CabNo = Number(opt, QStringLiteral("OPT_CAB_NO"));
    // The private payment method replaces the general one even when it is empty.
    PmtNo = Number(opt, QStringLiteral("OPT_PMT_NO"));
    TrfNo = Number(opt, QStringLiteral("OPT_TRF_NO"));

    VisDayStart = TimeOr(Text(opt, QStringLiteral("OPT_VISDAY_STA")), DefaultVisDayStart);
    VisDayFinish = TimeOr(Text(opt, QStringLiteral("OPT_VISDAY_FIN")), DefaultVisDayFinish);
    // A step below one minute would never advance a day grid.
    const double step = Number(opt, QStringLiteral("OPT_VISDAY_STE"));
    VisDayStep = step >= 1 && step <= 24 * 60 ? int(step) : DefaultVisDayStep;

    for (const TFolder& f : Folders) {
        if (!f.OptField)
            continue;
        const QString dir = Text(opt, QLatin1String(f.OptField));
        if (!dir.isEmpty())
            this->*f.Dir = DataFolder(dir, QString::fromUtf8(f.Default));
    }
    bool ownAlias = false;
    for (const TRvgValue& v : RvgValues) {
        const QString value = Text(opt, QStringLiteral("OPT_RVG_") + QLatin1String(v.Suffix));
        if (value.isEmpty())
            continue;
        this->*v.Value = value;
        ownAlias = ownAlias || v.Value == &TPreDM::RvgAliasName;
    }
    RvgOn = Text(opt, QStringLiteral("OPT_RVG_ON"));

    GridFontBold = !GridFontRegular(Text(opt, QStringLiteral("OPT_GRIDFONT_BOLD")));
    ProfileCode = Text(opt, QStringLiteral("OPT_PROFILE"));
    RoundToCentsSetting = opt.FieldByName(QStringLiteral("OPT_ROUND_TO_CENTS")).AsInteger();

    // LoadPre has linked the general alias; only a private alias of the user's own needs another
    // connection.
    if (ownAlias)
        LinkRvg(RvgAliasName);

    MainState().Lang = Text(opt, QStringLiteral("OPT_LANG"));
    MainState().LangOn = Text(opt, QStringLiteral("OPT_LANF"));

    SetUserDirs();
}

void TPreDM::SetUserDirs()
{
    UserTemplatesDir = TemplatesDir;
    // A user who is nobody of the staff has no position or division of his own (a vacant
    // position's entry carries no person either).
    const double perNo = MainState().UserPerNo;
    if (perNo == 0)
        return;

    TQuery& q = *FWork;
    auto select = [&q](const QString& sql, double key) {
        q.Close();
        q.ClearParams();
        q.SetSql(sql);
        q.SetParam(QStringLiteral("No"), key);
        q.Open();
    };

    // Position and division from the same entry, the first of the person's entries.
    select(QStringLiteral("select PRP_DIV_NO, PRP_POS_NO from POSPER where PRP_PER_NO = :No "
                          "order by PRP_NO"),
           perNo);
    const double divNo = Number(q, QStringLiteral("PRP_DIV_NO"));
    const double posNo = Number(q, QStringLiteral("PRP_POS_NO"));
    q.Close();

    struct TLevel
    {
        const char* Sql;
        double Key;
    };
    const TLevel chain[] = {
        {"select PER_DIR_DOT from PERSONS where PER_NO = :No", perNo},
        {"select POS_DIR_DOT from POSITIONS where POS_NO = :No", posNo},
        {"select DIV_DIR_DOT from DIVISIONS where DIV_NO = :No", divNo},
    };
    for (const TLevel& level : chain) {
        if (level.Key == 0)
            continue;
        select(QLatin1String(level.Sql), level.Key);
        const QString dir = q.Fields(0).AsString().trimmed();
        q.Close();
        if (!dir.isEmpty()) {
            UserTemplatesDir = AsFolder(dir);
            return;
        }
    }
}

bool TPreDM::GridFontRegular(const QString& choice)
{
    if (choice.isEmpty())
        return false;
    if (choice == GridFontRegularText)
        return true;
    // The word stored is the one the settings editor offered in the user's language then.
    TQuery& q = *FWork;
    q.Close();
    q.ClearParams();
    q.SetSql(QStringLiteral(
        "select MES_RUS, MES_ESP, MES_ENG, MES_GER from MESSAGES where MES_NO = :MesNo"));
    q.SetParam(QStringLiteral("MesNo"), GridFontRegularMessage);
    q.Open();
    bool regular = false;
    for (int i = 0; i < q.FieldCount() && !q.Eof(); ++i)
        regular = regular || q.Fields(i).AsString().trimmed() == choice;
    q.Close();
    return regular;
}

void TPreDM::LinkRvg(const QString& alias)
{
    // A cleared alias leaves no link to the database it named.
    FDatabase1->Close();
    if (alias.isEmpty() || !FLinks.ResolveAlias)
        return;
    try {
        const std::optional<TConnectionParams> params = FLinks.ResolveAlias(alias);
        if (!params)
            return;
        // SQLite would create a missing file as an empty database.
        if (params->Engine == TEngine::SQLite && !QFileInfo(params->FileName).isFile())
            return;
        FDatabase1->Open(*params);
    } catch (const std::exception&) {
        // The x-ray database is optional: unreachable, the link stays disconnected.
        FDatabase1->Close();
    }
}

// --- editing ----------------------------------------------------------------------------------

template <typename TEdit> bool TPreDM::EditAndReload(TEdit edit)
{
    const bool stored = edit();
    // Both rows, general first: a value cleared in either row falls back at once.
    LoadPre();
    LoadOpt();
    Q_EMIT SettingsChanged();
    return stored;
}

bool TPreDM::GeneralRowExists()
{
    TQuery& q = *FWork;
    q.Close();
    q.ClearParams();
    q.SetSql(QStringLiteral("select PRE_NO from PREFERENCES where PRE_NO = :PreNo"));
    q.SetParam(QStringLiteral("PreNo"), GeneralRowNo);
    q.Open();
    const bool exists = !q.Eof();
    q.Close();
    return exists;
}

double TPreDM::OptRowNo(double userNo)
{
    TQuery& q = *FWork;
    q.Close();
    q.ClearParams();
    q.SetSql(
        QStringLiteral("select OPT_NO from OPTIONS where OPT_USE_NO = :UseNo order by OPT_NO"));
    q.SetParam(QStringLiteral("UseNo"), userNo);
    q.Open();
    const double optNo = Number(q, QStringLiteral("OPT_NO"));
    q.Close();
    return optNo;
}

bool TPreDM::InsPre(const TEditorFactory& editor)
{
    // One general row: when it is there, the insert edits it.
    if (GeneralRowExists())
        return UpdPre(editor);
    return EditAndReload([&] {
        TQuery& udi = *FUdiPre;
        // The protocol appends the record before it creates the editor: the key 100 and the
        // version of the schema the program runs on go into the new row first.
        const TEditorFactory keyed = [&udi, &editor] {
            udi.FieldByName(QStringLiteral("PRE_NO")).SetAsFloat(GeneralRowNo);
            udi.FieldByName(QStringLiteral("PRE_VERSION"))
                .SetAsInteger(MainState().RequiredVersion);
            return editor();
        };
        return InsertViaForm(udi, nullptr, QString(), QStringLiteral("PRE_NO"), keyed, FDb);
    });
}

bool TPreDM::UpdPre(const TEditorFactory& editor)
{
    return EditAndReload([&] {
        return UpdateViaFormKey(*FUdiPre, nullptr, FDb, QStringLiteral("PRE_NO"), editor,
                                GeneralRowNo);
    });
}

bool TPreDM::EditPre(const TEditorFactory& editor)
{
    return GeneralRowExists() ? UpdPre(editor) : InsPre(editor);
}

void TPreDM::RequireOptUser() const
{
    if (OptUserNo == 0)
        throw EDatabaseError(QStringLiteral("Не указан пользователь частных настроек"));
}

bool TPreDM::InsOpt(const TEditorFactory& editor)
{
    RequireOptUser();
    // One private row per user: when he has one, the insert edits it.
    const double existing = OptRowNo(OptUserNo);
    if (existing != 0)
        return UpdOpt(editor, existing);
    const double userNo = OptUserNo;
    return EditAndReload([&] {
        TQuery& udi = *FUdiOpt;
        udi.SetParam(QStringLiteral("UseNo"), userNo);
        const TEditorFactory owned = [&udi, &editor, userNo] {
            udi.FieldByName(QStringLiteral("OPT_USE_NO")).SetAsFloat(userNo);
            return editor();
        };
        return InsertViaForm(udi, nullptr, QStringLiteral("OPT_NO_SEQ"), QStringLiteral("OPT_NO"),
                             owned, FDb);
    });
}

bool TPreDM::UpdOpt(const TEditorFactory& editor, double optNo)
{
    RequireOptUser();
    return EditAndReload([&] {
        FUdiOpt->SetParam(QStringLiteral("UseNo"), OptUserNo);
        return UpdateViaFormKey(*FUdiOpt, nullptr, FDb, QStringLiteral("OPT_NO"), editor, optNo);
    });
}

bool TPreDM::EditOpt(const TEditorFactory& editor)
{
    RequireOptUser();
    const double optNo = OptRowNo(OptUserNo);
    return optNo != 0 ? UpdOpt(editor, optNo) : InsOpt(editor);
}
