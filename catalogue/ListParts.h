#pragma once

// Pieces the catalogue's windows and dialogs share: buttons and the OK/cancel row of a dialog, the
// search pieces of a picker, a command run with its error shown, and rows of a key, a code and a
// name shown in a grid.

#include "core/ui/Dialogs.h"

#include <QList>
#include <QTableWidget>

#include <exception>
#include <functional>

class QComboBox;
class QHBoxLayout;
class QLineEdit;
class QPushButton;
class QWidget;

// Runs a command of a window; an error it raises is shown to the user instead.
inline void RunShowingErrors(const std::function<void()>& work)
{
    try {
        work();
    } catch (const std::exception& e) {
        ShowError(QString::fromStdString(e.what()));
    }
}

// Makes the search mode named in the configuration file (key "Поиск по умолчанию" of `iniSection`)
// current in `modeCB`; `fallback` when the file names none, the first mode when neither is listed.
void SelectDefaultSearchMode(QComboBox* modeCB, const QString& iniSection, const QString& fallback);

// A grid of two columns, "Код" and "Наименование", one row selected at a time, read-only.
QTableWidget* CodeNameGrid(QWidget* parent, const char* name);

// Shows the code and name of each row (a struct with No, Code and Name) in the first two columns
// of `grid`, and makes the row keyed `keep` current, or the first row when it is no longer there.
// Returns the current row, -1 when there are no rows.
template <class TRow> int ShowCodeNameRows(QTableWidget* grid, const QList<TRow>& rows, qint64 keep)
{
    grid->setRowCount(int(rows.size()));
    int again = rows.isEmpty() ? -1 : 0;
    for (int r = 0; r < rows.size(); ++r) {
        grid->setItem(r, 0, new QTableWidgetItem(rows[r].Code));
        grid->setItem(r, 1, new QTableWidgetItem(rows[r].Name));
        if (rows[r].No == keep)
            again = r;
    }
    if (again >= 0)
        grid->setCurrentCell(again, 0);
    return again;
}

// The item data of the search modes "по коду", "по наименованию" and "*".
struct TSearchModes
{
    int ByCode = 0;
    int ByName = 1;
    int All = 2;
};

// A picker's search pieces: the button "Поиск" (F10), the search text and the mode, which starts
// on the mode the ini file keeps as "Поиск по умолчанию" in `iniSection`.
void MakeSearchPieces(QWidget* parent, const char* iniSection, const TSearchModes& modes,
                      QPushButton*& searchBtn, QLineEdit*& searchE, QComboBox*& modeCB);

// A named push button that Enter does not press.
QPushButton* DialogButton(QWidget* parent, const char* name, const QString& text);

// The OK ("&OK", the default button) and cancel buttons of a dialog, right-aligned in a row.
QHBoxLayout* OkCancelRow(QWidget* parent, QPushButton*& okBtn, QPushButton*& cancelBtn,
                         const char* cancelText = "О&тмена");
