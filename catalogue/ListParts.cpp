/*
 * Creates the small widgets that the catalogue's pickers and dialogs are put together from. Each
 * gets an object name, and the caller receives it as a result or through a reference to its own
 * pointer. Signals are not connected here, so behaviour stays with the window that asked for the
 * pieces.
 */
#include "catalogue/ListParts.h"

#include "core/lib/IniFile.h"
#include "core/shell/MainState.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

#include <QHeaderView>

#include <algorithm>

QTableWidget* CodeNameGrid(QWidget* parent, const char* name)
{
    auto* g = new QTableWidget(0, 2, parent);
    g->setObjectName(QLatin1String(name));
    g->setHorizontalHeaderLabels({QStringLiteral("Код"), QStringLiteral("Наименование")});
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->verticalHeader()->hide();
    g->verticalHeader()->setDefaultSectionSize(20);
    g->setColumnWidth(0, 70);
    g->horizontalHeader()->setStretchLastSection(true);
    return g;
}

void MakeSearchPieces(QWidget* parent, const char* iniSection, const TSearchModes& modes,
                      QPushButton*& searchBtn, QLineEdit*& searchE, QComboBox*& modeCB)
{
    const auto str = [](const char* text) { return QString::fromUtf8(text); };
    searchBtn = new QPushButton(str("Поиск"), parent);
    searchBtn->setObjectName(QStringLiteral("SearchBtn"));
    searchBtn->setToolTip(str("Поиск данных     F10"));
    // In a dialog a push button is auto-default unless told otherwise, and Enter in the search
    // text could press it.
    searchBtn->setAutoDefault(false);
    searchE = new QLineEdit(parent);
    searchE->setObjectName(QStringLiteral("SearchE"));
    modeCB = new QComboBox(parent);
    modeCB->setObjectName(QStringLiteral("ModeCB"));
    modeCB->addItem(str("по коду"), modes.ByCode);
    modeCB->addItem(str("по наименованию"), modes.ByName);
    modeCB->addItem(QStringLiteral("*"), modes.All);
    // Comes after the items are added, since the mode is found by its visible text.
    SelectDefaultSearchMode(modeCB, str(iniSection), str("по коду"));
}

void SelectDefaultSearchMode(QComboBox* modeCB, const QString& iniSection, const QString& fallback)
{
    const QString mode =
        IniFile().ReadString(iniSection, QString::fromUtf8("Поиск по умолчанию"), fallback);
    // findText() gives -1 for a text not in the list; max() turns that into 0, the first mode, so
    // the box is not left without a selection.
    modeCB->setCurrentIndex(std::max(0, modeCB->findText(mode)));
}

QPushButton* DialogButton(QWidget* parent, const char* name, const QString& text)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(false);
    return b;
}

QHBoxLayout* OkCancelRow(QWidget* parent, QPushButton*& okBtn, QPushButton*& cancelBtn,
                         const char* cancelText)
{
    okBtn = DialogButton(parent, "OKBtn", QStringLiteral("&OK"));
    // DialogButton() has switched auto-default off for both buttons, so OK is made the default
    // explicitly and Enter goes to it.
    okBtn->setDefault(true);
    cancelBtn = DialogButton(parent, "CancelBtn", QString::fromUtf8(cancelText));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(okBtn);
    buttons->addWidget(cancelBtn);
    return buttons;
}
