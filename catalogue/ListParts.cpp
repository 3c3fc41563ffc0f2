#include "catalogue/ListParts.h"

#include "core/lib/IniFile.h"
#include "core/shell/MainState.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

void MakeSearchPieces(QWidget* parent, const char* iniSection, const TSearchModes& modes,
                      QPushButton*& searchBtn, QLineEdit*& searchE, QComboBox*& modeCB)
{
    const auto str = [](const char* text) { return QString::fromUtf8(text); };
    searchBtn = new QPushButton(str("Поиск"), parent);
    searchBtn->setObjectName(QStringLiteral("SearchBtn"));
    searchBtn->setToolTip(str("Поиск данных     F10"));
    searchBtn->setAutoDefault(false);
    searchE = new QLineEdit(parent);
    searchE->setObjectName(QStringLiteral("SearchE"));
    modeCB = new QComboBox(parent);
    modeCB->setObjectName(QStringLiteral("ModeCB"));
    modeCB->addItem(str("по коду"), modes.ByCode);
    modeCB->addItem(str("по наименованию"), modes.ByName);
    modeCB->addItem(QStringLiteral("*"), modes.All);
    const QString mode =
        IniFile().ReadString(str(iniSection), str("Поиск по умолчанию"), str("по коду"));
    modeCB->setCurrentIndex(std::max(0, modeCB->findText(mode)));
}
