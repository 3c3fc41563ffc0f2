#pragma once

// The widgets a list window builds over and over, made with their given names: push buttons,
// check boxes, line edits, a read-only grid of whole rows, and its column titles given as a table.

#include <QString>

#include <initializer_list>
#include <utility>

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableView;
class QWidget;
class TQueryModel;

// A push button named `name`; a hint becomes its tool tip, an icon is looked up in the theme.
QPushButton* NamedButton(QWidget* parent, const char* name, const QString& text,
                         const QString& hint = {}, const char* icon = nullptr);
QCheckBox* NamedCheckBox(QWidget* parent, const char* name, const QString& text,
                         bool checked = false);
QRadioButton* NamedRadioButton(QWidget* parent, const char* name, const QString& text);
// The buttons side by side in a panel of their own, without margins: radio buttons in it exclude
// one another and not their siblings outside it.
QWidget* ButtonPanel(QWidget* parent, std::initializer_list<QAbstractButton*> buttons);
// The widgets side by side from the left, the rest of the row left free.
QHBoxLayout* LeftRow(std::initializer_list<QWidget*> widgets);
QLineEdit* NamedLineEdit(QWidget* parent, const char* name, const QString& text = {},
                         bool readOnly = false);
// A read-only box whose name may be longer than the box: every text it is given shows from its
// beginning, and whole as the box's tip.
void ShowNamesFromStart(QLineEdit* edit);

// A list grid: whole rows, one at a time, read-only, no row headers, rows 20 pixels high (a height
// of 0 keeps the style's).
void SetupRowGrid(QTableView* grid, int rowHeight = 20);
QTableView* NamedRowGrid(QWidget* parent, const char* name, int rowHeight = 20);

// An item of the box for each row of the main database's statement: the row's `textField` shown,
// its `keyField` (a number) as the item's data.
void AddQueryItems(QComboBox* box, const QString& sql, const char* textField, const char* keyField);

// The titles of the model's columns, as pairs of a field name and its title.
void TitleColumns(TQueryModel* model,
                  std::initializer_list<std::pair<const char*, const char*>> titles);
