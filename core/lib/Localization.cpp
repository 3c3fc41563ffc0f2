/*
 * Translates the texts of a window from rows of the LOC table, and fills that table from a
 * window's own texts. LocalizeForm marks a window, sets up one key filter for the whole
 * application and calls ApplyLocalization, which finds the rows by the window's object name and
 * writes captions and hints into the named components. Typing the key word as an administrator
 * leads to RegisterFormTexts, which walks the same components the other way and inserts rows for
 * those not yet in LOC. Both directions rely on object names and on the type strings of LocTypeOf,
 * so renaming a window or component cuts it off from its rows. InstallQtTranslation stands apart
 * and loads Qt's own Russian texts.
 */
#include "core/lib/Localization.h"

#include "core/db/Query.h"
#include "core/db/QueryModel.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseLib.h"
#include "core/lib/Messages.h"
#include "core/shell/MainState.h"
#include "core/ui/Dialogs.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLibraryInfo>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTextEdit>
#include <QToolButton>
#include <QTranslator>

namespace {

// Dynamic property that overrides the type LocTypeOf would derive from the widget's class, for
// example to mark a label as TQRLabel.
const char* const LocTypeProperty = "LocType";

// The tab widget whose page the widget is, or null.
QTabWidget* TabOfPage(const QWidget* w)
{
    // QTabWidget keeps its pages in an inner QStackedWidget, so the tab widget is the page's
    // grandparent, not its parent.
    QWidget* stack = w ? w->parentWidget() : nullptr;
    if (!qobject_cast<QStackedWidget*>(stack))
        return nullptr;
    return qobject_cast<QTabWidget*>(stack->parentWidget());
}

// A component is found again by its name alone, so unnamed objects are left out, as are those with
// the "qt_" prefix that Qt gives its internal widgets.
bool IsComponentName(const QString& name)
{
    return !name.isEmpty() && !name.startsWith(QLatin1String("qt_"));
}

// The types whose caption and hint are read and written (TDBGrid and TStringGrid are not).
bool HasCaption(const QString& type)
{
    static const QStringList types = {
        QStringLiteral("TLabel"),      QStringLiteral("TCheckBox"), QStringLiteral("TRadioButton"),
        QStringLiteral("TRadioGroup"), QStringLiteral("TGroupBox"), QStringLiteral("TTabSheet"),
        QStringLiteral("TPanel"),      QStringLiteral("TMenuItem"), QStringLiteral("TSpeedButton"),
        QStringLiteral("TBitBtn"),     QStringLiteral("TMemo"),     QStringLiteral("TQRLabel"),
        QStringLiteral("TQRSysData")};
    return types.contains(type);
}

// The object's class decides where the text is read. The type string matters only for a tab page,
// whose caption belongs to the tab widget and not to the page itself.
QString CaptionOf(QObject* o, const QString& type)
{
    if (auto* a = qobject_cast<QAction*>(o))
        return a->text();
    if (auto* l = qobject_cast<QLabel*>(o))
        return l->text();
    if (auto* b = qobject_cast<QAbstractButton*>(o))
        return b->text();
    if (auto* g = qobject_cast<QGroupBox*>(o))
        return g->title();
    if (auto* m = qobject_cast<QPlainTextEdit*>(o))
        return m->toPlainText();
    if (auto* m = qobject_cast<QTextEdit*>(o))
        return m->toPlainText();
    if (type == QLatin1String("TTabSheet")) {
        auto* page = static_cast<QWidget*>(o);
        QTabWidget* tabs = TabOfPage(page);
        return tabs ? tabs->tabText(tabs->indexOf(page)) : QString();
    }
    return o->property("caption").toString(); // a panel's caption
}

// Tests the classes in the same order as CaptionOf, so that a text goes back to the place it was
// read from. Change the two together.
void SetCaption(QObject* o, const QString& type, const QString& text)
{
    if (auto* a = qobject_cast<QAction*>(o))
        a->setText(text);
    else if (auto* l = qobject_cast<QLabel*>(o))
        l->setText(text);
    else if (auto* b = qobject_cast<QAbstractButton*>(o))
        b->setText(text);
    else if (auto* g = qobject_cast<QGroupBox*>(o))
        g->setTitle(text);
    else if (auto* m = qobject_cast<QPlainTextEdit*>(o))
        m->setPlainText(text);
    else if (auto* rich = qobject_cast<QTextEdit*>(o))
        rich->setPlainText(text);
    else if (type == QLatin1String("TTabSheet")) {
        auto* page = static_cast<QWidget*>(o);
        if (QTabWidget* tabs = TabOfPage(page))
            tabs->setTabText(tabs->indexOf(page), text);
    } else
        o->setProperty("caption", text);
}

QString HintOf(QObject* o)
{
    // An action without a tooltip of its own reports one made from its text. A tooltip equal to
    // the text without ampersands is therefore taken as no hint: "&Open" with the tooltip "Open"
    // gives an empty string.
    if (auto* a = qobject_cast<QAction*>(o))
        return a->toolTip() == a->text().remove(u'&') ? QString() : a->toolTip();
    if (auto* w = qobject_cast<QWidget*>(o))
        return w->toolTip();
    return {};
}

void SetHint(QObject* o, const QString& text)
{
    if (auto* a = qobject_cast<QAction*>(o)) {
        a->setToolTip(text);
        // An action's hint also goes to the status tip, which a main window shows in its status
        // bar.
        a->setStatusTip(text);
    } else if (auto* w = qobject_cast<QWidget*>(o))
        w->setToolTip(text);
}

// The grid's column titles: the model's horizontal header.
QString GridTitle(QTableView* grid, int column)
{
    QAbstractItemModel* m = grid->model();
    return m ? m->headerData(column, Qt::Horizontal).toString() : QString();
}

void SetGridTitle(QTableView* grid, int column, const QString& text)
{
    QAbstractItemModel* m = grid->model();
    if (!m || column < 0)
        return;
    // A model that cannot store header texts returns false here, which is what QAbstractItemModel
    // does by default; only then is the query model tried.
    if (m->setHeaderData(column, Qt::Horizontal, text))
        return;
    // The query model titles its columns by field name.
    if (auto* qm = qobject_cast<TQueryModel*>(m)) {
        // The column number comes from a LOC row and may exceed the fields of the current query,
        // so it is checked before it is turned into a field name.
        if (qm->Query() && column < qm->Query()->FieldCount())
            qm->SetColumnTitle(qm->Query()->FieldName(column), text);
    }
}

// Whether the object is a part of one of Qt's own composite widgets (a tab bar's scroll
// buttons, a scroll bar's container): those parts carry "qt_" names or live below one. The pages
// of a tab widget and the contents of a scroll area are the window's own.
bool InsideQtPart(const QObject* o, const QWidget* window)
{
    // Climbs from the object itself up to the window, which is not tested. A label on a tab page
    // passes "qt_tabwidget_stackedwidget", one of the two allowed names, and so counts as the
    // window's own.
    for (const QObject* p = o; p && p != window; p = p->parent()) {
        const QString name = p->objectName();
        if (name.startsWith(QLatin1String("qt_")) &&
            name != QLatin1String("qt_tabwidget_stackedwidget") &&
            name != QLatin1String("qt_scrollarea_viewport"))
            return true;
    }
    return false;
}

// The components of a window in creation order: the named objects below it.
QList<QObject*> Components(QWidget* window)
{
    QList<QObject*> result;
    for (QObject* o : window->findChildren<QObject*>())
        if (IsComponentName(o->objectName()) && !InsideQtPart(o, window))
            result << o;
    return result;
}

QObject* FindComponent(QWidget* window, const QString& name)
{
    // Refuses an empty name before the search, because findChildren given a null string matches
    // objects of any name.
    if (!IsComponentName(name))
        return nullptr;
    // If several objects share the name, the first one outside Qt's own parts is taken and the
    // others stay untranslated.
    for (QObject* o : window->findChildren<QObject*>(name))
        if (!InsideQtPart(o, window))
            return o;
    return nullptr;
}

// The key word "zorq" typed anywhere in a localised window.
class TKeyWordFilter : public QObject
{
public:
    using QObject::QObject;

protected:
    // Returns false on every path, so the filter only watches and the typed characters still reach
    // the focused widget.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        // A key event is offered to the focus widget and then to its parents: count it once.
        auto* w = qobject_cast<QWidget*>(watched);
        QWidget* focus = QApplication::focusWidget();
        // The filter sits on the application and also sees events sent to objects that are not
        // widgets, such as native window objects; those are dropped here too.
        if (!w || (focus && w != focus))
            return false;
        const QString text = static_cast<QKeyEvent*>(event)->text();
        // Shift, arrows and similar keys carry no text and are ignored.
        if (text.size() != 1)
            return false;
        // Only the nearest marked ancestor is considered: the break ends the climb there, so a
        // marked window inside another registers its own texts.
        for (QWidget* p = w; p; p = p->parentWidget()) {
            if (p->property("LocForm").toBool()) {
                // KeyWordTyped comes first in the condition, so it receives the character whether
                // or not the user is an administrator. For other users nothing happens, not even
                // the warning of RegisterFormTexts.
                if (KeyWordTyped(text.at(0), QStringLiteral("zorq")) && IsAdmin)
                    RegisterFormTexts(p);
                break;
            }
        }
        return false;
    }
};

void InstallKeyWordFilter()
{
    // One filter serves all windows; a second one would pass every key to KeyWordTyped twice.
    // Without an application object nothing is created, and a later call tries again.
    static QObject* filter = nullptr;
    if (!filter && qApp) {
        filter = new TKeyWordFilter(qApp);
        qApp->installEventFilter(filter);
    }
}

// Gives the ending of the LOC column names: "German" leads to LOC_CAPT_GER and LOC_HINT_GER. Any
// language not listed falls back to the Russian columns.
QString LangSuffix(const QString& language)
{
    if (language == QLatin1String("Spanish"))
        return QStringLiteral("ESP");
    if (language == QLatin1String("English"))
        return QStringLiteral("ENG");
    if (language == QLatin1String("German"))
        return QStringLiteral("GER");
    return QStringLiteral("RUS");
}

} // namespace

QString CurrentLanguage()
{
    return MainState().Lang;
}

bool TranslationSwitchOn()
{
    return MainState().LangOn == QLatin1String("Yes");
}

// A declared type wins over the class. The order of the tests matters: QTableWidget derives from
// QTableView and must be tested first, or a string grid would be taken for a TDBGrid. The result
// is stored in LOC_TYPE, which later decides how the row is applied.
QString LocTypeOf(const QObject* c)
{
    const QVariant declared = c->property(LocTypeProperty);
    if (declared.isValid())
        return declared.toString();
    if (qobject_cast<const QAction*>(c))
        return QStringLiteral("TMenuItem");
    if (qobject_cast<const QLabel*>(c))
        return QStringLiteral("TLabel");
    if (qobject_cast<const QCheckBox*>(c))
        return QStringLiteral("TCheckBox");
    if (qobject_cast<const QRadioButton*>(c))
        return QStringLiteral("TRadioButton");
    if (qobject_cast<const QGroupBox*>(c))
        return QStringLiteral("TGroupBox");
    if (qobject_cast<const QTableWidget*>(c))
        return QStringLiteral("TStringGrid");
    if (qobject_cast<const QTableView*>(c))
        return QStringLiteral("TDBGrid");
    if (qobject_cast<const QToolButton*>(c))
        return QStringLiteral("TSpeedButton");
    if (qobject_cast<const QPushButton*>(c))
        return QStringLiteral("TBitBtn");
    if (qobject_cast<const QPlainTextEdit*>(c) || qobject_cast<const QTextEdit*>(c))
        return QStringLiteral("TMemo");
    if (auto* w = qobject_cast<const QWidget*>(c)) {
        if (TabOfPage(w))
            return QStringLiteral("TTabSheet");
        // Compares the exact class, since labels, text edits, tables and many other widgets derive
        // from QFrame. A cast would turn any frame-based widget not matched above into a panel.
        if (w->metaObject() == &QFrame::staticMetaObject)
            return QStringLiteral("TPanel");
    }
    // Means that the object has no text to translate; RegisterFormTexts passes over it.
    return QStringLiteral("TComponent");
}

// Does nothing, and shows no message, when the language is not set, the switch is off or the
// database is not connected; the window then keeps the texts it has.
void ApplyLocalization(QWidget* window)
{
    const QString language = CurrentLanguage();
    if (!window || language.isEmpty() || !TranslationSwitchOn())
        return;
    TDatabase* db = MainDatabase();
    if (!db || !db->Connected())
        return;
    const QString suffix = LangSuffix(language);
    TQuery q(db);
    // All columns are selected because the names of the two that are read depend on the language.
    q.SetSql(QStringLiteral("select * from LOC where LOC_FORM = :LocForm order by LOC_INDEX"));
    q.SetParam(QStringLiteral("LocForm"), window->objectName());
    q.Open();
    for (q.First(); !q.Eof(); q.Next()) {
        // A translation left empty keeps the control's own text: applied, it would blank the
        // caption (a button or a command without a name) or the hint.
        const QString caption = q.FieldByName(QStringLiteral("LOC_CAPT_") + suffix).AsString();
        const QString hint = q.FieldByName(QStringLiteral("LOC_HINT_") + suffix).AsString();
        const QString type = q.FieldByName(QStringLiteral("LOC_TYPE")).AsString();
        // This row describes the window itself, so its name is not looked up among the components.
        if (type == QLatin1String("Caption")) {
            if (!caption.isEmpty())
                window->setWindowTitle(caption);
            if (!hint.isEmpty())
                window->setToolTip(hint);
            continue;
        }
        QObject* c = FindComponent(window, q.FieldByName(QStringLiteral("LOC_NAME")).AsString());
        // A row may outlive its component; such rows are passed over.
        if (!c)
            continue;
        // For a grid, LOC_INDEX is the column number counted from 0, so a row with index 2 sets
        // the title of the third column.
        if (type == QLatin1String("TDBGrid")) {
            if (auto* grid = qobject_cast<QTableView*>(c); grid && !caption.isEmpty())
                SetGridTitle(grid, q.FieldByName(QStringLiteral("LOC_INDEX")).AsInteger(), caption);
        } else if (type == QLatin1String("TQRLabel") || type == QLatin1String("TQRSysData")) {
            // Report labels and fields get a caption only; their hints are not registered either.
            if (!caption.isEmpty())
                SetCaption(c, type, caption);
        } else if (HasCaption(type)) {
            if (!caption.isEmpty())
                SetCaption(c, type, caption);
            if (!hint.isEmpty())
                SetHint(c, hint);
        }
    }
}

void LocalizeForm(QWidget* window)
{
    // TKeyWordFilter recognises the window by this property. It is set even when translation is
    // off, so the texts can still be registered. The window must not be null.
    window->setProperty("LocForm", true);
    InstallKeyWordFilter();
    ApplyLocalization(window);
}

// All titles of a grid share its form and component name, so the column index is needed to tell
// the rows apart. The caller inserts a title when the result is 1.
int TLocDM::IsNewGridTitle(const QString& formName, const QString& componentName, int index)
{
    const QVariantMap params = {{QStringLiteral("LocForm"), formName},
                                {QStringLiteral("LocName"), componentName},
                                {QStringLiteral("LocIndex"), index}};
    return AskIfRowsExist(QStringLiteral("select LOC_NO from LOC where (LOC_FORM = :LocForm) "
                                         "and (LOC_NAME = :LocName) and (LOC_INDEX = :LocIndex)"),
                          QString(), params);
}

// Adds rows for the texts that LOC lacks and does not change existing rows, so it can be repeated
// after a window gains components. Done stays false when the user declines, the window's name is
// unusable or the database reports an error.
TRegisterResult RegisterFormTexts(QWidget* window)
{
    TRegisterResult result;
    if (!window)
        return result;
    if (!IsAdmin) {
        ShowWarning(QStringLiteral("Регистрация текстов окна доступна только администратору."));
        return result;
    }
    const QString form = window->objectName();
    if (!AskYesNo(GetMes(141) + form + GetMes(142) + GetMes(143) + form + QStringLiteral(" ?")))
        return result;
    // The window's name is part of every row's key, so an unusable one stops the whole
    // registration, not just a single row.
    if (form.size() > LocNameLength || !IsComponentName(form)) {
        result.Skipped << form;
        ShowWarning(QStringLiteral("Имя окна «%1» длиннее %2 символов: тексты не "
                                   "зарегистрированы.")
                        .arg(form)
                        .arg(LocNameLength));
        return result;
    }
    TDatabase& db = RequireMainDatabase();
    try {
        // All rows are written in one scope that is committed after the last component, so an
        // error midway does not leave a window half registered.
        TTransactionScope scope(&db, TTransactionScope::TMode::Savepoint);
        TQuery exists(&db);
        exists.SetSql(QStringLiteral(
            "select LOC_NO from LOC where (LOC_FORM = :ParStr1) and (LOC_NAME = :ParStr2)"));
        TQuery ins(&db);
        ins.SetSql(QStringLiteral(
            "insert into LOC (LOC_NO, LOC_FORM, LOC_INDEX, LOC_TYPE, LOC_NAME, LOC_CAPT_RUS, "
            "LOC_HINT_RUS) values (:LocNo, :LocForm, :LocIndex, :LocType, :LocName, :LocCaptRus, "
            ":LocHintRus)"));
        // Fills only the Russian columns, with the texts the window shows at the moment. The query
        // is prepared once outside and gets new parameters for each row.
        const auto insert = [&](int index, const QString& type, const QString& name,
                                const QString& caption, const QString& hint) {
            ins.SetParam(QStringLiteral("LocNo"),
                         db.NextSequenceValue(QStringLiteral("LOC_NO_SEQ")));
            ins.SetParam(QStringLiteral("LocForm"), form);
            ins.SetParam(QStringLiteral("LocIndex"), index);
            ins.SetParam(QStringLiteral("LocType"), type);
            ins.SetParam(QStringLiteral("LocName"), name);
            ins.SetParam(QStringLiteral("LocCaptRus"), caption);
            ins.SetParam(QStringLiteral("LocHintRus"), hint);
            ins.ExecSql();
            ++result.Inserted;
        };
        const auto isNew = [&](const QString& name) {
            return CheckUniqueStr2(exists, form, name, QString());
        };
        // "Caption" as type and name marks the window's own row, which ApplyLocalization
        // recognises by the type. A long title is cut to LocTextLength.
        if (isNew(QStringLiteral("Caption")))
            insert(0, QStringLiteral("Caption"), QStringLiteral("Caption"),
                   window->windowTitle().left(LocTextLength), QString());
        for (QObject* c : Components(window)) {
            const QString type = LocTypeOf(c);
            const QString name = c->objectName();
            if (type == QLatin1String("TComponent"))
                continue;
            // A shortened name would no longer match the component when the row is applied, so a
            // long one is reported instead of cut.
            if (name.size() > LocNameLength) {
                result.Skipped << name;
                continue;
            }
            if (type == QLatin1String("TDBGrid")) {
                auto* grid = qobject_cast<QTableView*>(c);
                // A grid that has no model yet has no columns, and so no titles are registered for
                // it.
                const int columns = grid && grid->model() ? grid->model()->columnCount() : 0;
                // Each column is checked by itself, so columns added to a registered grid get
                // their rows on the next run.
                for (int i = 0; i < columns; ++i)
                    if (TLocDM::IsNewGridTitle(form, name, i) == 1)
                        insert(i, type, name, GridTitle(grid, i).left(LocTextLength), QString());
                continue;
            }
            QString caption;
            QString hint;
            if (HasCaption(type)) {
                caption = CaptionOf(c, type);
                if (type != QLatin1String("TQRLabel") && type != QLatin1String("TQRSysData"))
                    hint = HintOf(c);
            }
            // Unlike titles, these texts are not cut: if either the caption or the hint reaches
            // LocTextLength, the component gets no row. This comes before the isNew check, so a
            // component already in LOC can be reported too.
            if (caption.size() >= LocTextLength || hint.size() >= LocTextLength) {
                result.Skipped << name;
                continue;
            }
            // All component rows share the index 1000. Since ApplyLocalization sorts by LOC_INDEX,
            // they come after the window's row with 0 and after grid columns with numbers below
            // 1000.
            if (isNew(name))
                insert(1000, type, name, caption, hint);
        }
        scope.Commit();
    } catch (const EDatabaseError& e) {
        // The rows counted so far were not committed, so the count must not report them.
        result.Inserted = 0;
        result.Error = e.Message;
        ShowError(result.Error);
        return result;
    }
    // Skipped components do not count as failure: Done is true and the list of their names is
    // shown as a warning.
    result.Done = true;
    if (!result.Skipped.isEmpty())
        ShowWarning(QStringLiteral("Не зарегистрированы (имя или текст не помещаются в "
                                   "таблицу LOC): %1")
                        .arg(result.Skipped.join(QStringLiteral(", "))));
    return result;
}

namespace {

// The few texts of Qt's file dialogs that Qt's own Russian translation lacks (the kinds of the
// entries of a folder).
class TQtGapsTranslator : public QTranslator
{
public:
    using QTranslator::QTranslator;
    // No file is loaded into this translator, so the base class would call it empty, and
    // installTranslator reports failure for an empty one.
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* sourceText, const char* disambiguation,
                      int n) const override
    {
        Q_UNUSED(disambiguation);
        Q_UNUSED(n);
        // A null string means "no translation here", and Qt then asks the translators installed
        // earlier. The last return relies on the same rule.
        if (qstrcmp(context, "QAbstractFileIconProvider") != 0)
            return QString();
        static const std::pair<const char*, const char*> texts[] = {
            {"Folder", "Папка"}, {"Drive", "Диск"}, {"File", "Файл"}, {"Unknown", "Неизвестно"}};
        for (const auto& [english, russian] : texts)
            if (qstrcmp(sourceText, english) == 0)
                return QString::fromUtf8(russian);
        return QString();
    }
};

} // namespace

// The application owns the translator. When the files cannot be loaded or installed the result is
// null, and the additional texts are not installed either.
QTranslator* InstallQtTranslation()
{
    auto* translator = new QTranslator(QCoreApplication::instance());
    // "qt" gathers the translations of Qt's modules (qtbase, qtmultimedia...).
    if (!translator->load(QLocale(QLocale::Russian), QStringLiteral("qt"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return nullptr;
    }
    // Goes (and is taken out of the application) with the translation it completes.
    QCoreApplication::installTranslator(new TQtGapsTranslator(translator));
    return translator;
}
