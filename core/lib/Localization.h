#pragma once

// Run-time translation of windows from the table LOC, and the collection of a window's Russian
// texts into it.
//
// The convention every window follows:
// - the window's objectName is its form name ("MonitorForm"), each named widget's objectName is
//   its component name ("TabG"); objects without a name, or with Qt's own "qt_" names, are not
//   components;
// - a window localises itself where it is built with one call, LocalizeForm(this), at the end of
//   its constructor (after its widgets and grid models exist);
// - the component types of LOC_TYPE stand for these Qt classes (LocTypeOf):
//     TLabel QLabel, TCheckBox QCheckBox, TRadioButton QRadioButton, TGroupBox QGroupBox,
//     TRadioGroup a QGroupBox with the property "LocType" = "TRadioGroup", TPanel a plain QFrame,
//     TTabSheet a page of a QTabWidget (its tab text), TDBGrid a QTableView (column titles are
//     the model's horizontal header), TStringGrid a QTableWidget, TMenuItem a QAction,
//     TSpeedButton a QToolButton, TBitBtn a QPushButton, TMemo a QPlainTextEdit or QTextEdit;
//     a hint is the tool tip. Any object may name its type with the property "LocType".

#include <QString>

#include <QStringList>

class QObject;
class QWidget;

// The translation state (the main window sets it from the private settings).
QString CurrentLanguage();  // "Russian", "Spanish", "English", "German" or empty
bool TranslationSwitchOn(); // OPT_LANF = "Yes"

// The LOC_TYPE a component stands for; "TComponent" when none.
QString LocTypeOf(const QObject* component);

// Translates the window from LOC in the current language (nothing unless the switch is on).
void ApplyLocalization(QWidget* window);
// ApplyLocalization plus the typed key word "zorq" that registers the window's texts (for the
// administrator). The one call each window makes where it is built.
void LocalizeForm(QWidget* window);

// The outcome of a registration.
struct TRegisterResult
{
    bool Done = false;   // false when refused, declined or failed (nothing stored then)
    int Inserted = 0;    // rows added to LOC
    QStringList Skipped; // components whose name or texts do not fit LOC's columns
    QString Error;       // the database's error of a failed registration
};

// Stores the window's current texts as Russian rows of LOC after a Yes/No question; existing
// rows are never changed. For the administrator only; one transaction (joined when the caller
// has one): a failure stores nothing. Names longer than LOC's columns are skipped and reported.
TRegisterResult RegisterFormTexts(QWidget* window);

// Loads Qt's own Russian translation, so that the texts of Qt's dialogs and standard buttons
// (the colour, file and print dialogs, "Отмена" of a button box) speak the system's language.
// Returns the translator it installed in the application, nullptr when the translation is not
// installed on this machine (the Debian package qt6-translations-l10n).
class QTranslator;
QTranslator* InstallQtTranslation();

// The localisation data module (one instance, LocDM, lives from login to the end of the run).
class TLocDM
{
public:
    // 1 when LOC has no row for the grid column, else 0 (values bound).
    static int IsNewGridTitle(const QString& formName, const QString& componentName, int index);
};

// Maximum lengths of LOC's name and text columns.
constexpr int LocNameLength = 24;
constexpr int LocTextLength = 128;
