#pragma once

// The widgets a list window builds over and over, made with their given names: push buttons,
// check boxes, line edits, a read-only grid of whole rows, and its column titles given as a table.

#include <QString>

#include <initializer_list>
#include <utility>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTableView;
class QWidget;
class TQueryModel;

// A push button named `name`; a hint becomes its tool tip, an icon is looked up in the theme.
QPushButton* NamedButton(QWidget* parent, const char* name, const QString& text,
                         const QString& hint = {}, const char* icon = nullptr);
QCheckBox* NamedCheckBox(QWidget* parent, const char* name, const QString& text,
                         bool checked = false);
QLineEdit* NamedLineEdit(QWidget* parent, const char* name, const QString& text = {},
                         bool readOnly = false);
// A read-only box whose name may be longer than the box: every text it is given shows from its
// beginning, and whole as the box's tip.
void ShowNamesFromStart(QLineEdit* edit);

// A list grid: whole rows, one at a time, read-only, no row headers, rows 20 pixels high.
void SetupRowGrid(QTableView* grid);
QTableView* NamedRowGrid(QWidget* parent, const char* name);

// The titles of the model's columns, as pairs of a field name and its title.
void TitleColumns(TQueryModel* model,
                  std::initializer_list<std::pair<const char*, const char*>> titles);
