#pragma once

// The settings module: the general settings (PREFERENCES, the one row with key 100) and the
// logged-in user's private settings (OPTIONS, the row found by OPT_USE_NO), resolved into the
// effective values that every subsystem reads, and the edit of either row through the settings
// editors with the single-record edit protocol.

#include "core/db/Database.h"
#include "core/lib/BaseLibEdit.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class TQuery;

// The template folder of the logged-in user (person, else position, else division, else the
// effective templates folder); the file dialogs for templates start there. Set by SetUserDirs.
extern QString UserTemplatesDir;

// Resolves an alias of the settings to a connection, the way the start-up code resolves the main
// database's alias; no value when the alias is unknown.
using TAliasResolver = std::function<std::optional<TConnectionParams>(const QString& alias)>;
// Whether the logged-in user holds a right (a FUNCTIONS number).
using TRightCheck = std::function<bool(int functionNo)>;

// What the settings module needs from outside: the start-up code provides both.
struct TPreLinks
{
    TAliasResolver ResolveAlias; // none: the x-ray database is never connected
    TRightCheck HasRight;        // none: the user holds no right
};

// State of the main window's exchange import timer, as the settings leave it; the main window
// applies it to its timer.
struct TImportTimerState
{
    bool Enabled = false;
    int IntervalMs = 60000;
};

class TPreDM : public QObject
{
    Q_OBJECT
public:
    // The general settings row.
    static constexpr double GeneralRowNo = 100;
    // Right that runs the automatic import of exchange packages.
    static constexpr int ImportRight = 100068;
    // Day grid defaults.
    static inline const QString DefaultVisDayStart = QStringLiteral("09:00");
    static inline const QString DefaultVisDayFinish = QStringLiteral("23:00");
    static constexpr int DefaultVisDayStep = 40;
    // Message 1049, the regular style in the grid-font choice ("Обычный" / "Жирный").
    static constexpr int GridFontRegularMessage = 1049;
    static inline const QString GridFontRegularText = QStringLiteral("Обычный");
    // The second database of the x-ray link.
    static inline const QString RvgConnectionName = QStringLiteral("TALVERO_RVG");

    // Creates the module on the main database and loads both rows (LoadPre, then LoadOpt).
    explicit TPreDM(TDatabase* db, TPreLinks links = {}, QObject* parent = nullptr);
    ~TPreDM() override;

    // Reads the general row and resolves the general values; connects the x-ray database; sets
    // the import timer's state.
    void LoadPre();
    // Reads the logged-in user's private row (MainState().UserNo) and applies it over the general
    // values; sets ProfileCode, RoundToCentsSetting, MainState().Lang and LangOn; SetUserDirs.
    void LoadOpt();
    // Resolves UserTemplatesDir for MainState().UserPerNo.
    void SetUserDirs();
    // The folders whose files may be opened in the desktop's applications: those of the general
    // settings (documents, templates, pictures, graphics), which the administrator sets. A private
    // folder never widens them: a user's own row may name any folder, "/" included, and then
    // admits only what lies inside a general one as well.
    QStringList ShellFolders() const { return FGeneralFolders; }

    // Edits through the settings editors. After the editor has closed, stored or not, both rows
    // are loaded again (general, then private) and SettingsChanged() is emitted. Each returns
    // whether the editor stored the row. Database errors are thrown as EDatabaseError.
    //
    // The general row is always the row with key 100; InsPre edits it when it exists already.
    bool InsPre(const TEditorFactory& editor);
    bool UpdPre(const TEditorFactory& editor);
    // The general settings action: the update when the row exists, the insert otherwise.
    bool EditPre(const TEditorFactory& editor);
    // Private rows belong to OptUserNo, which the caller sets first (the logged-in user, or the
    // user the users window edits). InsOpt edits that user's row when he has one already; UpdOpt
    // edits the row with key `optNo` of OptUserNo.
    bool InsOpt(const TEditorFactory& editor);
    bool UpdOpt(const TEditorFactory& editor, double optNo);
    // The private settings action: OptUserNo's row is edited, or created when he has none.
    bool EditOpt(const TEditorFactory& editor);

    bool GeneralRowExists();
    // Key of a user's private row; 0 when he has none.
    double OptRowNo(double userNo);

    // The rows as last loaded; other windows read their fields directly. With no row, every field
    // reads as empty or 0.
    TQuery& TabPreQuery() { return *FTabPre; }
    TQuery& TabOptQuery() { return *FTabOpt; }
    // The single-record queries the settings editors are bound to while they are shown.
    TQuery& UdiPreQuery() { return *FUdiPre; }
    TQuery& UdiOptQuery() { return *FUdiOpt; }

    // The x-ray database ("TALVERO_RVG"); disconnected when no alias is set or it is unreachable.
    TDatabase& Database1() { return *FDatabase1; }
    TDatabase* Database() const { return FDb; }

    // --- effective values (written by LoadPre and LoadOpt) -----------------------------------
    double OurOrgNo = 0;
    double BaseCurNo = 0; // "Валюта приведения:"
    double CalcCurNo = 0; // "Базовая валюта:"
    double PmtNo = 0;     // always the private payment method, also when that is empty (0)
    double BnlPmtNo = 0;
    double DivNo = 0;
    double CabNo = 0;
    double TrfNo = 0;
    QString VisDayStart = DefaultVisDayStart;
    QString VisDayFinish = DefaultVisDayFinish;
    int VisDayStep = DefaultVisDayStep; // minutes
    // Folders, each ending in a separator.
    QString FlexDir;
    QString DocsDir;
    QString TemplatesDir;
    QString PicturesDir;
    QString FingerprintsDir;
    // The x-ray database link.
    QString RvgDir;
    QString RvgAliasName;
    QString RvgPatsTable;
    QString RvgKeyName;
    QString RvgLasName;
    QString RvgFirName;
    QString RvgSecName;
    QString RvgAddName;
    QString RvgBirName;
    QString RvgOn; // "ON" / "OFF", private only
    // The grid-font choice that the main window copies into every grid.
    bool GridFontBold = true;
    TImportTimerState ImportTimer;
    // The user whose private row InsOpt, UpdOpt and EditOpt work on.
    double OptUserNo = 0;

Q_SIGNALS:
    // Both rows were loaded again after an edit: the open day grids repaint their cells.
    void SettingsChanged();

private:
    template <typename TEdit> bool EditAndReload(TEdit edit);
    void RequireOptUser() const;
    void LinkRvg(const QString& alias);
    bool GridFontRegular(const QString& choice);

    TDatabase* FDb;
    TPreLinks FLinks;
    QStringList FGeneralFolders;
    std::unique_ptr<TQuery> FTabPre;
    std::unique_ptr<TQuery> FUdiPre;
    std::unique_ptr<TQuery> FTabOpt;
    std::unique_ptr<TQuery> FUdiOpt;
    std::unique_ptr<TQuery> FWork;
    std::unique_ptr<TDatabase> FDatabase1;
};

// The one instance, created after login as the last of the shared modules.
TPreDM* PreDM();
void SetPreDM(TPreDM* module);
