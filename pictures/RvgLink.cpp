/*
 * Finds a client's patient in the x-ray database and turns the patient's key into a folder of
 * images. The names from RvgNames go to BuildRvgSelect, which checks them against the live table
 * before it composes the list statement. TPatSelRVGForm builds and runs that statement anew after
 * typing, a search or a header click, and PickRvgPatient returns the key of the current row.
 * RvgFolder and ListRvgFolder use no database: they work on the root path, the key and the file
 * system.
 */
#include "pictures/RvgLink.h"

#include "core/db/Database.h"
#include "core/db/Query.h"
#include "core/db/QueryModel.h"
#include "core/lib/Localization.h"
#include "core/lib/Messages.h"
#include "core/shell/PreData.h"
#include "core/ui/Dialogs.h"
#include "core/ui/ModalRunner.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTableView>
#include <QVBoxLayout>

namespace {

QString U(const char* text)
{
    return QString::fromUtf8(text);
}

} // namespace

TRvgNames RvgNames()
{
    TRvgNames n;
    const TPreDM* pre = PreDM();
    if (!pre)
        return n;
    n.Table = pre->RvgPatsTable.trimmed();
    n.Key = pre->RvgKeyName.trimmed();
    n.LasName = pre->RvgLasName.trimmed();
    n.FirName = pre->RvgFirName.trimmed();
    n.SecName = pre->RvgSecName.trimmed();
    n.BirName = pre->RvgBirName.trimmed();
    n.AddName = pre->RvgAddName.trimmed();
    return n;
}

bool RvgLinkOn()
{
    return PreDM() && PreDM()->RvgOn.trimmed().toUpper() == QLatin1String("ON");
}

TRvgStatement BuildRvgSelect(TDatabase& db, const TRvgNames& names, TRvgSearch mode,
                             const QString& search, const QString& sortColumn)
{
    TRvgStatement st;
    if (!TDatabase::IsIdentifier(names.Table) || !db.TableExists(names.Table)) {
        st.Error = U("В базе RVG нет таблицы ") + names.Table;
        return st;
    }
    const bool pg = db.Engine() == TEngine::PostgreSQL;
    // The name is quoted below. PostgreSQL respects case in quoted names but stores unquoted ones
    // in lower case, so a setting of PATS has to be looked for as pats.
    const QString table = pg ? names.Table.toLower() : names.Table;
    QStringList known;
    {
        QSqlQuery probe(db.Handle());
        const QString quotedTable =
            db.Handle().driver()->escapeIdentifier(table, QSqlDriver::TableName);
        if (!probe.exec(QStringLiteral("select * from %1 where 1 = 0").arg(quotedTable))) {
            st.Error = probe.lastError().text();
            return st;
        }
        const QSqlRecord record = probe.record();
        for (int i = 0; i < record.count(); ++i)
            known << record.fieldName(i);
    }
    // The catalogue's own spelling of a configured name; empty when unknown.
    const auto column = [&known](const QString& name) {
        if (!TDatabase::IsIdentifier(name))
            return QString();
        for (const QString& k : known)
            if (k.compare(name, Qt::CaseInsensitive) == 0)
                return k;
        return QString();
    };
    const QString key = column(names.Key), las = column(names.LasName), fir = column(names.FirName);
    if (key.isEmpty() || las.isEmpty() || fir.isEmpty()) {
        st.Error = U("В таблице ") + names.Table + U(" базы RVG нет полей ") + names.Key +
                   QStringLiteral(", ") + names.LasName + QStringLiteral(", ") + names.FirName;
        return st;
    }
    QSqlDriver* driver = db.Handle().driver();
    const auto q = [driver](const QString& name) {
        return driver->escapeIdentifier(name, QSqlDriver::FieldName);
    };
    // The form relies on this order: SelectedKey takes position 0 as the key, and InitRefreshQuery
    // titles positions 0 to 2. Optional columns may only be appended after these three.
    st.Columns = {key, las, fir};
    const QString sec = column(names.SecName);
    if (!sec.isEmpty())
        st.Columns << sec;
    // DATE stands for no birth column, so it is skipped even when the table has a column of that
    // name.
    if (names.BirName.toUpper() != QLatin1String("DATE")) {
        const QString bir = column(names.BirName);
        if (!bir.isEmpty())
            st.Columns << bir;
    }
    const QString add = column(names.AddName);
    if (!add.isEmpty())
        st.Columns << add;
    QStringList quoted;
    for (const QString& c : st.Columns)
        quoted << q(c);
    QStringList sql{QStringLiteral("select ") + quoted.join(QStringLiteral(", ")),
                    QStringLiteral("from ") +
                        driver->escapeIdentifier(table, QSqlDriver::TableName)};
    if (mode == TRvgSearch::ByName) {
        // Both sides are upper-cased, so "ivan" is bound as IVAN% and finds Ivanov as well as
        // IVANOVA. An empty search binds a lone %, which drops only the rows whose last name is
        // null.
        sql << QStringLiteral("where (UPPER(") + q(las) + QStringLiteral(") like :Search)");
        st.Params.insert(QStringLiteral("Search"), search.toUpper() + u'%');
    } else if (mode == TRvgSearch::ByPin) {
        sql << QStringLiteral("where (") + q(key) + QStringLiteral(" = :Pin)");
        bool numeric = false;
        // Text that reads as a whole number is bound as one, so " 0042 " searches for 42. Other
        // text, such as A12, is bound as typed, blanks included.
        const qlonglong pin = search.trimmed().toLongLong(&numeric);
        st.Params.insert(QStringLiteral("Pin"), numeric ? QVariant(pin) : QVariant(search));
    }
    // A column name cannot be bound like a value, so the sort name passes the same lookup as the
    // others before it enters the SQL text.
    const QString sort = column(sortColumn);
    sql << QStringLiteral("order by ") + q(sort.isEmpty() ? las : sort);
    st.Sql = sql.join(u'\n');
    st.Ok = true;
    return st;
}

QString RvgFolder(const QString& root, const QString& key)
{
    if (key.isEmpty() || root.isEmpty())
        return QString();
    for (const QChar c : key)
        if (!c.isLetterOrNumber() && c != u'_' && c != u'-')
            return QString();
    // The separator follows the root's own style: a backslash only if the root has backslashes and
    // no forward slash, so a mixed path gets "/".
    const QChar sep = root.contains(u'\\') && !root.contains(u'/') ? u'\\' : u'/';
    QString base = root;
    while (base.size() > 1 && (base.endsWith(u'/') || base.endsWith(u'\\')))
        base.chop(1);
    // Root "D:\XRAY\" and key A12 give "D:\XRAY\A.RVG\A12"; the trailing separator was cut above
    // so that it is not doubled.
    return base + sep + key.at(0) + QStringLiteral(".RVG") + sep + key;
}

QList<TRvgFile> ListRvgFolder(const QString& folder)
{
    QList<TRvgFile> files;
    if (folder.isEmpty())
        return files;
    QString local = folder;
    // Outside Windows a backslash is an ordinary character of a file name, so a Windows-style path
    // that is not found is tried again with forward slashes.
    if (!QDir(local).exists())
        local.replace(u'\\', u'/');
    const QFileInfoList entries = QDir(local).entryInfoList(QDir::Files, QDir::Name);
    for (const QFileInfo& info : entries) {
        TRvgFile f;
        f.FullName = info.absoluteFilePath();
        f.Name = info.fileName();
        f.Date = info.lastModified().date();
        // Only the last suffix counts, in any case: scan.old.jpg is an image, while .jpeg and
        // .tiff files are listed without the flag.
        const QString ext = info.suffix().toUpper();
        f.Image = ext == QLatin1String("BMP") || ext == QLatin1String("JPG") ||
                  ext == QLatin1String("TIF");
        files << f;
    }
    return files;
}

QString RvgPresetSearch(const QString& lastName)
{
    // IVANOV becomes IVANO, so the prefix search also finds names with another ending. A
    // one-letter name gives an empty text, which puts no limit on the name.
    return lastName.isEmpty() ? QString() : lastName.left(lastName.size() - 1);
}

// --- the picker ----------------------------------------------------------------------------------

TPatSelRVGForm::TPatSelRVGForm(TDatabase& db, const TRvgNames& names, QWidget* parent)
    : QDialog(parent), FDb(db), FNames(names)
{
    setObjectName(QStringLiteral("PatSelRVGForm"));
    setWindowTitle(U("Выбор пациента из базы RVG"));
    resize(560, 420);
    SortColumn = names.LasName;
    auto* root = new QVBoxLayout(this);
    auto* search = new QHBoxLayout;
    ModeCombo = new QComboBox(this);
    ModeCombo->setObjectName(QStringLiteral("ModeCombo"));
    ModeCombo->addItems({GetMes(1609), GetMes(1610)});
    search->addWidget(ModeCombo);
    SearchE = new QLineEdit(this);
    SearchE->setObjectName(QStringLiteral("SearchE"));
    search->addWidget(SearchE, 1);
    SearchBtn = new QPushButton(U("Поиск"), this);
    SearchBtn->setObjectName(QStringLiteral("SearchBtn"));
    SearchBtn->setToolTip(U("Поиск   F10"));
    search->addWidget(SearchBtn);
    root->addLayout(search);
    FQuery = new TQuery(&FDb, this);
    FModel = new TQueryModel(FQuery, this);
    Grid = new QTableView(this);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->setModel(FModel);
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid->setSelectionMode(QAbstractItemView::SingleSelection);
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FModel->AttachView(Grid);
    root->addWidget(Grid, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* ok = new QPushButton(U("&OK"), this);
    ok->setObjectName(QStringLiteral("OKBtn"));
    auto* cancel = new QPushButton(U("О&тмена"), this);
    cancel->setObjectName(QStringLiteral("CancelBtn"));
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    root->addLayout(buttons);
    // 1 is the one result PickRvgPatient accepts. Cancel gives 2 and Escape gives 0, and both lead
    // to an empty key.
    connect(ok, &QPushButton::clicked, this, [this] { done(1); });
    connect(cancel, &QPushButton::clicked, this, [this] { done(2); });
    connect(Grid, &QTableView::doubleClicked, this, [this] { done(1); });
    // Each change of the text runs the query at once, which is why showEvent blocks this signal
    // while it fills in the preset.
    connect(SearchE, &QLineEdit::textChanged, this, [this] { InitRefreshQuery(); });
    connect(SearchBtn, &QPushButton::clicked, this, [this] { InitRefreshQuery(); });
    connect(new QShortcut(QKeySequence(Qt::Key_F10), this), &QShortcut::activated, this,
            [this] { InitRefreshQuery(); });
    connect(Grid->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        if (section >= 0 && section < FColumns.size()) {
            SortColumn = FColumns.at(section);
            InitRefreshQuery();
        }
    });
    LocalizeForm(this);
}

TPatSelRVGForm::~TPatSelRVGForm() = default;

void TPatSelRVGForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    {
        // Without the block, setText would run the query once more just before the call below.
        // PresetText has to be set before the form is shown, since it is copied here.
        const QSignalBlocker block(SearchE);
        SearchE->setText(PresetText);
    }
    SearchE->setFocus();
    InitRefreshQuery();
}

void TPatSelRVGForm::InitRefreshQuery()
{
    // The mode is taken from the shown text, not from the index, so the entries must stay equal to
    // the messages. A text that matches neither lists patients without a condition.
    const QString modeText = ModeCombo->currentText();
    const TRvgSearch mode = modeText == GetMes(1609)   ? TRvgSearch::ByName
                            : modeText == GetMes(1610) ? TRvgSearch::ByPin
                                                       : TRvgSearch::None;
    const TRvgStatement st = BuildRvgSelect(FDb, FNames, mode, SearchE->text(), SortColumn);
    if (!st.Ok) {
        ShowError(st.Error);
        return;
    }
    // A statement the database refuses keeps the rows shown.
    TQuery probe(&FDb);
    probe.SetSql(st.Sql);
    for (auto it = st.Params.begin(); it != st.Params.end(); ++it)
        probe.SetParam(it.key(), it.value());
    try {
        probe.Open();
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
        return;
    }
    probe.Close();
    // The shown query is touched only after the trial run succeeded. Old parameters are cleared
    // because the name search binds :Search and the PIN search :Pin, and one would linger after a
    // change of mode.
    FQuery->Close();
    FQuery->ClearParams();
    FQuery->SetSql(st.Sql);
    for (auto it = st.Params.begin(); it != st.Params.end(); ++it)
        FQuery->SetParam(it.key(), it.value());
    FQuery->Open();
    // Replaced together with the rows, so that header clicks and SelectedKey refer to the columns
    // on screen.
    FColumns = st.Columns;
    if (FColumns.size() > 0)
        FModel->SetColumnTitle(FColumns.at(0), QStringLiteral("ID"));
    if (FColumns.size() > 1)
        FModel->SetColumnTitle(FColumns.at(1), GetMes(1611));
    if (FColumns.size() > 2)
        FModel->SetColumnTitle(FColumns.at(2), GetMes(1612));
    const int widths[] = {70, 120, 70, 80};
    for (int i = 0; i < 4 && i < FColumns.size(); ++i)
        Grid->setColumnWidth(i, widths[i]);
}

QString TPatSelRVGForm::SelectedKey() const
{
    // If no query has succeeded yet, OK returns an empty key, which the caller cannot tell from a
    // cancelled dialog.
    if (!FQuery->Active() || FQuery->IsEmpty() || FColumns.isEmpty())
        return QString();
    return FQuery->FieldByName(FColumns.first()).AsString();
}

QString PickRvgPatient(const QString& lastName, QWidget* parent)
{
    if (!PreDM())
        return QString();
    TPatSelRVGForm form(PreDM()->Database1(), RvgNames(), parent);
    form.PresetText = RvgPresetSearch(lastName);
    if (ShowModal(&form) != 1)
        return QString();
    return form.SelectedKey();
}
